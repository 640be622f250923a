// The foreground-job helper, proven on plain shell commands: run through it,
// a command can be stopped and continued from outside, its pid is its own
// and its status comes back as a shell reports it.
#include <csignal>
#include <fstream>
#include <thread>

#include "TmuxTerminal.h"

namespace e2e {
namespace {

TerminalOptions AsJob() {
    TerminalOptions options;
    options.foregroundJobHelper = E2E_FOREGROUND_PATH;
    return options;
}

TEST(ForegroundJob, TheCommandCanBeStoppedAndContinuedAndEndsWithItsOwnStatus) {
    TmuxTerminal term("sh -c 'echo ready; while :; do sleep 0.05; done'", AsJob());
    ASSERT_TRUE(term.WaitForText("ready", 5s));
    // The pid is the command's, not the helper's.
    std::ifstream comm("/proc/" + std::to_string(term.ProgramPid()) + "/comm");
    std::string name;
    std::getline(comm, name);
    EXPECT_EQ(name, "sh");

    term.Signal(SIGTSTP);
    ASSERT_TRUE(term.WaitForProgramState('T', 5s));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(term.ProgramState(), 'T');
    term.Signal(SIGCONT);
    EXPECT_TRUE(term.WaitFor(
        "the command running again", [&](const Screen&) { return term.ProgramState() != 'T'; },
        5s));

    term.Signal(SIGTERM);
    ASSERT_TRUE(term.WaitForExit(5s));
    EXPECT_EQ(term.ExitStatus(), 128 + SIGTERM);
    ASSERT_TRUE(term.WaitForText(TmuxTerminal::Prompt, 5s));
    EXPECT_EQ(term.Capture(),
              ScreenLayout(80, 25).Put(1, 1, "ready").Put(1, 2, TmuxTerminal::Prompt).Build());
    EXPECT_EQ(term.SttyBefore(), term.SttyAfter());
}

TEST(ForegroundJob, TheCommandHoldsTheTerminalsForegroundAndReadsItsKeys) {
    TmuxTerminal term("sh -c 'stty -echo; read line; stty echo; echo \"got $line\"; exit 4'",
                      AsJob());
    // A command outside the foreground would be stopped reading.
    std::this_thread::sleep_for(300ms);
    term.Type("typed");
    term.Press("Enter");
    ASSERT_TRUE(term.WaitForExit(5s));
    EXPECT_EQ(term.ExitStatus(), 4);
    ASSERT_TRUE(term.WaitForText(TmuxTerminal::Prompt, 5s));
    EXPECT_EQ(term.Capture().Row(1), "got typed");
    EXPECT_EQ(term.SttyBefore(), term.SttyAfter());
}

}  // namespace
}  // namespace e2e
