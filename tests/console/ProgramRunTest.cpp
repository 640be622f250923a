// The one run of every back end: the game on the console, then the end steps
// in their order, the streams back on their own buffers; out of memory ends
// it as an error does.
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "ExitStatus.h"
#include "ScriptedConsole.h"

namespace sqx {
namespace {

std::vector<std::string> ended;  // what the end steps saw, in order

int WritesAndReturnsSeven() {
    std::cout << "the game";
    return 7;
}

int RunsOutOfMemory() {
    std::cout << "the game";
    throw std::bad_alloc();
}

// A back end's restore, which sees the last view, and a report after it.
struct Steps {
    explicit Steps(ScriptedConsole& console)
        : restore(EndStage::RestoreTerminal,
                  [&console](EndCause) { ended.push_back(console.Capture().Row(1)); }),
          report(EndStage::Report, [](EndCause) { ended.emplace_back("report"); }) {}
    EndStep restore;
    EndStep report;
};

TEST(ProgramRun, PlaysTheGameThenRunsTheEndStepsOnceInOrder) {
    ended.clear();
    std::streambuf* own = std::cout.rdbuf();
    ScriptedConsole console;
    {
        ProgramRun run("sqx");
        const Steps steps(console);
        EXPECT_EQ(run.Play(console, WritesAndReturnsSeven), 7);
        EXPECT_EQ(std::cout.rdbuf(), own);
        RunEndSteps(EndCause::Exit);  // already run: nothing again
    }
    EXPECT_EQ(ended, (std::vector<std::string>{"the game", "report"}));
}

TEST(ProgramRun, OutOfMemoryEndsAsAnErrorBelowTheLastScreen) {
    ended.clear();
    ScriptedConsole console;
    testing::internal::CaptureStderr();
    int status = 0;
    {
        ProgramRun run("sqx");
        const Steps steps(console);
        status = run.Play(console, RunsOutOfMemory);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sqx: out of memory\n");
    EXPECT_EQ(status, ExitStatus::Error);
    EXPECT_EQ(ended, (std::vector<std::string>{"the game", "report"}));
}

}  // namespace
}  // namespace sqx
