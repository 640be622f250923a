// The real terminal behind the console: reading input, waiting and the clock.
// It wires together what the terminal can do (Terminfo.h), the presenter
// that brings the terminal up to date with the model (Presenter.h), the wait
// (Wait.h) and the guard that owns every change made to the terminal
// (TerminalGuard.h).
//
// Input: the bytes are read from the terminal and decoded by KeyDecoder, so
// no terminfo entry can turn a cursor key into Escape. Output: each Present()
// sends one frame in one write(), the guard's pending mode bytes ahead of it;
// what a terminal that does not keep up cannot take then waits here, and goes
// out as room comes, before any next frame is made. Waiting: one poll on the
// terminal (its output too while bytes wait), the guard's signal pipe and the
// wake-up at the deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Chapters.h"
#include "Console.h"
#include "FrameRenderer.h"
#include "Presenter.h"
#include "TerminalCaps.h"
#include "TerminalGuard.h"
#include "Wait.h"

namespace sqx {

class Recorder;

class TerminalConsole final : public Console, private TerminalGuard::Client {
public:
    // On standard input and output. Throws ConsoleError when the terminal
    // cannot be set up, leaving it as it was.
    // With `reader`, reader mode: the screen's words as lines (ReaderLines.h).
    TerminalConsole(const char* programPath, TerminalCaps caps, const char* gameName,
                    bool reader = false);

    // Hands each frame from now on to `recorder` (null: to none).
    void RecordTo(Recorder* recorder) { recorder_ = recorder; }

    // The recording's last frame: what brings it up to the view the restore
    // prints again, which the game may have changed after its last frame.
    void RecordLastView();

protected:
    std::int64_t SourceNow() override { return (Clock::now() - start_).count(); }
    void Present() override;
    void AwaitInput(std::optional<std::int64_t> deadlineMs) override;
    [[noreturn]] void Break() override;

private:
    using Clock = std::chrono::steady_clock;

    // What was not sent of a frame would land on the screen of whoever has
    // the terminal meanwhile: dropped, and the next frame draws the screen whole.
    void Stopping() override {
        HoldClock(ConsoleClock::Hold::Stopped, true);
        DropUnsent();
    }
    void Continued() override {
        HoldClock(ConsoleClock::Hold::Stopped, false);
        Resize();
    }
    void Resize();
    // Without SIGWINCH (no controlling terminal), a resize is found by
    // asking at each wake: true when the size reported differs.
    bool SizeChangedUnsignalled() const;
    void ReadInput();
    [[noreturn]] void Hangup();
    bool SendUnsent();
    void DropUnsent();
    void RecordFrame(std::string_view frame);

    Clock::time_point start_ = Clock::now();

    Presenter presenter_;
    DeadlineWait wait_;  // before the guard, which changes the terminal
    TerminalGuard guard_;
    // The size as the terminal last reported it (0 × 0: none).
    int reportedRows_ = 0;
    int reportedColumns_ = 0;
    bool resizesSignalled_;         // the terminal is the controlling one: SIGWINCH comes
    Recorder* recorder_ = nullptr;  // gets each frame, or null
    Chapters chapters_;             // the recording's markers
    // The last frame's bytes, of which the terminal has taken `sent_` so far.
    std::string unsent_;
    std::size_t sent_ = 0;
};

}  // namespace sqx
