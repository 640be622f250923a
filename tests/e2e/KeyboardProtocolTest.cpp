// Keys on pseudo-terminals the test answers for itself: one that speaks the
// kitty keyboard protocol (it answers ESC [ ? u, and sends Escape as
// ESC [ 27 u) and one that does not, and links that split or merge what the
// terminal sends. sqx-faults "keys" shows the code of every key it reads, so
// a key that should not be there shows before the one the test sends after.
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "GameScreens.h"
#include "PtyProgram.h"

namespace e2e {
namespace {

constexpr std::string_view Push = "\x1b[>1u";
constexpr std::string_view Pop = "\x1b[<u";

PtyOptions Terminal(bool protocol) {
    PtyOptions options;
    options.kind = protocol ? TerminalKind::Kitty : TerminalKind::Xterm;
    return options;
}

// Every push of the keyboard flags in `out` is popped before the next push
// and before the end, and the pop comes before the alternate screen is left.
testing::AssertionResult PushesPopped(const std::string& out) {
    std::size_t at = 0;
    int pushes = 0;
    while ((at = out.find(Push, at)) != std::string::npos) {
        ++pushes;
        const std::size_t pop = out.find(Pop, at);
        const std::size_t next = out.find(Push, at + Push.size());
        if (pop == std::string::npos || (next != std::string::npos && next < pop)) {
            return testing::AssertionFailure() << "push " << pushes << " never popped";
        }
        const std::size_t leave = out.find("\x1b[?1049l", at);
        if (leave != std::string::npos && leave < pop) {
            return testing::AssertionFailure()
                   << "push " << pushes << " popped after the alternate screen was left";
        }
        at = pop;
    }
    if (pushes == 0) return testing::AssertionFailure() << "the keyboard flags were never pushed";
    return testing::AssertionSuccess() << pushes << " pushes, each popped";
}

TEST(KeyboardProtocol, PushedWhereAnsweredAndEscapeComesWhole) {
    PtyProgram program({FaultsProgram(), "keys"}, Terminal(true));
    ASSERT_TRUE(program.ReadUntil("\x1b[?25l", ToReact)) << program.Output();
    EXPECT_NE(program.Output().find(Push), std::string::npos);
    program.Type("\x1b[27u\x1b[107;129u\x1b[13;129u");
    EXPECT_TRUE(program.ReadUntil("Keys: 27 107 13", ToReact));
    program.Type("q");
    EXPECT_EQ(program.WaitForExit(ToReact), 0);
    EXPECT_TRUE(PushesPopped(program.Output()));
    EXPECT_TRUE(SameSettings(program.SettingsNow(), program.SettingsBefore()));
}

TEST(KeyboardProtocol, CtrlCAsAProtocolKeyEndsTheProgram) {
    PtyProgram program({FaultsProgram(), "keys"}, Terminal(true));
    ASSERT_TRUE(program.ReadUntil("\x1b[?25l", ToReact)) << program.Output();
    program.Type("\x1b[99;133u");
    EXPECT_EQ(program.WaitForExit(ToReact), 255);
    EXPECT_TRUE(PushesPopped(program.Output()));
}

TEST(KeyboardProtocol, NeitherPushedNorPoppedWhereNotAnswered) {
    PtyProgram program({FaultsProgram(), "keys"}, Terminal(false));
    ASSERT_TRUE(program.ReadUntil("\x1b[?25l", ToReact)) << program.Output();
    program.Type("\x1b");
    EXPECT_TRUE(program.ReadUntil("Keys: 27", ToReact));
    program.Type("q");
    EXPECT_EQ(program.WaitForExit(ToReact), 0);
    EXPECT_EQ(program.Output().find(Push), std::string::npos);
    EXPECT_EQ(program.Output().find(Pop), std::string::npos);
}

// Every way out pops what was pushed: the same paths as the fault matrix,
// on a terminal with the protocol, with the marker screen (and the modes
// ahead of it) out before the case goes on.
enum class Action { None, Keys, Signal };

struct ExitCase {
    const char* name;
    const char* faultCase;
    Action action;
    const char* keys;
    int signo;
    int status;
};

void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

class KeyboardProtocolExit : public testing::TestWithParam<ExitCase> {};

TEST_P(KeyboardProtocolExit, PopsThePushedFlagsAndLeavesTheTerminalAsFound) {
    const ExitCase& c = GetParam();
    PtyProgram program({FaultsProgram(), "--shown", c.faultCase}, Terminal(true));
    if (c.action != Action::None) {
        ASSERT_TRUE(program.ReadUntil("\x1b[?25l", ToReact)) << program.Output();
        if (c.action == Action::Keys) program.Type(c.keys);
        if (c.action == Action::Signal) kill(program.Pid(), c.signo);
    }
    EXPECT_EQ(program.WaitForExit(ToReact), c.status);
    EXPECT_TRUE(PushesPopped(program.Output()));
    EXPECT_TRUE(SameSettings(program.SettingsNow(), program.SettingsBefore()));
    // The restore's wait makes the shared open file non-blocking for a
    // while: left so, the shell's next read would fail at once.
    EXPECT_FALSE(program.NonBlocking()) << "the terminal left non-blocking";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, KeyboardProtocolExit,
    testing::Values(ExitCase{"ReturnFromMain", "return", Action::None, "", 0, 0},
                    ExitCase{"MatrixRowIndex", "index", Action::None, "", 0, 1},
                    ExitCase{"VectorIndex", "column", Action::None, "", 0, 1},
                    ExitCase{"NullTextAssertion", "assert", Action::None, "", 0, 3},
                    ExitCase{"UncaughtException", "exception", Action::None, "", 0, 128 + SIGABRT},
                    ExitCase{"Quits", "wait", Action::Keys, "q", 0, 0},
                    ExitCase{"CtrlC", "wait", Action::Keys, "\x1b[99;5u", 0, 255},
                    ExitCase{"Hangup", "wait", Action::Signal, "", SIGHUP, 255},
                    ExitCase{"Terminate", "wait", Action::Signal, "", SIGTERM, 128 + SIGTERM},
                    ExitCase{"Interrupt", "wait", Action::Signal, "", SIGINT, 255},
                    ExitCase{"Quit", "wait", Action::Signal, "", SIGQUIT, 128 + SIGQUIT},
                    ExitCase{"StackOverflow", "overflow", Action::None, "", 0, 128 + SIGSEGV},
                    ExitCase{"PollError", "pollerror", Action::None, "", 0, 255}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop pops the flags with the other modes, and the continue pushes them
// again. (The test's terminal is no job-control shell, so the stop itself is
// discarded and the program goes straight on: the bytes are what count here;
// the fault matrix stops a program for real in tmux.)
TEST(KeyboardProtocol, AStopPopsAndTheContinuePushesAgain) {
    PtyProgram program({FaultsProgram(), "keys"}, Terminal(true));
    ASSERT_TRUE(program.ReadUntil("\x1b[?25l", ToReact)) << program.Output();
    const std::size_t before = program.Output().size();
    kill(program.Pid(), SIGTSTP);
    ASSERT_TRUE(program.ReadUntil(std::string(Pop), ToReact));
    const std::size_t pop = program.Output().find(Pop, before);
    ASSERT_NE(pop, std::string::npos);
    // The screen is redrawn whole after the continue, the push ahead of it.
    const auto pushedAgain = [&] { return program.Output().find(Push, pop) != std::string::npos; };
    for (auto end = std::chrono::steady_clock::now() + ToReact;
         !pushedAgain() && std::chrono::steady_clock::now() < end;) {
        program.ReadFor(20ms);
    }
    EXPECT_TRUE(pushedAgain()) << "no push after the continue";
    program.Type("\x1b[27uq");
    EXPECT_EQ(program.WaitForExit(ToReact), 0);
    EXPECT_TRUE(PushesPopped(program.Output()));
}

// Stopped from outside again and again: SIGSTOP, which the program cannot
// catch, leaves the flags pushed, so its continue sets them again in place;
// SIGTSTP pops them with the other modes, and its continue pushes them again.
// The terminal's stack holds one entry of the program's at most, whose keys
// still come in the protocol, and none once it has ended.
TEST(KeyboardProtocol, StopsAndContinuesKeepOnePushWhichTheEndPops) {
    PtyProgram program({FaultsProgram(), "keys"}, Terminal(true));
    ASSERT_TRUE(program.ReadUntil("\x1b[?25l", ToReact)) << program.Output();
    const auto redrawnAfter = [&](std::size_t from) {
        return program.ReadUntil("Fault case: keys", ToReact, from);
    };
    for (int stop = 1; stop <= 3; ++stop) {
        const std::size_t from = program.Output().size();
        kill(program.Pid(), SIGSTOP);
        ASSERT_TRUE(program.WaitForState('T', ToReact)) << "not stopped, stop " << stop;
        kill(program.Pid(), SIGCONT);
        ASSERT_TRUE(redrawnAfter(from)) << "not redrawn after continue " << stop;
        EXPECT_EQ(program.Keyboard().depth[1], 1) << "after continue " << stop;
    }
    const std::size_t from = program.Output().size();
    kill(program.Pid(), SIGTSTP);
    ASSERT_TRUE(redrawnAfter(from)) << "not redrawn after SIGTSTP";
    EXPECT_EQ(program.Keyboard().depth[1], 1) << "after SIGTSTP";
    program.Type("\x1b[107u");
    EXPECT_TRUE(program.ReadUntil("Keys: 107", ToReact));
    program.Type("\x1b[113u");
    EXPECT_EQ(program.WaitForExit(ToReact), 0);
    const KeyboardStacks& stacks = program.Keyboard();
    EXPECT_EQ(stacks.depth[0], 0);
    EXPECT_EQ(stacks.depth[1], 0) << "flags left pushed on the alternate screen";
    EXPECT_EQ(stacks.deepest, 1);
    EXPECT_EQ(stacks.emptyPops, 0);
    EXPECT_EQ(stacks.emptySets, 0);
    EXPECT_TRUE(PushesPopped(program.Output()));
}

// Ctrl+S and Ctrl+Q are keys for the game, not flow control: with IXON left
// on, Ctrl+S would stop the program's output until Ctrl+Q.
TEST(FlowControl, CtrlSAndCtrlQAreKeysAndNeverFreezeTheScreen) {
    PtyProgram program({FaultsProgram(), "keys"});
    ASSERT_TRUE(program.ReadUntil("\x1b[?25l", ToReact)) << program.Output();
    EXPECT_EQ(program.SettingsNow().c_iflag & IXON, 0u) << "flow control left on";
    program.Type("\x13k");
    EXPECT_TRUE(program.ReadUntil("Keys: 19 107", ToReact)) << "the screen froze after Ctrl+S";
    program.Type("\x11j");
    EXPECT_TRUE(program.ReadUntil("Keys: 19 107 17 106", ToReact));
    program.Type("q");
    EXPECT_EQ(program.WaitForExit(ToReact), 0);
}

// ------------------------------------------ slow, splitting and merging links

// The bytes, one write each, `gap` apart.
void SendApart(PtyProgram& program, const std::vector<std::string>& pieces,
               std::chrono::milliseconds gap) {
    for (const std::string& piece : pieces) {
        program.Type(piece);
        std::this_thread::sleep_for(gap);
    }
}

// The start-up question answered 100 ms after the console stopped waiting
// for it, its bytes 40 ms apart: none of them is a key (the "1" of the
// cursor report used to start a game at the menu).
TEST(SlowLink, ALateSplitAnswerToTheStartUpQuestionIsNoKeys) {
    PtyOptions options;
    options.kind = TerminalKind::Silent;
    PtyProgram program({FaultsProgram(), "keys"}, options);
    ASSERT_TRUE(program.ReadUntil("\x1b[6n", ToReact)) << program.Output();
    std::this_thread::sleep_for(350ms);
    SendApart(program, {"\x1b", "[", "1", ";", "1", "R", "\x1b", "[?62;", "c"}, 40ms);
    program.Type("k");
    EXPECT_TRUE(program.ReadUntil("Keys: 107", ToReact)) << program.Output();
    program.Type("q");
    EXPECT_EQ(program.WaitForExit(ToReact), 0);
}

// An arrow key split 100 ms after its CSI, past the Escape wait: it is no
// key, and the k after it is the first key read.
TEST(SlowLink, ASplitCursorKeyIsNoKeys) {
    PtyProgram program({FaultsProgram(), "keys"});
    ASSERT_TRUE(program.ReadUntil("\x1b[?25l", ToReact)) << program.Output();
    SendApart(program, {"\x1b[", "A", "\x1bO", "B"}, 100ms);
    program.Type("k");
    EXPECT_TRUE(program.ReadUntil("Keys: 107", ToReact)) << program.Output();
    program.Type("q");
    EXPECT_EQ(program.WaitForExit(ToReact), 0);
}

// Escape's ESC [ 27 u split 100 ms after its ESC, as a loaded machine may:
// one Escape, and the k after it (the [ 2 7 u used to be keys of their own,
// the 2 opening the instructions at the menu).
TEST(SlowLink, ASplitProtocolEscapeIsOneEscape) {
    PtyProgram program({FaultsProgram(), "keys"}, Terminal(true));
    ASSERT_TRUE(program.ReadUntil("\x1b[?25l", ToReact)) << program.Output();
    SendApart(program, {"\x1b", "[27u"}, 100ms);
    program.Type("k");
    EXPECT_TRUE(program.ReadUntil("Keys: 27 107", ToReact)) << program.Output();
    program.Type("q");
    EXPECT_EQ(program.WaitForExit(ToReact), 0);
}

// tmux and screen send Escape and a key pressed within their escape time
// together: both are read, Escape first.
TEST(SlowLink, EscapeMergedWithAKeyIsBothKeys) {
    PtyProgram program({FaultsProgram(), "keys"});
    ASSERT_TRUE(program.ReadUntil("\x1b[?25l", ToReact)) << program.Output();
    program.Type("\x1bk");
    EXPECT_TRUE(program.ReadUntil("Keys: 27 107", ToReact)) << program.Output();
    program.Type("q");
    EXPECT_EQ(program.WaitForExit(ToReact), 0);
}

}  // namespace
}  // namespace e2e
