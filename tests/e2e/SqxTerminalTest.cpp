// The built sqx played in a real terminal: what a player sees and does, and
// what the terminal looks like once the program has ended, whichever way.
// Every game starts with the two 5-second splash screens, so each test waits
// about 10 s for the menu; the tests run in parallel, each on its own server.
#include <algorithm>
#include <csignal>
#include <thread>

#include "GamePlay.h"

namespace e2e {
namespace {

TEST(Sqx, ShowsBothSplashScreensThenTheMenuAndWaitsWithTheCaretHidden) {
    SqxPlayer player;
    ASSERT_TRUE(player.ShowsExactly("the first splash", FirstSplashScreen()));
    ASSERT_TRUE(player.ShowsExactly("the second splash", SecondSplashScreen()));
    ASSERT_TRUE(player.ShowsMenu());
    Screen menu = player.Capture();
    EXPECT_TRUE(player.CaretHidden());

    // Other keys only redraw the menu; their echo is never in sight. Keys are
    // typed apart, as a player would, so Escape stays a key of its own.
    for (std::string_view key : {"x", "9", "Space", "Enter", "Escape", "Up", "F1", "BSpace"}) {
        player.Press(key);
        std::this_thread::sleep_for(150ms);
        EXPECT_TRUE(player.ShowsExactly("the menu after " + std::string(key), menu));
        EXPECT_TRUE(player.CaretHidden()) << "after " << key;
    }
    // And the menu still takes its choices.
    player.Type("3");
    EXPECT_TRUE(player.EndsLeaving(IsGoodbyeScreen));
}

TEST(Sqx, InstructionsPageShowsUnderTheKeyPromptAndAnyKeyReturnsToTheMenu) {
    SqxPlayer player;
    ASSERT_TRUE(player.ShowsMenu());
    Screen menu = player.Capture();
    player.Type("2");
    ASSERT_TRUE(player.Shows("the instructions page", IsInstructionsPage));
    EXPECT_TRUE(player.CaretHidden());
    // A menu digit here only leaves the page: it chooses nothing.
    player.Type("3");
    ASSERT_TRUE(player.ShowsExactly("the menu again", menu));
    EXPECT_TRUE(player.CaretHidden());
    player.Type("2");
    ASSERT_TRUE(player.Shows("the instructions page again", IsInstructionsPage));
    player.Press("Escape");
    ASSERT_TRUE(player.ShowsExactly("the menu after Escape", menu));
}

class SqxQuit : public testing::TestWithParam<const char*> {};

TEST_P(SqxQuit, LeavesTheGoodbyeScreenAndTheTerminalAsFound) {
    SqxPlayer player(SqxTerminal(80, 25, GetParam()));
    ASSERT_TRUE(player.ShowsMenu());
    player.Type("3");
    EXPECT_TRUE(player.EndsLeaving(IsGoodbyeScreen));
    EXPECT_EQ(player.Terminal().ExitStatus(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, SqxQuit, testing::Values("xterm-256color", "screen"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(Sqx, CtrlCAtTheMenuEndsWithStatus255AndKeepsTheMenuInView) {
    SqxPlayer player;
    ASSERT_TRUE(player.ShowsMenu());
    Screen menu = player.Capture();
    player.Press("C-c");
    EXPECT_TRUE(player.EndsLeaving(menu));
    EXPECT_EQ(player.Terminal().ExitStatus(), 255);
}

struct SignalCase {
    const char* name;
    int signo;
    std::optional<int> status;  // unset: any failure status
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class SqxSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(SqxSignal, FromOutsideAtTheMenuEndsTheGameAndRestoresTheTerminal) {
    SqxPlayer player;
    ASSERT_TRUE(player.ShowsMenu());
    Screen menu = player.Capture();
    player.Terminal().Signal(GetParam().signo);
    EXPECT_TRUE(player.EndsLeaving(menu));
    std::optional<int> status = player.Terminal().ExitStatus();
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
    SqxPlayer player;
    ASSERT_TRUE(player.ShowsMenu());
    player.Terminal().CloseWindow();
    ASSERT_TRUE(player.Terminal().WaitForExit(ToReact));
    EXPECT_EQ(player.Terminal().ExitStatus(), 255);
}

TEST(Sqx, KeyTypedDuringTheSplashIsTheMenusFirstKey) {
    SqxPlayer player;
    ASSERT_TRUE(player.ShowsExactly("the first splash", FirstSplashScreen()));
    std::this_thread::sleep_for(2s);
    player.Type("3");
    // The key cuts nothing short: both splash screens still stand.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(player.Capture(), FirstSplashScreen());
    ASSERT_TRUE(player.ShowsExactly("the second splash", SecondSplashScreen()));
    EXPECT_TRUE(player.EndsLeaving(IsGoodbyeScreen));
    EXPECT_EQ(player.Terminal().ExitStatus(), 0);
}

TEST(Sqx, TooSmallTerminalShowsANoticeAndTheGameIsRedrawnWhenItGrows) {
    SqxPlayer player(SqxTerminal(80, 24));
    ASSERT_TRUE(player.Shows("the notice on 80 x 24", IsTooSmallNotice));
    player.Terminal().Resize(80, 25);
    ASSERT_TRUE(player.Shows("a splash screen", [](const Screen& screen) {
        if (screen == FirstSplashScreen() || screen == SecondSplashScreen()) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "not a splash screen" << screen;
    }));
    ASSERT_TRUE(player.ShowsMenu());
    Screen menu = player.Capture();

    // Shrunk at the menu, in one direction or both, even to almost nothing.
    struct Size {
        int width;
        int height;
        bool roomForNotice;
    };
    for (Size size : {Size{79, 25, true}, Size{40, 12, true}, Size{10, 3, false}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        player.Terminal().Resize(size.width, size.height);
        if (size.roomForNotice) {
            EXPECT_TRUE(player.Shows("the notice", IsTooSmallNotice));
        } else {
            std::this_thread::sleep_for(500ms);
        }
        player.Terminal().Resize(80, 25);
        EXPECT_TRUE(player.ShowsExactly("the menu redrawn", menu));
        EXPECT_TRUE(player.CaretHidden());
    }
    player.Type("3");
    EXPECT_TRUE(player.EndsLeaving(IsGoodbyeScreen));
    EXPECT_EQ(player.Terminal().ExitStatus(), 0);
}

}  // namespace
}  // namespace e2e
