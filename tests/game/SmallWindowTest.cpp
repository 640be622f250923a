// The window made too small and large again while the game runs, on the
// scripted console: the notice in place of the game, word-wrapped to the
// window; the game's clock standing still behind it and going on with the
// time left; keys typed at it dropped but Ctrl+C; and the game drawn again as
// it was. The same parts of the console core do this on every back end.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "PlayScript.h"

namespace {

using sqxtest::WatchedConsole;

constexpr sqx::TerminalSize Full{25, 80};

// The window's frames from `FromMs` on the virtual clock up to `ToMs`.
std::vector<sqx::ScriptedConsole::Frame> FramesBetween(const sqx::ScriptedConsole& Console,
                                                       std::int64_t FromMs, std::int64_t ToMs) {
    std::vector<sqx::ScriptedConsole::Frame> Frames;
    for (const auto& Frame : Console.Frames()) {
        if (Frame.TimeMs >= FromMs && Frame.TimeMs < ToMs) Frames.push_back(Frame);
    }
    return Frames;
}

struct ShrinkCase {
    const char* Name;
    sqx::TerminalSize Size;
    std::vector<std::string> Notice;  // the window's rows from the top
};

void PrintTo(const ShrinkCase& Case, std::ostream* Out) { *Out << Case.Name; }

class SmallWindow : public testing::TestWithParam<ShrinkCase> {};

// Shrunk at 1 s into the first splash for 3 s: the splash screens still
// stand 5 s each in sight, so the menu comes 3 s late.
TEST_P(SmallWindow, TheNoticeStandsInForTheGameWhileTheClockStandsStill) {
    WatchedConsole Console;
    Console.Named("Snurfle Quandrivex").KeepFrames();
    Console.ResizeAt(1000, GetParam().Size).ResizeAt(4000, Full).Answer("3");
    EXPECT_EQ(sqx::RunScripted(Console, ProgramMain), 0);

    ASSERT_EQ(Console.Reads().size(), 1u);
    EXPECT_EQ(Console.Reads()[0].TimeMs, 13000);
    EXPECT_EQ(Console.Pauses().back().UntilMs, 10000) << "the second splash, on the game's clock";

    const auto Hidden = FramesBetween(Console, 1000, 4000);
    ASSERT_EQ(Hidden.size(), 1u) << "the notice is drawn once";
    ASSERT_EQ(Hidden[0].Rows.size(), static_cast<std::size_t>(GetParam().Size.Lines));
    for (std::size_t Row = 0; Row < Hidden[0].Rows.size(); ++Row) {
        const std::string Want = Row < GetParam().Notice.size() ? GetParam().Notice[Row] : "";
        EXPECT_EQ(Hidden[0].Rows[Row], Want) << "row " << Row + 1;
    }
    // Grown back, the splash is drawn again as it was.
    const auto Shown = FramesBetween(Console, 4000, 4001);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Rows[11], std::string(18, ' ') + "Snurfle Industries of America Presents");
    EXPECT_EQ(Console.Seen().Size().Columns, 80);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SmallWindow,
    testing::Values(
        ShrinkCase{"OneRowShort",
                   {24, 80},
                   {"Snurfle Quandrivex needs a terminal of at least 80 columns by 25 rows.",
                    "This one is 80 x 24.", "Please make the window larger by 1 row.",
                    "The game is paused until then. Ctrl+C quits."}},
        ShrinkCase{"OneColumnShort",
                   {25, 79},
                   {"Snurfle Quandrivex needs a terminal of at least 80 columns by 25 rows.",
                    "This one is 79 x 25.", "Please make the window larger by 1 column.",
                    "The game is paused until then. Ctrl+C quits."}},
        // Every line broken after its last whole word.
        ShrinkCase{"FortyFourByTwenty",
                   {20, 44},
                   {"Snurfle Quandrivex needs a terminal of at", "least 80 columns by 25 rows.",
                    "This one is 44 x 20.", "Please make the window larger by 5 rows and",
                    "by 36 columns.", "The game is paused until then. Ctrl+C quits."}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A key queued before the window shrank waits for the menu; one typed at the
// notice is dropped and does not wait anywhere.
TEST(SmallWindowKeys, QueuedBeforeAreKeptTypedAtTheNoticeAreDropped) {
    WatchedConsole Console;
    Console.At(500, "3").ResizeAt(1000, {20, 60}).At(2000, "1\r").ResizeAt(3000, Full);
    EXPECT_EQ(sqx::RunScripted(Console, ProgramMain), 0);
    ASSERT_EQ(Console.Reads().size(), 1u);
    EXPECT_EQ(Console.Reads()[0].TimeMs, 12000);
    EXPECT_EQ(Console.PendingKeys(), 0u);
}

TEST(SmallWindowKeys, CtrlCAtTheNoticeEndsTheGame) {
    WatchedConsole Console;
    Console.ResizeAt(1000, {20, 60}).At(2000, "x\x03");
    EXPECT_EQ(sqx::RunScripted(Console, ProgramMain), sqx::ExitStatus::Break);
    EXPECT_TRUE(Console.Reads().empty());
    EXPECT_EQ(Console.Now(), 2000);
    EXPECT_EQ(Console.GameMs(), 1000);
}

// Shrunk and grown while the briefing types: not a letter is typed unseen,
// so the prompt comes as much later as the window was small, and a resize
// that keeps it large enough costs nothing.
TEST(SmallWindowKeys, TheBriefingTypesOnlyInSight) {
    WatchedConsole Console;
    Console.At(10000, "1").ResizeAt(12000, {24, 80}).ResizeAt(14500, Full);
    Console.ResizeAt(15000, {30, 100}).ResizeAt(16000, Full);
    EXPECT_THROW(sqx::RunScripted(Console, ProgramMain), sqx::ScriptExhausted);
    ASSERT_EQ(Console.Reads().size(), 2u);
    EXPECT_EQ(Console.Reads()[1].TimeMs, 10000 + 472 * 50 + 2500);
    EXPECT_EQ(Console.Reads()[1].Row(1).substr(0, 7), "Dorvan,");
}

}  // namespace
