// The end of the program, in one place. What must be done before the process
// goes is registered here by what owns it, for as long as it lives, and run
// once, in a fixed order, however the program ends: a return from the entry,
// exit(), std::terminate, a failed container check or a fatal signal. It hooks
// exit() and std::terminate itself; the fatal signals' handlers
// (TerminalSignals) and the Windows console's events (WindowsEvents) run it.
//
// The order: finish the recording (its last frame is the view the restore
// prints), restore the terminal, detach the standard streams, then the
// reports that must show below the last screen.
#pragma once

#include <functional>

namespace sqx {

enum class EndStage { FinishRecording, RestoreTerminal, DetachStreams, Report };

// How the program ends. On a fatal signal only the steps registered as
// signal-safe run, in a signal handler.
enum class EndCause { Exit, Signal };

// A step of the end, registered while this object lives: nothing registered
// can outlive what it acts on.
class EndStep {
public:
    enum class SignalSafety { No, Yes };

    EndStep(EndStage stage, std::function<void(EndCause)> action,
            SignalSafety safety = SignalSafety::No);
    EndStep(const EndStep&) = delete;
    EndStep& operator=(const EndStep&) = delete;
    ~EndStep();

private:
    friend void RunEndSteps(EndCause cause);

    EndStage stage_;
    std::function<void(EndCause)> action_;
    bool signalSafe_;
};

// Runs the steps registered now, each once, in order; later calls run only
// what was registered since.
void RunEndSteps(EndCause cause);

// The last step of a fatal signal: the signal-safe steps, then the end the
// signal gives. A hang-up and an interrupt end with ExitStatus::Break, like
// Ctrl+C; the others as the signal itself, so a core dump or a parent's
// check still sees it. Signal-safe.
[[noreturn]] void EndOnFatalSignal(int signal);

// Opens the report of an unexpected error ("sqx" gives "sqx: ended by an
// unexpected error: ..."); without one nothing is written.
void SetEndReportPrefix(const char* prefix);

}  // namespace sqx
