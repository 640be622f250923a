// The built sqx played in a real terminal: what a player sees and does, and
// what the terminal looks like once the program has ended, whichever way.
// Every game starts with the two 5-second splash screens, so each test waits
// about 10 s for the menu; the tests run in parallel, each on its own server.
#include <algorithm>
#include <csignal>
#include <thread>

#include "EndChecks.h"
#include "GameScreens.h"
#include "TmuxTerminal.h"

namespace e2e {
namespace {

// Generous bounds that only turn a hang into a failure.
constexpr Millis ToMenu = 30s;
constexpr Millis ToReact = 10s;

TerminalOptions GameTerminal(int width = 80, int height = 25, std::string term = "xterm-256color") {
    TerminalOptions options;
    options.width = width;
    options.height = height;
    options.term = std::move(term);
    options.env = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    return options;
}

// A player at a terminal running sqx.
class Game {
public:
    explicit Game(const TerminalOptions& options = GameTerminal())
        : term_(ShellQuote(SQX_PATH), options) {}

    TmuxTerminal& Terminal() { return term_; }
    e2e::Screen Screen() const { return term_.Capture(); }

    testing::AssertionResult Shows(std::string_view what, const ScreenCheck& check,
                                   Millis timeout = ToReact) {
        testing::AssertionResult result = term_.WaitFor(
            what, [&](const e2e::Screen& screen) { return static_cast<bool>(check(screen)); },
            timeout);
        if (!result) {
            result << "\nlast check: " << check(term_.Capture()).message();
        }
        return result;
    }
    testing::AssertionResult ShowsExactly(std::string_view what, const e2e::Screen& expected,
                                          Millis timeout = ToReact) {
        return Shows(
            what, [&](const e2e::Screen& screen) { return Same(screen, expected); }, timeout);
    }
    testing::AssertionResult ShowsMenu(Millis timeout = ToMenu) {
        return Shows("the menu", IsMenuScreen, timeout);
    }
    testing::AssertionResult CaretHidden() const {
        Caret caret = term_.GetCaret();
        if (!caret.visible) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << "the caret shows at (" << caret.col << ", " << caret.row << ")";
    }

    void Type(std::string_view keys) { term_.Type(keys); }
    void Press(std::string_view keyName) { term_.Press(keyName); }

    // The program has ended with the terminal as it found it: same stty
    // modes, caret shown, no modes or attributes left on, the last screen
    // kept in view and the prompt below it.
    testing::AssertionResult EndsLeaving(const ScreenCheck& last) {
        if (testing::AssertionResult restored = EndedAndRestored(term_, ToReact); !restored) {
            return restored;
        }
        return KeepsAboveThePrompt(term_.Capture(), last);
    }
    testing::AssertionResult EndsLeaving(const e2e::Screen& last) {
        if (testing::AssertionResult restored = EndedAndRestored(term_, ToReact); !restored) {
            return restored;
        }
        return KeepsAboveThePrompt(term_.Capture(), last);
    }

private:
    static testing::AssertionResult Same(const e2e::Screen& screen, const e2e::Screen& expected) {
        if (screen == expected) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "expected:" << expected << "seen:" << screen;
    }

