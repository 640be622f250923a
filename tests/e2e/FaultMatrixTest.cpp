// Every way the program can end, in a real terminal: a return, a container's
// index error, a failed assertion, an uncaught exception, Ctrl+C, the signals
// a user or the system may send, and a stop and continue. Whichever way it
// ends, the terminal is to be left as it was found (stty modes, caret shown,
// alternate screen off) with the last screen kept above the shell's prompt,
// and the status is to tell how it ended. sqx-faults draws a marker screen and
// ends through the chosen path at once, without the game's splash screens.
#include <csignal>
#include <regex>
#include <thread>
#include <utility>

#include "EndChecks.h"
#include "GameScreens.h"
#include "TmuxTerminal.h"

namespace e2e {
namespace {

std::string FaultsCommand(const std::string& faultCase) {
    return ShellQuote(SQX_FAULTS_PATH) + " " + faultCase;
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
    if (c.action != Action::None) {
        ASSERT_TRUE(term.WaitForText(Marker(c.faultCase), ToReact));
        // Drawn and waiting for a key: the modes are the program's now.
        ASSERT_TRUE(term.WaitFor(
            "the caret hidden", [&](const Screen&) { return !term.GetCaret().visible; }, ToReact));
        if (c.action == Action::CtrlC) {
            term.Press("C-c");
        } else {
            term.Signal(c.signo);
        }
    }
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
        FaultCase{"CtrlC", "wait", Action::CtrlC, 0, 255, {}},
        FaultCase{"Hangup", "wait", Action::Signal, SIGHUP, 255, {}},
        FaultCase{"TerminateFromOutside", "wait", Action::Signal, SIGTERM, 128 + SIGTERM, {}},
        FaultCase{"InterruptFromOutside", "wait", Action::Signal, SIGINT, 255, {}},
        FaultCase{"Quit", "wait", Action::Signal, SIGQUIT, 128 + SIGQUIT, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Stopped with SIGTSTP, as a shell's job control or a user's kill does, the
// program hands the terminal back as it found it for as long as it is
// stopped; continued, it takes the terminal again and redraws its screen.
TEST(FaultMatrixStop, StopHandsTheTerminalBackAndContinueRedrawsTheScreenWhole) {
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
