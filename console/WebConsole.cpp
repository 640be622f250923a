// The browser page behind the console.
//
// Output: each Present() renders the frame for an xterm (Presenter.h: only
// the cells that changed) and hands its bytes to the page, which writes them
// into xterm.js. Input: the page queues what xterm.js reports typed (onData)
// as UTF-8 bytes; they go through the same key decoder as the terminal's.
// Waiting: the game's blocking waits (a key read, a Delay) suspend the
// program through Asyncify on a promise that the next input or a timer at
// the deadline settles, so the page stays responsive and nothing polls. The
// clock is the page's monotonic clock. The end: the last screen goes to the
// page before the program ends, whichever way (ProgramEnd.h).

#include "WebConsole.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Console.h"
#include "ExitStatus.h"
#include "Presenter.h"
#include "ProgramEnd.h"
#include "TerminalCaps.h"

namespace sqx {

namespace {

// clang-format off
EM_JS(void, PageWrite, (const char* bytes, int length), {
    Module.sqxPage.write(HEAPU8.slice(bytes, bytes + length));
});

EM_ASYNC_JS(void, PageWait, (double deadlineMs), {
    await Module.sqxPage.wait(deadlineMs);
});

// Copies up to `capacity` typed bytes into `bytes`; returns how many.
EM_JS(int, PageTakeInput, (char* bytes, int capacity), {
    const input = Module.sqxPage.takeInput(capacity);
    HEAPU8.set(input, bytes);
    return input.length;
});
// clang-format on

class WebConsole final : public Console {
public:
    // The window title goes out with the first frame.
    explicit WebConsole(const char* title) : presenter_(XtermCaps(), GlyphTable::Utf8(), title) {
        presenter_.SendFirst(presenter_.Caps().TitleSequence(title));
        SetUtf8Input(true);
    }

    // The page's terminal is always the size of the view.
    void Present() override {
        const Presenter::Output out = presenter_.Next(Screen(), {ViewRows, GridColumns});
        if (!out.Bytes.empty()) PageWrite(out.Bytes.data(), static_cast<int>(out.Bytes.size()));
    }

protected:
    std::int64_t NowMs() override {
        return static_cast<std::int64_t>(emscripten_get_now() - startMs_);
    }

    void AwaitInput(std::optional<std::int64_t> deadlineMs) override {
        PageWait(deadlineMs ? startMs_ + static_cast<double>(*deadlineMs) : -1.0);
        char bytes[4096];
        for (;;) {
            const int n = PageTakeInput(bytes, sizeof bytes);
            if (n > 0) Deliver(std::string_view(bytes, static_cast<std::size_t>(n)), NowMs());
            if (n < static_cast<int>(sizeof bytes)) break;
        }
    }

    [[noreturn]] void Break() override { std::exit(ExitStatus::Break); }

private:
    const double startMs_ = emscripten_get_now();
    Presenter presenter_;
    // The page's side of the restore: its last screen.
    EndStep presentLast_{EndStage::RestoreTerminal, [this](EndCause) { Present(); }};
};

}  // namespace

// For the page, after an abort or an uncaught exception, which run no exit
// handler.
extern "C" EMSCRIPTEN_KEEPALIVE void sqx_present_last() { RunEndSteps(EndCause::Exit); }

int RunInBrowser(const char* title, int (*body)()) {
    const EndStep detach(EndStage::DetachStreams, [](EndCause) { DetachStreams(); });
    WebConsole console(title);
    int status = 0;
    {
        ConsoleSession session(console);
        status = body();
    }
    RunEndSteps(EndCause::Exit);
    return status;
}

}  // namespace sqx
