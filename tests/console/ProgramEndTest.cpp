// The end's registry: a step runs only while its owner lives, once, in the
// order of the stages, and a fatal signal runs only the signal-safe ones.
#include "ProgramEnd.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sqx {
namespace {

using Ran = std::vector<std::string>;

// A step's action that notes its name when it runs.
std::function<void(EndCause)> Noting(Ran& ran, const char* name) {
    return [&ran, name](EndCause) { ran.emplace_back(name); };
}

constexpr EndStage Restore = EndStage::RestoreTerminal;

// More owners than a stage has places, each gone before the next comes: each
// takes its step out, so none runs at the end and the last still finds room.
TEST(EndSteps, AStepWhoseOwnerHasEndedDoesNotRun) {
    Ran ran;
    for (int owner = 0; owner < 12; ++owner) {
        const EndStep gone(Restore, Noting(ran, "gone"));
    }
    const EndStep live(Restore, Noting(ran, "live"));
    RunEndSteps(EndCause::Exit);
    EXPECT_EQ(ran, Ran{"live"});
}

// Two owners in one stage, the inner one ending first as scopes do, or the
// first one registered ending first: only the one still alive runs.
TEST(EndSteps, OfTwoStepsOnlyTheOneStillAliveRuns) {
    for (const bool firstEndsFirst : {false, true}) {
        SCOPED_TRACE(firstEndsFirst ? "the first registered ends first"
                                    : "the inner one ends first");
        Ran ran;
        std::optional<EndStep> first;
        std::optional<EndStep> second;
        first.emplace(Restore, Noting(ran, "first"));
        second.emplace(Restore, Noting(ran, "second"));
        (firstEndsFirst ? first : second).reset();
        RunEndSteps(EndCause::Exit);
        EXPECT_EQ(ran, Ran{firstEndsFirst ? "second" : "first"});
    }
}

TEST(EndSteps, RunOnceInTheOrderOfTheirStagesWhateverOrderTheyCameIn) {
    Ran ran;
    const EndStep report(EndStage::Report, Noting(ran, "report"));
    const EndStep detach(EndStage::DetachStreams, Noting(ran, "detach"));
    const EndStep restore(Restore, Noting(ran, "restore"));
    const EndStep finish(EndStage::FinishRecording, Noting(ran, "finish"));
    RunEndSteps(EndCause::Exit);
    RunEndSteps(EndCause::Exit);
    EXPECT_EQ(ran, (Ran{"finish", "restore", "detach", "report"}));
}

// A fatal signal runs the signal-safe steps alone; the others are left for
// an end that can run them.
TEST(EndSteps, AFatalSignalRunsOnlyTheSignalSafeSteps) {
    Ran ran;
    const EndStep file(EndStage::FinishRecording, Noting(ran, "file"));
    const EndStep restore(Restore, Noting(ran, "restore"), EndStep::SignalSafety::Yes);
    RunEndSteps(EndCause::Signal);
    EXPECT_EQ(ran, Ran{"restore"});
    RunEndSteps(EndCause::Exit);
    EXPECT_EQ(ran, (Ran{"restore", "file"}));
}

}  // namespace
}  // namespace sqx
