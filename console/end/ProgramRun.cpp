/*
 * Plays a game body inside a console session and then runs the registered end steps, turning an
 * allocation failure that escapes the body into an error status.
 */
#include "ProgramRun.h"

#include <cstdio>
#include <new>

#include "ExitStatus.h"

namespace sqx {

ProgramRun::ProgramRun(const char* messagePrefix)
    : messagePrefix_(messagePrefix),
      detach_(EndStage::DetachStreams, [](EndCause) { DetachStreams(); }) {
    if (messagePrefix != nullptr) SetEndReportPrefix(messagePrefix);
}

int ProgramRun::Play(Console& console, int (*body)()) {
    int status = 0;
    try {
        // Scoped to the try block, so the session is gone before either RunEndSteps call below.
        ConsoleSession session(console);
        status = body();
    } catch (const std::bad_alloc&) {
        RunEndSteps(EndCause::Exit);
        if (messagePrefix_ != nullptr) {
            std::fprintf(stderr, "%s: out of memory\n", messagePrefix_);
        } else {
            std::fprintf(stderr, "out of memory\n");
        }
        return ExitStatus::Error;
    }
    RunEndSteps(EndCause::Exit);
    return status;
}

}  // namespace sqx
