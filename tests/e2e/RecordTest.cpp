// sqx --record FILE in a real terminal: the game plays as usual and leaves an
// asciicast that asciinema reads (each line JSON, a frame an event, timed by
// the game's clock) and that ends on the game's last screen when asciinema
// cat plays it into a terminal of its own. A file that cannot be opened is
// refused before the terminal is touched (TerminalsTest.cpp holds the
// refusals); one that fails later stops the recording, not the game, and the
// reason follows the last screen.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "EndChecks.h"
#include "Files.h"
#include "GameScreens.h"
#include "TmuxTerminal.h"

namespace e2e {
namespace {

// What cast_facts.py makes of a recording, by name; "error" when it is not
// a valid asciicast.
std::map<std::string, std::string> CastFacts(const std::string& path) {
    ProcessSetup setup;
    setup.argv = {"python3", CAST_FACTS_PATH, path, std::string(FirstSplashText),
                  std::string(SecondSplashText)};
    ProcessResult run = RunProcess(setup);
    std::map<std::string, std::string> facts;
    if (run.status != 0) {
        facts["error"] = run.out + run.err;
        return facts;
    }
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t space = line.find(' ');
        facts[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return facts;
}

double Number(const std::map<std::string, std::string>& facts, const std::string& name) {
    auto found = facts.find(name);
    return found == facts.end() ? -1 : std::atof(found->second.c_str());
}

// ------------------------------------------------------ recorded and played

struct EndCase {
    const char* name;
    bool quit;   // "3" at the menu; otherwise Ctrl+C at the instructions page
    int status;  // what sqx ends with
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class SqxRecord : public testing::TestWithParam<EndCase> {};

TEST_P(SqxRecord, WritesAnAsciicastThatAsciinemaCatEndsOnTheGamesLastScreen) {
    const EndCase& c = GetParam();
    support::TempFolder dir("sqx-record");
    const std::string cast = dir.File("game.cast");
    TmuxTerminal game(ShellQuote(SqxProgram()) + " --record " + ShellQuote(cast), SqxTerminal());
    ASSERT_TRUE(Shows(game, "the menu", IsMenuScreen, ToMenu));
    const Screen menu = game.Capture();
    game.Type("2");
    ASSERT_TRUE(Shows(game, "the instructions page", IsInstructionsPage));
    const Screen page = game.Capture();
    if (c.quit) {
        game.Type("x");
        ASSERT_TRUE(Shows(game, "the menu again", Exactly(menu)));
        game.Type("3");
    } else {
        game.Press("C-c");
    }
    ASSERT_TRUE(EndedAndRestored(game, ToReact));
    EXPECT_EQ(game.ExitStatus(), c.status);

    const auto facts = CastFacts(cast);
    ASSERT_EQ(facts.count("error"), 0u) << facts.at("error");
    EXPECT_EQ(facts.at("version"), "2");
    EXPECT_EQ(facts.at("width"), "80");
    EXPECT_EQ(facts.at("height"), "25");
    EXPECT_EQ(facts.at("title"), "Snurfle Quandrivex");
    EXPECT_EQ(facts.at("term"), "xterm-256color");
    // Two splash screens, the menu, the page (and the menu and goodbye).
    EXPECT_GE(Number(facts, "events"), 4);
    EXPECT_EQ(facts.at("in_order"), "1");
    EXPECT_EQ(facts.at("mode_events"), "0") << "the recording holds more than the frames";
    // Timed by the game's clock: the first frame at once, the second splash
    // screen five seconds after the first.
    EXPECT_GE(Number(facts, "first_at"), 0);
    EXPECT_LT(Number(facts, "first_at"), 1);
    ASSERT_GE(Number(facts, "first_text_at"), 0);
    ASSERT_GE(Number(facts, "second_text_at"), 0);
    EXPECT_NEAR(Number(facts, "second_text_at") - Number(facts, "first_text_at"), 5.0, 0.25);

    // Played back in a window of the header's size, it ends on the screen
    // the game left in view.
    TmuxTerminal player(
        "sh -c " + ShellQuote("asciinema cat \"$1\"; exec sleep 60") + " sh " + ShellQuote(cast),
        SqxTerminal());
    const ScreenCheck played = c.quit ? ScreenCheck(IsGoodbyeScreen) : Exactly(page);
    ASSERT_TRUE(Shows(player, "the recording's last screen", played));
    const Screen last = player.Capture();
    EXPECT_TRUE(KeepsAboveThePromptWithHistory(game, Exactly(last)));
}

INSTANTIATE_TEST_SUITE_P(Ends, SqxRecord,
                         testing::Values(EndCase{"Quit", true, 0}, EndCase{"CtrlC", false, 255}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------- a file that fails later

struct FailureCase {
    const char* name;
    const char* key;  // pressed at the menu
    bool lastIsMenu;  // or the goodbye screen
    int status;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class SqxRecordFails : public testing::TestWithParam<FailureCase> {};

// /dev/full opens, and every write to it fails.
TEST_P(SqxRecordFails, TheGameGoesOnAndTheReasonFollowsTheLastScreen) {
    const FailureCase& c = GetParam();
    TmuxTerminal term(ShellQuote(SqxProgram()) + " --record /dev/full", SqxTerminal());
    ASSERT_TRUE(Shows(term, "the menu", IsMenuScreen, ToMenu));
    term.Type("2");
    ASSERT_TRUE(Shows(term, "the instructions page", IsInstructionsPage));
    term.Type("x");
    ASSERT_TRUE(Shows(term, "the menu again", IsMenuScreen));
    term.Press(c.key);
    ASSERT_TRUE(EndedAndRestored(term, ToReact));
    EXPECT_EQ(term.ExitStatus(), c.status);

    // The message once, on the row above the prompt, under the last screen
    // printed again on the normal screen.
    const std::string message = "sqx: recording to /dev/full stopped: No space left on device";
    const Screen after = term.Capture();
    const int messageRow = after.FindRow(message);
    ASSERT_GT(messageRow, 0) << "no message:" << after;
    EXPECT_EQ(after.Row(messageRow), message);
    EXPECT_EQ(after.Row(messageRow + 1).rfind(TmuxTerminal::Prompt, 0), 0u) << after;
    std::vector<std::string> rows = after.Rows();
    rows.erase(rows.begin() + (messageRow - 1));
    rows.emplace_back();
    EXPECT_EQ(Screen(rows, after.Width()).FindRow("recording to"), 0) << after;
    EXPECT_TRUE(KeepsAboveThePrompt(
        Screen(rows, after.Width()),
        c.lastIsMenu ? ScreenCheck(IsMenuScreen) : ScreenCheck(IsGoodbyeScreen)));
}

INSTANTIATE_TEST_SUITE_P(Ends, SqxRecordFails,
                         testing::Values(FailureCase{"Quit", "3", false, 0},
                                         FailureCase{"CtrlC", "C-c", true, 255}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
