// The harness itself, proven on plain shell commands.
#include "TmuxTerminal.h"

#include <csignal>
#include <filesystem>
#include <thread>

namespace e2e {
namespace {

TEST(TmuxTerminal, RunsTheCommandInAWindowOfTheGivenSizeAndRecordsHowItEnded) {
    // The octal bytes 302 257 are the UTF-8 form of ¯, and the closing read holds the command open
    // while its screen is checked.
    TmuxTerminal term(
        "sh -c 'stty size; echo \"$TERM\"; printf \"\\302\\257x\\n\"; "
        "stty -echo; read line; echo \"got $line\"; exit 3'");
    // This is the last text printed before the read, so the two lines above it are on the screen
    // by then.
    ASSERT_TRUE(term.WaitForText("¯x", 5s));
    Screen screen = term.Capture();
    // stty size prints rows before columns, so an 80 x 25 window reads "25 80".
    EXPECT_EQ(screen, ScreenLayout(80, 25)
                          .Put(1, 1, "25 80")
                          .Put(1, 2, "xterm-256color")
                          .Put(1, 3, "¯x")
                          .Build());
    // Positions count characters, not bytes: ¯ takes two bytes but one column, which puts x in
    // column 2.
    EXPECT_EQ(screen.TextAt(1, 3, 3), "¯x ");
    EXPECT_TRUE(screen.HasTextAt(2, 3, "x"));
    Caret caret = term.GetCaret();
    EXPECT_EQ(caret.col, 1);
    EXPECT_EQ(caret.row, 4);
    EXPECT_TRUE(caret.visible);

    // Typed before echo is off, the line would show twice.
    ASSERT_TRUE(term.WaitForLocalModesOff(ECHO, 5s));
    term.Type("a b");
    term.Press("Enter");
    ASSERT_TRUE(term.WaitForExit(5s));
    EXPECT_EQ(term.ExitStatus(), 3);
    ASSERT_TRUE(term.WaitForText(TmuxTerminal::Prompt, 5s));
    screen = term.Capture();
    // With echo off the typed line leaves no trace, so the answer lands on row 4, where the caret
    // stood.
    EXPECT_EQ(screen.Row(4), "got a b");
    EXPECT_EQ(screen.Row(5), "e2e$");
    // The command turned echo off and left it so: the wrapper sees that.
    EXPECT_FALSE(term.SttyBefore().empty());
    EXPECT_NE(term.SttyBefore(), term.SttyAfter());
}

TEST(TmuxTerminal, SetsTermAndEnvironmentAndFollowsResizes) {
    TerminalOptions options;
    options.width = 40;
    options.height = 10;
    options.term = "screen";
    options.env = {{"GREETING", "it's here"}};
    TmuxTerminal term("sh -c 'echo \"$TERM/$GREETING\"; read x; stty size'", options);
    ASSERT_TRUE(term.WaitForText("screen/it's here", 5s));
    EXPECT_EQ(term.Capture().Width(), 40);
    EXPECT_EQ(term.Capture().Height(), 10);
    // The command is still held in its read here; resizing before Enter makes stty size report the
    // new window, 12 rows by 50 columns.
    term.Resize(50, 12);
    EXPECT_EQ(term.Size(), std::make_pair(50, 12));
    term.Press("Enter");
    ASSERT_TRUE(term.WaitForText("12 50", 5s));
    ASSERT_TRUE(term.WaitForExit(5s));
    EXPECT_EQ(term.ExitStatus(), 0);
    EXPECT_EQ(term.SttyBefore(), term.SttyAfter());
}

TEST(TmuxTerminal, SendsNamedKeysAsTheTerminalEncodesThem) {
    // dd stops after five bytes: one for Escape, one for Ctrl+C and three for Up. od prints its
    // short line only once dd has ended.
    TmuxTerminal term(
        "sh -c 'stty raw -echo; dd bs=1 count=5 2>/dev/null | od -An -c; "
        "stty sane; read x'");
    // Typed before raw mode, Ctrl+C would interrupt the shell.
    ASSERT_TRUE(term.WaitForLocalModesOff(ICANON | ISIG | ECHO, 5s));
    term.Press("Escape");
    term.Press("C-c");
    term.Press("Up");  // ESC [ A in normal cursor key mode
    ASSERT_TRUE(term.WaitForText("033", 5s));
    EXPECT_TRUE(term.Capture().Contains("033 003 033   [   A")) << term.Capture();
}

TEST(TmuxTerminal, SignalsReachTheProgramItself) {
    // exec puts sleep in the shell's place under the same process id, so the signal ends sleep
    // itself and no shell is left to report it.
    TmuxTerminal term("sh -c 'echo on standard error >&2; exec sleep 60'");
    ASSERT_TRUE(term.WaitForText("on standard error", 5s));
    ASSERT_GT(term.ProgramPid(), 0);
    term.Signal(SIGTERM);
    ASSERT_TRUE(term.WaitForExit(5s));
    // A shell reports death by a signal as 128 plus its number, here 128 + 15 = 143.
    EXPECT_EQ(term.ExitStatus(), 128 + SIGTERM);
    ASSERT_TRUE(term.WaitForText(TmuxTerminal::Prompt, 5s));
    // The wrappers add nothing of their own (no "Terminated") but the prompt.
    EXPECT_EQ(term.Capture(), ScreenLayout(80, 25)
                                  .Put(1, 1, "on standard error")
                                  .Put(1, 2, TmuxTerminal::Prompt)
                                  .Build());
}

TEST(TmuxTerminal, ClosingTheWindowHangsUpTheProgram) {
    // The trap is set before "ready" is printed, so the hangup cannot come too early. A shell runs
    // a trap only between commands, hence the short sleeps.
    TmuxTerminal term("sh -c 'trap \"exit 9\" HUP; echo ready; while :; do sleep 0.05; done'");
    ASSERT_TRUE(term.WaitForText("ready", 5s));
    term.CloseWindow();
    ASSERT_TRUE(term.WaitForExit(5s));
    EXPECT_EQ(term.ExitStatus(), 9);
}

TEST(TmuxTerminal, WaitingInVainFailsWithTheLastScreen) {
    TmuxTerminal term("sh -c 'echo something else; sleep 60'");
    ASSERT_TRUE(term.WaitForText("something", 5s));
    // This wait has to run out in full, so its limit is kept short.
    testing::AssertionResult result = term.WaitForText("never shown", 100ms);
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("|something else"), std::string::npos)
        << result.message();
}

TEST(TmuxTerminal, LeavesNoServerOrProgramBehind) {
    // Both outlive the inner block, whose end destroys the terminal, so they can be looked up
    // afterwards.
    std::string server;
    pid_t pid = -1;
    {
        // A program that shrugs off the hangup still goes with the terminal.
        TmuxTerminal term("sh -c 'trap \"\" HUP; while :; do sleep 0.05; done'");
        server = term.ServerName();
        pid = term.ProgramPid();
        // With -1 or 0, the kill below would ask about many processes instead of this one.
        ASSERT_GT(pid, 0);
    }
    ProcessSetup hasSession;
    hasSession.argv = {"tmux", "-L", server, "has-session"};
    ProcessResult probe = RunProcess(hasSession);
    EXPECT_NE(probe.status, 0) << "server " << server << " is still running";
    std::this_thread::sleep_for(200ms);
    // Signal 0 sends nothing and only asks whether the process exists; an ended one still counts
    // until it is reaped, hence the pause before.
    EXPECT_NE(kill(pid, 0), 0) << "program " << pid << " is still running";
}

TEST(TmuxTerminal, EachTerminalHasItsOwnServer) {
    TmuxTerminal first("sh -c 'echo first; sleep 60'");
    TmuxTerminal second("sh -c 'echo second; sleep 60'");
    EXPECT_NE(first.ServerName(), second.ServerName());
    EXPECT_EQ(first.ServerName().rfind("sqx-e2e-", 0), 0u);
    // Both texts must be up before the last check, or "second" could be missing merely because it
    // had not been printed yet.
    ASSERT_TRUE(first.WaitForText("first", 5s));
    ASSERT_TRUE(second.WaitForText("second", 5s));
    EXPECT_FALSE(first.Capture().Contains("second"));
}

}  // namespace
}  // namespace e2e
