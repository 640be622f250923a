// The browser page behind the console (built with emscripten only).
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
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Console.h"
#include "PageRecording.h"
#include "Presenter.h"
#include "ProgramEnd.h"

namespace sqx {

class WebConsole final : public Console {
public:
    // The window title goes out with the first frame.
    explicit WebConsole(const char* title);

    WebConsole(const WebConsole&) = delete;
    WebConsole& operator=(const WebConsole&) = delete;
    ~WebConsole() override;

    // The page's terminal is always the size of the view.
    void Present() override;

    // Hands the recording so far to the page (Module.sqxPage.recorded).
    void SendRecording() const;

protected:
    std::int64_t SourceNow() override;
    void AwaitInput(std::optional<std::int64_t> deadlineMs) override;
    [[noreturn]] void Break() override;

private:
    // The last screen, then the caret hidden and the title made inactive, as
    // nothing reads keys any more.
    void End();

    const double startMs_;
    const std::string title_;
    Presenter presenter_;
    PageRecording recording_;
    // The page's side of the restore.
    EndStep end_{EndStage::RestoreTerminal, [this](EndCause) { End(); }};
};

}  // namespace sqx
