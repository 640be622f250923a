// The run around the game: splash screens, the menu and its keys, the
// instructions page and the goodbye screen.
#include <gtest/gtest.h>

#include "PlayScript.h"
#include "Settings.h"

namespace {

using sqxtest::Expected;
using sqxtest::SameScreen;
using sqxtest::WatchedConsole;

Expected MenuScreen() {
    Expected Menu;
    const sqx::Snapshot Title = sqxtest::TitleScreen();
    for (int Row = 1; Row <= 16; ++Row) {
        Menu.Rows[static_cast<std::size_t>(Row - 1)] =
            Title.Rows[static_cast<std::size_t>(Row - 1)];
    }
    return Menu.Put(35, 17, "1. New Game").Put(35, 18, "2. Instructions").Put(35, 19, "3. Quit");
}

Expected GoodbyeScreen() {
    return Expected()
        .Put(19, 12, "Thank you for playing Snurfle Quandrivex")
        .Put(31, 13, PublisherWebAddress);
}

TEST(Program, TwoSplashScreensThenTheMenuThenGoodbye) {
    WatchedConsole Console;
    Console.Answer("3");
    EXPECT_EQ(sqx::RunScripted(Console, ProgramMain), 0);

    // The only pauses are the two splash screens, 5000 ms each.
    ASSERT_EQ(Console.Pauses().size(), 2u);
    EXPECT_EQ(Console.Pauses()[0].FromMs, 0);
    EXPECT_EQ(Console.Pauses()[0].UntilMs, 5000);
    EXPECT_TRUE(SameScreen(Console.Pauses()[0].Screen,
                           Expected().Put(19, 12, "Snurfle Industries of America Presents")));
    EXPECT_EQ(Console.Pauses()[1].FromMs, 5000);
    EXPECT_EQ(Console.Pauses()[1].UntilMs, 10000);
    EXPECT_TRUE(
        SameScreen(Console.Pauses()[1].Screen, Expected().Put(28, 12, "An Ulvin Brackle Game")));

    ASSERT_EQ(Console.Reads().size(), 1u);
    const sqx::Snapshot& Menu = Console.Reads()[0];
    EXPECT_EQ(Menu.TimeMs, 10000);
    EXPECT_TRUE(SameScreen(Menu, MenuScreen()));
    EXPECT_EQ(Menu.CursorX, 1);
    EXPECT_EQ(Menu.CursorY, 26);
    EXPECT_EQ(Menu.ViewTop, 1);

    // The goodbye screen stays as the program's last picture.
    EXPECT_TRUE(SameScreen(Console.Capture(), GoodbyeScreen()));
    EXPECT_EQ(Console.Now(), 10000);
}

TEST(Program, AKeyTypedDuringASplashIsTheMenusFirstKey) {
    for (std::int32_t AtMs : {1000, 7500, 9999}) {
        SCOPED_TRACE(AtMs);
        WatchedConsole Quit;
        Quit.At(AtMs, "3");
        EXPECT_EQ(sqx::RunScripted(Quit, ProgramMain), 0);
        ASSERT_EQ(Quit.Reads().size(), 1u);
        EXPECT_EQ(Quit.Reads()[0].TimeMs, 10000);
        EXPECT_TRUE(SameScreen(Quit.Reads()[0], MenuScreen()));
        EXPECT_TRUE(SameScreen(Quit.Capture(), GoodbyeScreen()));
    }

    // A "1" during the second splash starts a game as soon as the menu is up:
    // the next key read is the briefing's prompt.
    sqx::ScriptedConsole Play;
    Play.At(6000, "1");
    EXPECT_THROW(sqx::RunScripted(Play, ProgramMain), sqx::ScriptExhausted);
    ASSERT_EQ(Play.Reads().size(), 2u);
    EXPECT_TRUE(SameScreen(Play.Reads()[0], MenuScreen()));
    EXPECT_EQ(Play.Reads()[1].TimeMs, 10000 + 472 * 50);
    EXPECT_EQ(Play.Reads()[1].Row(1).substr(0, 7), "Dorvan,");
}

TEST(Program, KeysOtherThanTheThreeChoicesRedrawTheMenu) {
    // Escape is decoded after 25 ms of quiet.
    const struct {
        const char* Key;
        std::int32_t Ms;
    } Cases[] = {{"a", 0}, {"A", 0},  {"0", 0}, {"4", 0},    {"9", 0},
                 {" ", 0}, {"\r", 0}, {"q", 0}, {"\x1b", 25}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(testing::Message() << "key " << static_cast<int>(Case.Key[0]));
        sqx::ScriptedConsole Console;
        Console.Answers({Case.Key, "3"});
        EXPECT_EQ(sqx::RunScripted(Console, ProgramMain), 0);
        ASSERT_EQ(Console.Reads().size(), 2u);
        // The menu again, whole, with no trace of the echoed key.
        EXPECT_TRUE(SameScreen(Console.Reads()[1], MenuScreen()));
        EXPECT_EQ(Console.Reads()[1].TimeMs, 10000 + Case.Ms);
        EXPECT_TRUE(SameScreen(Console.Capture(), GoodbyeScreen()));
    }
}

TEST(Program, InstructionsPageReturnsToTheMenuAndItsKeySelectsNothing) {
    for (const char* Key : {"1", "2", "3", " ", "\x1b"}) {
        SCOPED_TRACE(testing::Message() << "key " << static_cast<int>(Key[0]));
        sqx::ScriptedConsole Console;
        Console.Answers({"2", Key, "3"});
        EXPECT_EQ(sqx::RunScripted(Console, ProgramMain), 0);
        ASSERT_EQ(Console.Reads().size(), 3u);
        EXPECT_EQ(Console.Reads()[1].Row(1).substr(0, 16), "        S N U R ");
        EXPECT_TRUE(SameScreen(Console.Reads()[2], MenuScreen()));
        EXPECT_TRUE(SameScreen(Console.Capture(), GoodbyeScreen()));
    }
}

}  // namespace
