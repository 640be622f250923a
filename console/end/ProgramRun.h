// The program's run, the same on every back end: the standard streams sent
// into the console for the game, the game itself, then the end steps
// (ProgramEnd.h) in their order. The back end sets its console up between
// making the run and playing it, and refuses the run in its own words when
// that fails.
#pragma once

#include "Console.h"
#include "ProgramEnd.h"

namespace sqx {

class ProgramRun {
public:
    // From now on every way out puts the standard streams back on their own
    // buffers. `messagePrefix` (null: none) opens the report of an
    // unexpected error.
    explicit ProgramRun(const char* messagePrefix);
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // Runs body on `console`, then the end steps; returns body's status.
    // Out of memory ends the game as an error does: the end steps, then a
    // line below the last screen, status ExitStatus::Error.
    int Play(Console& console, int (*body)());

private:
    const char* messagePrefix_;
    EndStep detach_;
};

}  // namespace sqx
