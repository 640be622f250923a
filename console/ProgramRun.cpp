/*
 * Runs a program's body within a console session, then the registered end steps.
 */
#include "ProgramRun.h"

namespace sqx {

ProgramRun::ProgramRun(const char* messagePrefix)
    : detach_(EndStage::DetachStreams, [](EndCause) { DetachStreams(); }) {
    if (messagePrefix != nullptr) SetEndReportPrefix(messagePrefix);
}

int ProgramRun::Play(Console& console, int (*body)()) {
    int status = 0;
    {
        ConsoleSession session(console);
        status = body();
    }
    // Runs after the inner scope has destroyed the session.
    RunEndSteps(EndCause::Exit);
    return status;
}

}  // namespace sqx
