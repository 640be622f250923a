// The browser page behind the console.
//
// Output: each Present() turns the screen model into bytes for an xterm and
// hands them to the page, which writes them into xterm.js. Input: the page
// queues what xterm.js reports typed (onData) as UTF-8 bytes; they go through
// the same key decoder as the terminal's. Waiting: the game's blocking waits
// (a key read, a Delay) suspend the program through Asyncify on a promise
// that the next input or a timer at the deadline settles, so the page stays
// responsive and nothing polls. The clock is the page's monotonic clock.

#include "WebConsole.h"

#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Console.h"
#include "apassert.h"

namespace sqx {

namespace {

constexpr int BreakStatus = 255;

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

// The bytes each cell value is shown as: ASCII as itself, 0xa0-0xff as the
// Latin-1 character of that code in UTF-8 (0xaf is the macron), others blank.
std::string Glyph(unsigned char b) {
    if (b >= 0x20 && b < 0x7f) return std::string(1, static_cast<char>(b));
    if (b < 0xa0) return " ";
    return {static_cast<char>(0xc0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3f))};
}

// The whole view drawn afresh: each row from its first column, then the
// caret at the cursor, or hidden while the cursor is out of view.
std::string FullRedraw(const ScreenModel& screen) {
    std::string frame = "\x1b[?25l";
    for (int r = 1; r <= ViewRows; ++r) {
        frame += "\x1b[" + std::to_string(r) + ";1H";
        for (char c : screen.ViewRow(r)) frame += Glyph(static_cast<unsigned char>(c));
    }
    if (screen.CursorInView()) {
        frame += "\x1b[" + std::to_string(screen.CursorY() - screen.ViewTop() + 1) + ";" +
                 std::to_string(screen.CursorX()) + "H\x1b[?25h";
    }
    return frame;
}

class WebConsole final : public Console {
public:
    explicit WebConsole(const char* programName) : title_(programName) { SetUtf8Input(true); }

    void Present() override {
        if (presentedOnce_ && Screen().Version() == shownVersion_) return;
        std::string frame;
        if (!presentedOnce_) frame = "\x1b]2;" + title_ + "\a";
        frame += FullRedraw(Screen());
        presentedOnce_ = true;
        shownVersion_ = Screen().Version();
        PageWrite(frame.data(), static_cast<int>(frame.size()));
    }

protected:
    std::int32_t NowMs() override {
        return static_cast<std::int32_t>(emscripten_get_now() - startMs_);
    }

    void AwaitInput(std::optional<std::int32_t> deadlineMs) override {
        PageWait(deadlineMs ? startMs_ + *deadlineMs : -1.0);
        char bytes[4096];
        for (;;) {
            const int n = PageTakeInput(bytes, sizeof bytes);
            if (n > 0) Deliver(std::string_view(bytes, static_cast<std::size_t>(n)), NowMs());
            if (n < static_cast<int>(sizeof bytes)) break;
        }
    }

    [[noreturn]] void Break() override { std::exit(BreakStatus); }

private:
    const double startMs_ = emscripten_get_now();
    std::string title_;
    bool presentedOnce_ = false;
    std::uint64_t shownVersion_ = 0;
};

WebConsole* active = nullptr;

// The last screen goes to the page before the program ends, whichever way.
void PresentLast() {
    if (active != nullptr) active->Present();
}

void EndAtExit() {
    PresentLast();
    DetachStreams();
}

}  // namespace

int RunInBrowser(const char* programName, int (*body)()) {
    static bool registered = false;
    if (!registered) {
        std::atexit(EndAtExit);
        apSetAbortHook(PresentLast);
        registered = true;
    }
    WebConsole console(programName);
    active = &console;
    int status = 0;
    {
        ConsoleSession session(console);
        status = body();
    }
    console.Present();
    active = nullptr;
    return status;
}

}  // namespace sqx
