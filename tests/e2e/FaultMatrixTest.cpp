// Every way the program can end, in a real terminal: a return, a container's
// index error, a failed assertion, an uncaught exception, Ctrl+C, the signals
// a user or the system may send, and a stop and continue. Whichever way it
// ends, the terminal is to be left as it was found (stty modes, caret shown,
// alternate screen off) with the last screen kept above the shell's prompt,
// and the status is to tell how it ended. sqx-faults draws a marker screen and
// ends through the chosen path at once, without the game's splash screens.
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>
#include <utility>

#include "CastChecks.h"
#include "EndChecks.h"
#include "Files.h"
#include "GameScreens.h"
#include "PtyProgram.h"
#include "TmuxTerminal.h"

namespace e2e {
namespace {

std::string FaultsCommand(const std::string& faultCase) {
    return ShellQuote(FaultsProgram()) + " " + faultCase;
}

std::string Marker(const std::string& faultCase) { return "Fault case: " + faultCase; }

// The marker screen sqx-faults draws, then `messages` (patterns, in order)
// right after it: on the rest of the macron's row and the rows below, one
// message a row, nothing else.
ScreenCheck MarkerThen(const std::string& faultCase, std::vector<std::string> messages) {
    return [faultCase,
            messages = std::move(messages)](const Screen& kept) -> testing::AssertionResult {
        auto failure = [&](const std::string& why) {
            return testing::AssertionFailure() << why << kept;
        };
        const std::string indent(9, ' ');
        const std::string macronRow = indent + "Macron: ¯¯¯";
        for (int row = 1; row <= 4; ++row) {
            if (!kept.RowIsBlank(row)) {
                return failure("row " + std::to_string(row) + " is not blank");
            }
        }
        if (kept.Row(5) != indent + Marker(faultCase)) {
            return failure("row 5 is not the marker \"" + Marker(faultCase) + "\" at column 10");
        }
        if (kept.Row(6).rfind(macronRow, 0) != 0) {
            return failure("row 6 does not start with \"" + macronRow + "\"");
        }
        std::vector<std::string> seen;
        if (kept.Row(6).size() > macronRow.size()) {
            seen.push_back(kept.Row(6).substr(macronRow.size()));
        }
        int lastRow = kept.Height();
        while (lastRow > 6 && kept.RowIsBlank(lastRow)) {
            --lastRow;
        }
        for (int row = 7; row <= lastRow; ++row) {
            seen.push_back(kept.Row(row));
        }
        bool same = seen.size() == messages.size();
        for (std::size_t i = 0; same && i < seen.size(); ++i) {
            same = std::regex_match(seen[i], std::regex(messages[i]));
        }
        if (!same) {
            std::string expected;
            for (const auto& message : messages) {
                expected += "\n    " + message;
            }
            return failure("after the marker, not the messages:" +
                           (expected.empty() ? std::string(" (none)") : expected));
        }
        return testing::AssertionSuccess();
    };
}

enum class Action { None, CtrlC, Signal };

// Once the fault case's marker is drawn and the program waits for a key (its
// modes are in force then), presses Ctrl+C or sends the signal.
void Provoke(TmuxTerminal& term, const char* faultCase, Action action, int signo) {
    if (action == Action::None) return;
    ASSERT_TRUE(term.WaitForText(Marker(faultCase), ToReact));
    ASSERT_TRUE(term.WaitFor(
        "the caret hidden", [&](const Screen&) { return !term.GetCaret().visible; }, ToReact));
    if (action == Action::CtrlC) {
        term.Press("C-c");
    } else {
        term.Signal(signo);
    }
}

struct FaultCase {
    const char* name;
    const char* faultCase;  // sqx-faults' argument
    Action action;          // done once the marker shows
    int signo;
    int status;
    std::vector<std::string> messages;  // patterns, after the marker screen
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class FaultMatrix : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultMatrix, EndsWithItsStatusAndLeavesTheTerminalAsFoundWithTheLastScreenInView) {
    const FaultCase& c = GetParam();
    TmuxTerminal term(FaultsCommand(c.faultCase), SqxTerminal());
    ASSERT_NO_FATAL_FAILURE(Provoke(term, c.faultCase, c.action, c.signo));
    EXPECT_TRUE(EndedAndRestored(term, ToReact));
    EXPECT_EQ(term.ExitStatus(), c.status);
    EXPECT_TRUE(KeepsAboveThePromptWithHistory(term, MarkerThen(c.faultCase, c.messages)));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FaultMatrix,
    testing::Values(
        FaultCase{"ReturnFromMain", "return", Action::None, 0, 0, {}},
        FaultCase{"MatrixRowIndex",
                  "index",
                  Action::None,
                  0,
                  1,
                  {"Illegal matrix index: 20 max index = 19"}},
        FaultCase{"VectorIndex",
                  "column",
                  Action::None,
                  0,
                  1,
                  {"Illegal vector index: 10 max index = 9"}},
        FaultCase{"NullTextAssertion",
                  "assert",
                  Action::None,
                  0,
                  3,
                  {R"(Assertion failed: s != 0, file \S+, line [0-9]+)", "Program Aborted"}},
        FaultCase{"UncaughtException",
                  "exception",
                  Action::None,
                  0,
                  128 + SIGABRT,
                  {"sqx: ended by an unexpected error: a test fault"}},
        // Out of memory ends the game as an error does, with a line saying so.
        FaultCase{"OutOfMemory", "nomemory", Action::None, 0, 1, {"sqx: out of memory"}},
        FaultCase{"CtrlC", "wait", Action::CtrlC, 0, 255, {}},
        FaultCase{"Hangup", "wait", Action::Signal, SIGHUP, 255, {}},
        FaultCase{"TerminateFromOutside", "wait", Action::Signal, SIGTERM, 128 + SIGTERM, {}},
        FaultCase{"InterruptFromOutside", "wait", Action::Signal, SIGINT, 255, {}},
        FaultCase{"Quit", "wait", Action::Signal, SIGQUIT, 128 + SIGQUIT, {}},
        // The handler runs on a stack of its own, as the program's is used up.
        FaultCase{"StackOverflow", "overflow", Action::None, 0, 128 + SIGSEGV, {}},
        // A poll that fails (here: more descriptors than the limit allows)
        // ends the program as a hang-up does, and does not spin.
        FaultCase{"PollError", "pollerror", Action::None, 0, 255, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Stopped with SIGTSTP, as a shell's job control or a user's kill does, the
// program hands the terminal back as it found it for as long as it is
// stopped; continued, it takes the terminal again and redraws its screen.
// Each time: the second stop too gives the shell its own settings back.
TEST(FaultMatrixStop, EachStopHandsTheTerminalBackAndEachContinueRedrawsTheScreenWhole) {
    TerminalOptions options = SqxTerminal();
    options.foregroundJobHelper = E2E_FOREGROUND_PATH;
    TmuxTerminal term(FaultsCommand("wait"), options);
    ASSERT_TRUE(term.WaitForText(Marker("wait"), ToReact));
    ASSERT_TRUE(term.WaitFor(
        "the caret hidden", [&](const Screen&) { return !term.GetCaret().visible; }, ToReact));
    Screen running = term.Capture();
    const std::string before = term.SttyBefore();
    ASSERT_FALSE(before.empty());
    ASSERT_NE(term.SttyNow(), before) << "the program has not taken the terminal";
    ASSERT_TRUE(term.Modes().alternateScreen);

    for (int stop = 1; stop <= 2; ++stop) {
        SCOPED_TRACE("stop " + std::to_string(stop));
        term.Signal(SIGTSTP);
        ASSERT_TRUE(term.WaitForProgramState('T', ToReact));
        EXPECT_EQ(term.SttyNow(), before) << "stty modes while stopped";
        EXPECT_EQ(term.Modes(), TerminalModes::Fresh(25)) << "terminal modes while stopped";
        // The normal screen as it was before the program started: blank.
        EXPECT_TRUE(term.Capture().IsBlank()) << term.Capture();
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(term.ProgramState(), 'T') << "it is to stay stopped until continued";

        term.Signal(SIGCONT);
        EXPECT_TRUE(term.WaitFor(
            "the screen redrawn whole", [&](const Screen& screen) { return screen == running; },
            ToReact));
        EXPECT_TRUE(term.Modes().alternateScreen);
        EXPECT_FALSE(term.GetCaret().visible);
        EXPECT_NE(term.SttyNow(), before) << "the program has not taken the terminal again";
        EXPECT_NE(term.ProgramState(), 'T');
    }

    // It still reads keys, and ends as usual.
    term.Type("q");
    EXPECT_TRUE(EndedAndRestored(term, ToReact));
    EXPECT_EQ(term.ExitStatus(), 0);
    EXPECT_TRUE(KeepsAboveThePromptWithHistory(term, MarkerThen("wait", {})));
}

// The briefing is typed over about 24 s. Ctrl+C meanwhile does not cut the
// typing short: the program ends at the next key read, when the briefing's
// key prompt shows, with the whole briefing kept in view.
TEST(FaultMatrixGame, CtrlCDuringTheBriefingEndsTheGameAtTheKeyPromptWithStatus255) {
    TmuxTerminal term(ShellQuote(SqxProgram()), SqxTerminal());
    ASSERT_TRUE(term.WaitFor(
        "the menu", [](const Screen& screen) { return static_cast<bool>(IsMenuScreen(screen)); },
        ToMenu));
    term.Type("1");
    // A few letters in, the briefing is being typed at (1, 1).
    ASSERT_TRUE(term.WaitFor(
        "the briefing's first letters",
        [](const Screen& screen) { return screen.TextAt(1, 1, 3) != "   "; }, ToReact));
    term.Press("C-c");
    // Still typing a while later, rows further down.
    ASSERT_TRUE(term.WaitFor(
        "the briefing typed into its third row",
        [](const Screen& screen) { return !screen.RowIsBlank(3); }, ToReact));
    Screen typing = term.Capture();
    EXPECT_FALSE(term.ExitStatus().has_value()) << "ended before the key prompt";
    EXPECT_FALSE(typing.Contains(KeyPromptText));

    EXPECT_TRUE(EndedAndRestored(term, 40s));
    EXPECT_EQ(term.ExitStatus(), 255);
    // The briefing typed to its end, under the key prompt at (25, 25); what
    // was typed when Ctrl+C came is still there as it was (the row being
    // typed then has grown since). Its first row has scrolled off the top to
    // make room for the shell's prompt.
    EXPECT_TRUE(KeepsAboveThePromptWithHistory(term, [&](const Screen& kept) {
        if (kept.Row(25) != std::string(24, ' ') + std::string(KeyPromptText)) {
            return testing::AssertionFailure() << "no key prompt alone at (25, 25)" << kept;
        }
        int lastRow = 0;
        int lastTyped = 0;
        for (int row = 1; row <= 24; ++row) {
            const std::string& seen = typing.Row(row);
            if (kept.Row(row).rfind(seen, 0) != 0) {
                return testing::AssertionFailure()
                       << "row " << row << " is not the briefing's; while typing it was \"" << seen
                       << "\"" << kept;
            }
            lastRow = kept.RowIsBlank(row) ? lastRow : row;
            lastTyped = typing.RowIsBlank(row) ? lastTyped : row;
        }
        if (lastRow <= lastTyped) {
            return testing::AssertionFailure() << "the briefing was not typed on" << kept;
        }
        return testing::AssertionSuccess();
    }));
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// ------------------------------------------------ hostile terminals and runs

// tmux run against the test's own server, for what TmuxTerminal does not do.
std::string TmuxOn(const TmuxTerminal& term, std::vector<std::string> args) {
    ProcessSetup setup;
    setup.argv = {"tmux", "-L", term.ServerName()};
    setup.argv.insert(setup.argv.end(), args.begin(), args.end());
    setup.unsetEnv = {"TMUX", "TMUX_PANE"};
    ProcessResult result = RunProcess(setup);
    EXPECT_EQ(result.status, 0) << "tmux " << args.front() << ": " << result.err;
    return result.out.substr(0, result.out.find('\n'));
}

// The marker screen as sqx-faults draws it, `shift` rows down, then `below`
// at column 1 of the next row.
Screen MarkerScreen(const std::string& faultCase, int shift, std::string_view below,
                    std::string_view above = "") {
    ScreenLayout layout(80, 25);
    layout.Put(1, 1, above);
    layout.Put(10, 5 + shift, Marker(faultCase));
    layout.Put(10, 6 + shift, "Macron: ¯¯¯");
    layout.Put(1, 7 + shift, below);
    return layout.Build();
}

// Whether the terminal honours the alternate screen or not, the end looks
// the same: the last screen once, from column 1, the prompt below it. Where
// it is honoured, what was on screen before the program stays above. In tmux
// the option is set before the program starts; GNU screen ignores the
// alternate screen unless told "altscreen on", and runs in the tmux window
// in a session of its own that ends with the window, the kept screen read
// inside it with a prompt printed there after the program.
enum class Multiplexer { Tmux, GnuScreen };

struct AlternateScreenCase {
    Multiplexer multiplexer;
    bool honoured;
};

std::string CaseName(const AlternateScreenCase& c) {
    return std::string(c.multiplexer == Multiplexer::Tmux ? "Tmux" : "GnuScreen") +
           (c.honoured ? "On" : "Off");
}

void PrintTo(const AlternateScreenCase& c, std::ostream* out) { *out << CaseName(c); }

class FaultMatrixAlternateScreen : public testing::TestWithParam<AlternateScreenCase> {};

// The program starts once the option is set, after a line of the user's.
std::unique_ptr<TmuxTerminal> TmuxWithAlternateScreen(const support::TempFolder& dir,
                                                      bool honoured) {
    const std::filesystem::path gate = dir.Path() / "gate";
    auto term = std::make_unique<TmuxTerminal>(
        "sh -c " +
            ShellQuote("while [ ! -e \"$0\" ]; do sleep 0.02; done; echo before the game; exec " +
                       FaultsCommand("wait")) +
            " " + ShellQuote(gate.string()),
        SqxTerminal());
    TmuxOn(*term, {"set-option", "-g", "alternate-screen", honoured ? "on" : "off"});
    std::ofstream(gate).put('\n');
    return term;
}

std::unique_ptr<TmuxTerminal> GnuScreenWithAlternateScreen(const support::TempFolder& dir,
                                                           bool honoured) {
    const std::filesystem::path sockets = dir.Path() / "sockets";
    std::filesystem::create_directory(sockets);
    std::filesystem::permissions(sockets, std::filesystem::perms::owner_all);
    const std::filesystem::path rc = dir.Path() / "screenrc";
    std::ofstream(rc) << "startup_message off\nautodetach off\n"
                      << (honoured ? "altscreen on\n" : "");
    const std::string inside = "echo before the game; " + FaultsCommand("wait") +
                               "; printf '%s ' " + ShellQuote(TmuxTerminal::Prompt) +
                               "; exec sleep 600";
    return std::make_unique<TmuxTerminal>("env SCREENDIR=" + ShellQuote(sockets.string()) +
                                              " screen -c " + ShellQuote(rc.string()) +
                                              " -S e2e sh -c " + ShellQuote(inside),
                                          SqxTerminal());
}

TEST_P(FaultMatrixAlternateScreen, TheLastScreenIsKeptOnceFromColumn1WithThePromptBelow) {
    const AlternateScreenCase& c = GetParam();
    support::TempFolder dir("sqx-e2e-altscreen");
    const bool inTmux = c.multiplexer == Multiplexer::Tmux;
    const std::unique_ptr<TmuxTerminal> term = inTmux
                                                   ? TmuxWithAlternateScreen(dir, c.honoured)
                                                   : GnuScreenWithAlternateScreen(dir, c.honoured);
    ASSERT_TRUE(term->WaitForText(Marker("wait"), ToReact));
    if (inTmux) {
        ASSERT_TRUE(term->WaitFor(
            "the caret hidden", [&](const Screen&) { return !term->GetCaret().visible; }, ToReact));
    }
    term->Type("q");
    if (inTmux) {
        EXPECT_TRUE(EndedAndRestored(*term, ToReact));
        EXPECT_EQ(term->ExitStatus(), 0);
    } else {
        ASSERT_TRUE(term->WaitForText(TmuxTerminal::Prompt, ToReact));
    }
    // Honoured, the program started on row 2, below the user's line, and the
    // last screen is printed from there; ignored, the program drew over the
    // normal screen, which is cleared and the last screen printed from the top.
    const Screen expected = c.honoured
                                ? MarkerScreen("wait", 1, TmuxTerminal::Prompt, "before the game")
                                : MarkerScreen("wait", 0, TmuxTerminal::Prompt);
    EXPECT_EQ(term->Capture(), expected);
}

INSTANTIATE_TEST_SUITE_P(Honoured, FaultMatrixAlternateScreen,
                         testing::Values(AlternateScreenCase{Multiplexer::Tmux, true},
                                         AlternateScreenCase{Multiplexer::Tmux, false},
                                         AlternateScreenCase{Multiplexer::GnuScreen, true},
                                         AlternateScreenCase{Multiplexer::GnuScreen, false}),
                         [](const auto& info) { return CaseName(info.param); });

// A terminal that reports no size (rows and columns 0) is not too small: the
// program plays on it, in the size that LINES and COLUMNS give if set.
struct NoSizeCase {
    const char* name;
    const char* environment;  // set before the program
    bool notice;              // the size given is too small
};

void PrintTo(const NoSizeCase& c, std::ostream* out) { *out << c.name; }

class FaultMatrixNoSize : public testing::TestWithParam<NoSizeCase> {};

TEST_P(FaultMatrixNoSize, AnUnknownSizeIsPlayedOnAndLinesAndColumnsAreHonoured) {
    const NoSizeCase& c = GetParam();
    TmuxTerminal term("sh -c " + ShellQuote(std::string("stty rows 0 cols 0; ") + c.environment +
                                            " exec " + FaultsCommand("wait")),
                      SqxTerminal());
    if (c.notice) {
        ASSERT_TRUE(term.WaitFor(
            "the notice for 70 x 25",
            [](const Screen& screen) {
                return IsTooSmallNotice(screen) && screen.Contains("70 x 25");
            },
            ToReact));
        term.Press("C-c");
        EXPECT_TRUE(EndedAndRestored(term, ToReact));
        EXPECT_EQ(term.ExitStatus(), 255);
        return;
    }
    ASSERT_TRUE(term.WaitForText(Marker("wait"), ToReact));
    EXPECT_FALSE(IsTooSmallNotice(term.Capture()));
    term.Type("q");
    EXPECT_TRUE(EndedAndRestored(term, ToReact));
    EXPECT_EQ(term.ExitStatus(), 0);
    EXPECT_TRUE(KeepsAboveThePromptWithHistory(term, MarkerThen("wait", {})));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FaultMatrixNoSize,
                         testing::Values(NoSizeCase{"Unknown", "", false},
                                         NoSizeCase{"LinesAndColumnsGiven",
                                                    "export LINES=25 COLUMNS=80;", false},
                                         NoSizeCase{"ColumnsTooFew", "export COLUMNS=70;", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The window title names the program's file, its real path, however long and
// whatever bytes it holds: no control byte reaches the terminal, and each
// title is closed, so the shell's prompt after the end is seen as text. The
// program is started by its long path, or through a short link to it.
class FaultMatrixTitle : public testing::TestWithParam<bool> {};

TEST_P(FaultMatrixTitle, ALongPathWithControlBytesGivesClosedTitlesOfTheRealPath) {
    const bool throughLink = GetParam();
    support::TempFolder dir("sqx-e2e-title");
    std::filesystem::path deep = dir.Path();
    deep /= "a folder with an \x1b[31m escape and a \a bell";
    for (int level = 0; level < 12; ++level) {
        deep /= "folder-" + std::to_string(level) + "-of-a-deep-tree-of-folders-with-long-names";
    }
    std::filesystem::create_directories(deep);
    const std::filesystem::path program = deep / "sqx-faults";
    std::filesystem::copy_file(FaultsProgram(), program);
    ASSERT_GT(program.string().size(), 600u);
    const std::filesystem::path link = dir.Path() / "faults-link";
    std::filesystem::create_symlink(program, link);

    TmuxTerminal term(ShellQuote((throughLink ? link : program).string()) + " wait", SqxTerminal());
    ASSERT_TRUE(term.WaitForText(Marker("wait"), ToReact));
    const std::string title = TmuxOn(term, {"display-message", "-p", "-t", "e2e", "#{pane_title}"});
    std::string shown = program.string();
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    const std::string tail = shown.substr(shown.size() - 200);
    EXPECT_NE(title.find(tail), std::string::npos) << "the title is not the file's path: " << title;
    EXPECT_TRUE(title == shown || (title.rfind("...", 0) == 0 && shown.ends_with(title.substr(3))))
        << "the title is neither the path nor its end: " << title;
    term.Type("q");
    EXPECT_TRUE(EndedAndRestored(term, ToReact));
    EXPECT_EQ(term.ExitStatus(), 0);
    EXPECT_TRUE(KeepsAboveThePromptWithHistory(term, MarkerThen("wait", {})));
    const std::string inactive =
        TmuxOn(term, {"display-message", "-p", "-t", "e2e", "#{pane_title}"});
    EXPECT_EQ(inactive, "(Inactive " + title + ")");
}

INSTANTIATE_TEST_SUITE_P(Started, FaultMatrixTitle, testing::Bool(), [](const auto& info) {
    return info.param ? "ThroughALink" : "ByItsPath";
});

// A terminal left non-blocking by an earlier program: while the terminal
// reads nothing (its emulator stopped) the output waits, and once it reads
// again every frame arrives whole, ending with the screen the program drew.
TEST(FaultMatrixNonBlocking, FramesWaitForAFullTerminalAndArriveWhole) {
    TmuxTerminal term("sh -c " + ShellQuote("sleep 1; exec " + ShellQuote(FaultsProgram()) +
                                            " --nonblocking flood"),
                      SqxTerminal());
    const pid_t server =
        static_cast<pid_t>(std::stol(TmuxOn(term, {"display-message", "-p", "#{pid}"})));
    // Stopped before the program starts, and for a while after: 128 frames
    // of 2 kB fill the terminal's buffer many times over.
    kill(server, SIGSTOP);
    std::this_thread::sleep_for(2500ms);
    kill(server, SIGCONT);
    EXPECT_TRUE(term.WaitFor(
        "the marker screen alone",
        [](const Screen& screen) { return screen == MarkerScreen("flood", 0, ""); }, ToReact));
    term.Type("q");
    EXPECT_TRUE(EndedAndRestored(term, ToReact));
    EXPECT_EQ(term.ExitStatus(), 0);
}

// Two fatal signals at once (a terminal closing sends SIGHUP as a user's
// SIGTERM arrives): one of them ends the program, and the terminal is always
// restored, its settings and its modes. Run many times, with the second
// signal a little later each time, to meet the restore at every point.
TEST(FaultMatrixSignals, TwoSignalsTogetherAlwaysRestoreTheTerminal) {
    constexpr int Runs = 300;
    int failures = 0;
    for (int run = 0; run < Runs && failures < 5; ++run) {
        PtyProgram program({FaultsProgram(), "wait"});
        // The first frame is out: modes set, caret hidden.
        ASSERT_TRUE(program.ReadUntil("\x1b[?25l", ToReact)) << program.Output();
        kill(program.Pid(), SIGTERM);
        const auto gap = std::chrono::microseconds(run % 100);
        for (auto until = std::chrono::steady_clock::now() + gap;
             std::chrono::steady_clock::now() < until;) {
        }
        kill(program.Pid(), SIGHUP);
        const std::optional<int> status = program.WaitForExit(ToReact);
        ASSERT_TRUE(status.has_value()) << "run " << run << " did not end";
        const std::string& out = program.Output();
        const std::size_t frame = out.find("\x1b[?25l");
        const bool restored = SameSettings(program.SettingsNow(), program.SettingsBefore()) &&
                              out.find("\x1b[?1049l", frame) != std::string::npos &&
                              out.find("\x1b[?2004l", frame) != std::string::npos &&
                              out.find("\x1b[?25h", frame) != std::string::npos;
        if (!restored || (*status != 128 + SIGTERM && *status != 255)) {
            ++failures;
            ADD_FAILURE() << "run " << run << " (second signal " << gap.count()
                          << " us later) ended with status " << *status
                          << (restored ? "" : " and left the terminal unrestored");
        }
    }
}

// End of file on the terminal without a hang-up signal (the terminal is not
// the program's controlling one, and its other end closes): the program ends
// as on a hang-up, restoring what it can, and does not spin.
TEST(FaultMatrixEndOfFile, EndOfFileWithoutAHangupEndsWithStatus255) {
    PtyOptions options;
    options.controlling = false;
    PtyProgram program({FaultsProgram(), "wait"}, options);
    ASSERT_TRUE(program.ReadUntil("\x1b[?25l", ToReact)) << program.Output();
    program.CloseTerminal();
    const long cpuBefore = program.CpuTicks();
    const std::optional<int> status = program.WaitForExit(3s);
    if (!status) {
        FAIL() << "still running 3 s after the terminal closed, having used "
               << program.CpuTicks() - cpuBefore << " clock ticks of processor time meanwhile";
    }
    EXPECT_EQ(*status, 255);
}

// Without a controlling terminal (setsid sqx in a terminal window) no
// SIGWINCH comes: the size is read again at each wake, so a resize is seen at
// the next key at the latest, both ways.
TEST(FaultMatrixNoControllingTerminal, AResizeIsSeenAtTheNextKey) {
    PtyOptions options;
    options.controlling = false;
    PtyProgram program({FaultsProgram(), "wait"}, options);
    ASSERT_TRUE(program.ReadUntil(Marker("wait"), ToReact)) << program.Output();
    const std::string notice = "This one is 60 x 20.";
    program.Resize(60, 20);
    program.Type("x");
    EXPECT_TRUE(program.ReadUntil(notice, ToReact)) << "no notice after a shrink and a key";
    const std::size_t seen = program.Output().size();
    program.Resize(80, 25);
    program.Type("x");
    EXPECT_TRUE(program.ReadUntil(Marker("wait"), ToReact, seen))
        << "not redrawn after growing back and a key";
}

// --help and --version whose output cannot be written say so and exit 1.
struct WriteErrorCase {
    const char* name;
    const char* argument;
    const char* redirection;
};

void PrintTo(const WriteErrorCase& c, std::ostream* out) { *out << c.name; }

class FaultMatrixWriteError : public testing::TestWithParam<WriteErrorCase> {};

TEST_P(FaultMatrixWriteError, ReportsTheErrorAndExits1) {
    const WriteErrorCase& c = GetParam();
    ProcessSetup setup;
    setup.argv = {"sh", "-c", std::string("exec \"$0\" ") + c.argument + " " + c.redirection,
                  SqxProgram()};
    ProcessResult result = RunProcess(setup);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.err.rfind("sqx: ", 0), 0u) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, FaultMatrixWriteError,
    testing::Values(WriteErrorCase{"HelpToAFullDevice", "--help", ">/dev/full"},
                    WriteErrorCase{"VersionToAFullDevice", "--version", ">/dev/full"},
                    WriteErrorCase{"HelpToAClosedOutput", "--help", ">&-"},
                    WriteErrorCase{"VersionToAClosedOutput", "--version", ">&-"}),
    [](const auto& info) { return std::string(info.param.name); });

// The small-terminal notice: keys queued before the window shrank are kept
// for the game, only keys typed at the notice are dropped.
TEST(FaultMatrixNotice, KeysQueuedBeforeTheWindowShrankAreKept) {
    TmuxTerminal term(FaultsCommand("queue"), SqxTerminal());
    ASSERT_TRUE(term.WaitForText(Marker("queue"), ToReact));
    term.Type("abc");
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(term.WaitForInputRead(ToReact));
    term.Resize(60, 20);
    ASSERT_TRUE(term.WaitFor(
        "the notice", [](const Screen& screen) { return IsTooSmallNotice(screen); }, ToReact));
    term.Type("xyz");
    std::this_thread::sleep_for(300ms);
    term.Resize(80, 25);
    EXPECT_TRUE(term.WaitForText("Keys: ", ToReact));
    EXPECT_TRUE(term.Capture().HasTextAt(10, 8, "Keys: abc ")) << term.Capture();
    term.Type("q");
    EXPECT_TRUE(EndedAndRestored(term, ToReact));
    EXPECT_EQ(term.ExitStatus(), 0);
}

// Ctrl+C at the notice keeps the last screen in view cut to the narrow
// window's width, each row one row, not wrapped onto the next.
TEST(FaultMatrixNotice, CtrlCAtTheNoticeKeepsTheLastScreenCutToTheWindow) {
    TmuxTerminal term(FaultsCommand("wide"), SqxTerminal());
    ASSERT_TRUE(term.WaitForText(Marker("wide"), ToReact));
    term.Resize(40, 20);
    ASSERT_TRUE(term.WaitFor(
        "the notice", [](const Screen& screen) { return IsTooSmallNotice(screen); }, ToReact));
    term.Press("C-c");
    EXPECT_TRUE(EndedAndRestored(term, ToReact));
    EXPECT_EQ(term.ExitStatus(), 255);
    EXPECT_TRUE(KeepsAboveThePromptWithHistory(
        term, MarkerThen("wide", {"Row 7 fills the view's width, cut and no"})));
}

// ------------------------------------------------------ every end, recorded

struct RecordedEndCase {
    const char* name;
    const char* faultCase;
    Action action;
    int signo;
    int status;
};

void PrintTo(const RecordedEndCase& c, std::ostream* out) { *out << c.name; }

class FaultMatrixRecorded : public testing::TestWithParam<RecordedEndCase> {};

// Every way out finishes a recording as the normal end does, within the
// bounded end: whole lines, the marker screen among the frames, and last the
// ending that shows the caret again.
TEST_P(FaultMatrixRecorded, FinishesTheRecordingWholeWithinTheBoundedEnd) {
    const RecordedEndCase& c = GetParam();
    support::TempFolder dir(std::string("sqx-recorded-") + c.name);
    const std::filesystem::path cast = dir.Path() / "game.cast";
    TmuxTerminal term(
        ShellQuote(FaultsProgram()) + " --record " + ShellQuote(cast.string()) + " " + c.faultCase,
        SqxTerminal());
    ASSERT_NO_FATAL_FAILURE(Provoke(term, c.faultCase, c.action, c.signo));
    EXPECT_TRUE(term.WaitForExit(3s));
    EXPECT_TRUE(EndedAndRestored(term, ToReact));
    EXPECT_EQ(term.ExitStatus(), c.status);

    const auto facts = CastFacts(cast, Marker(c.faultCase), Marker(c.faultCase));
    ASSERT_EQ(facts.count("error"), 0u) << facts.at("error");
    EXPECT_GE(std::atof(facts.at("first_text_at").c_str()), 0) << "no marker screen";
    EXPECT_NE(facts.at("last_event").find("[?25h"), std::string::npos)
        << "not finished: the last event is " << facts.at("last_event");
    EXPECT_EQ(NotPlayedByAsciinema(cast), "");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FaultMatrixRecorded,
    testing::Values(
        RecordedEndCase{"ReturnFromMain", "return", Action::None, 0, 0},
        RecordedEndCase{"MatrixRowIndex", "index", Action::None, 0, 1},
        RecordedEndCase{"NullTextAssertion", "assert", Action::None, 0, 3},
        RecordedEndCase{"UncaughtException", "exception", Action::None, 0, 128 + SIGABRT},
        RecordedEndCase{"OutOfMemory", "nomemory", Action::None, 0, 1},
        RecordedEndCase{"CtrlC", "wait", Action::CtrlC, 0, 255},
        RecordedEndCase{"Hangup", "wait", Action::Signal, SIGHUP, 255},
        RecordedEndCase{"TerminateFromOutside", "wait", Action::Signal, SIGTERM, 128 + SIGTERM},
        RecordedEndCase{"InterruptFromOutside", "wait", Action::Signal, SIGINT, 255},
        RecordedEndCase{"Quit", "wait", Action::Signal, SIGQUIT, 128 + SIGQUIT}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