    TmuxTerminal term_;
};

TEST(Sqx, ShowsBothSplashScreensThenTheMenuAndWaitsWithTheCaretHidden) {
    Game game;
    ASSERT_TRUE(game.ShowsExactly("the first splash", FirstSplashScreen()));
    ASSERT_TRUE(game.ShowsExactly("the second splash", SecondSplashScreen()));
    ASSERT_TRUE(game.ShowsMenu());
    Screen menu = game.Screen();
    EXPECT_TRUE(game.CaretHidden());

    // Other keys only redraw the menu; their echo is never in sight. Keys are
    // typed apart, as a player would, so Escape stays a key of its own.
    for (std::string_view key : {"x", "9", "Space", "Enter", "Escape", "Up", "F1", "BSpace"}) {
        game.Press(key);
        std::this_thread::sleep_for(150ms);
        EXPECT_TRUE(game.ShowsExactly("the menu after " + std::string(key), menu));
        EXPECT_TRUE(game.CaretHidden()) << "after " << key;
    }
    // And the menu still takes its choices.
    game.Type("3");
    EXPECT_TRUE(game.EndsLeaving(IsGoodbyeScreen));
}

TEST(Sqx, InstructionsPageShowsUnderTheKeyPromptAndAnyKeyReturnsToTheMenu) {
    Game game;
    ASSERT_TRUE(game.ShowsMenu());
    Screen menu = game.Screen();
    game.Type("2");
    ASSERT_TRUE(game.Shows("the instructions page", IsInstructionsPage));
    EXPECT_TRUE(game.CaretHidden());
    // A menu digit here only leaves the page: it chooses nothing.
    game.Type("3");
    ASSERT_TRUE(game.ShowsExactly("the menu again", menu));
    EXPECT_TRUE(game.CaretHidden());
    game.Type("2");
    ASSERT_TRUE(game.Shows("the instructions page again", IsInstructionsPage));
    game.Press("Escape");
    ASSERT_TRUE(game.ShowsExactly("the menu after Escape", menu));
}

class SqxQuit : public testing::TestWithParam<const char*> {};

TEST_P(SqxQuit, LeavesTheGoodbyeScreenAndTheTerminalAsFound) {
    Game game(GameTerminal(80, 25, GetParam()));
    ASSERT_TRUE(game.ShowsMenu());
    game.Type("3");
    EXPECT_TRUE(game.EndsLeaving(IsGoodbyeScreen));
    EXPECT_EQ(game.Terminal().ExitStatus(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, SqxQuit, testing::Values("xterm-256color", "screen"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(Sqx, CtrlCAtTheMenuEndsWithStatus255AndKeepsTheMenuInView) {
    Game game;
    ASSERT_TRUE(game.ShowsMenu());
    Screen menu = game.Screen();
    game.Press("C-c");
    EXPECT_TRUE(game.EndsLeaving(menu));
    EXPECT_EQ(game.Terminal().ExitStatus(), 255);
}

struct SignalCase {
    const char* name;
    int signo;
    std::optional<int> status;  // unset: any failure status
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class SqxSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(SqxSignal, FromOutsideAtTheMenuEndsTheGameAndRestoresTheTerminal) {
    Game game;
    ASSERT_TRUE(game.ShowsMenu());
    Screen menu = game.Screen();
    game.Terminal().Signal(GetParam().signo);
    EXPECT_TRUE(game.EndsLeaving(menu));
    std::optional<int> status = game.Terminal().ExitStatus();
    ASSERT_TRUE(status.has_value());
    if (GetParam().status) {
        EXPECT_EQ(*status, *GetParam().status);
    } else {
        EXPECT_NE(*status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SqxSignal,
                         testing::Values(SignalCase{"Hangup", SIGHUP, 255},
                                         SignalCase{"Terminate", SIGTERM, std::nullopt},
                                         SignalCase{"Interrupt", SIGINT, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Sqx, ClosingTheWindowAtTheMenuEndsTheProgramWithStatus255) {
    Game game;
    ASSERT_TRUE(game.ShowsMenu());
    game.Terminal().CloseWindow();
    ASSERT_TRUE(game.Terminal().WaitForExit(ToReact));
    EXPECT_EQ(game.Terminal().ExitStatus(), 255);
}

TEST(Sqx, KeyTypedDuringTheSplashIsTheMenusFirstKey) {
    Game game;
    ASSERT_TRUE(game.ShowsExactly("the first splash", FirstSplashScreen()));
    std::this_thread::sleep_for(2s);
    game.Type("3");
    // The key cuts nothing short: both splash screens still stand.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(game.Screen(), FirstSplashScreen());
    ASSERT_TRUE(game.ShowsExactly("the second splash", SecondSplashScreen()));
    EXPECT_TRUE(game.EndsLeaving(IsGoodbyeScreen));
    EXPECT_EQ(game.Terminal().ExitStatus(), 0);
}

TEST(Sqx, TooSmallTerminalShowsANoticeAndTheGameIsRedrawnWhenItGrows) {
    Game game(GameTerminal(80, 24));
    ASSERT_TRUE(game.Shows("the notice on 80 x 24", IsTooSmallNotice));
    game.Terminal().Resize(80, 25);
    ASSERT_TRUE(game.Shows("a splash screen", [](const Screen& screen) {
        if (screen == FirstSplashScreen() || screen == SecondSplashScreen()) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "not a splash screen" << screen;
    }));
    ASSERT_TRUE(game.ShowsMenu());
    Screen menu = game.Screen();

    // Shrunk at the menu, in one direction or both, even to almost nothing.
    struct Size {
        int width;
        int height;
        bool roomForNotice;
    };
    for (Size size : {Size{79, 25, true}, Size{40, 12, true}, Size{10, 3, false}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        game.Terminal().Resize(size.width, size.height);
        if (size.roomForNotice) {
            EXPECT_TRUE(game.Shows("the notice", IsTooSmallNotice));
        } else {
            std::this_thread::sleep_for(500ms);
        }
        game.Terminal().Resize(80, 25);
        EXPECT_TRUE(game.ShowsExactly("the menu redrawn", menu));
        EXPECT_TRUE(game.CaretHidden());
    }
    game.Type("3");
    EXPECT_TRUE(game.EndsLeaving(IsGoodbyeScreen));
    EXPECT_EQ(game.Terminal().ExitStatus(), 0);
}

}  // namespace
}  // namespace e2e
