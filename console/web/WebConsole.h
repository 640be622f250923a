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
//
// Words: after each frame the Announcer's new words go to the page
// (Module.sqxPage.say), which tells them when its screen reader switch is
// on and shows them as the phone's caption. While the switch is on, "?"
// repeats the last words and "r" in a room reads it row by row; neither
// reaches the game then.
//
// Recording: every frame goes into the page's recording as well
// (PageRecording.h), which the page asks for to save it as a file, and gets
// once more, whole, at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Announcer.h"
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
    bool TakesKey(int key) override;
    // Every key read is told, a key typed ahead too: a row told only once
    // whole would otherwise go unsaid.
    void OnKeyRead() override { Present(); }

private:
    // The last screen, then the caret hidden and the title made inactive, as
    // nothing reads keys any more.
    void End();

    const double startMs_;
    const std::string title_;
    Presenter presenter_;
    PageRecording recording_;
    Announcer announcer_;
    std::string lastWords_;
    // The page's side of the restore.
    EndStep end_{EndStage::RestoreTerminal, [this](EndCause) { End(); }};
};

}  // namespace sqx
