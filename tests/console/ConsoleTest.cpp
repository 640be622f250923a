/*
 * Checks the console layer, pauses, key reading, screen and streams, against a scripted console
 * whose time is virtual, so that waits of days cost nothing. A test queues keys by arrival time or
 * as answers, runs its steps through With, and then looks at the clock, the modelled screen or the
 * snapshots kept for key reads. Now() gives the virtual time in full, while conio::clock() gives
 * the 32-bit reading that wraps; the timing tests compare both. A script with no key left throws
 * ScriptExhausted instead of hanging the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <string>

#include "Pause.h"
#include "ScriptedConsole.h"
#include "conio.h"

namespace sqx {
namespace {

// Runs fn with the scripted console current and the streams sent into it.
template <typename Fn>
void With(ScriptedConsole& console, Fn fn) {
    // The session lasts exactly as long as fn runs. It is also closed when fn throws or a fatal
    // assertion returns from it, so one test cannot leave its console current for the next.
    ConsoleSession session(console);
    fn();
}

// The clock reads signed 32-bit milliseconds, so its reading wraps from
// 2^31 - 1 to -2^31 after 24.8 days (and back to 0 after 49.7): a game left
// at the menu that long must still time its pauses and read its keys.
constexpr std::int64_t Wrap = std::int64_t{1} << 31;  // the first moment that reads negative
// The greatest reading before the wrap, equal to Wrap - 1.
constexpr std::int64_t Longest = std::numeric_limits<std::int32_t>::max();

// What the clock reads at virtual time ms: ms modulo 2^32, as signed.
std::int32_t Reading(std::int64_t ms) { return static_cast<std::int32_t>(ms); }

// A pause of Seconds begun at virtual time StartMs must end at EndMs. Both times are 64-bit and do
// not wrap, so a case can lie many wraps along.
struct DelayCase {
    float Seconds;
    std::int64_t StartMs;
    std::int64_t EndMs;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DelayCase; it puts a readable case in failure messages.
void PrintTo(const DelayCase& c, std::ostream* out) {
    *out << c.Seconds << " s from " << c.StartMs << " ms";
}

class DelayLasts : public testing::TestWithParam<DelayCase> {};

// The first check shows that the clock starts at the wrapped reading. A pause from Wrap - 10 of 50
// ms then ends at Wrap + 40, which the clock reads as -2^31 + 40.
TEST_P(DelayLasts, FirstReadingAtOrPastTheTruncatedEnd) {
    ScriptedConsole console(GetParam().StartMs);
    With(console, [&] {
        ASSERT_EQ(conio::clock(), Reading(GetParam().StartMs));
        Delay(GetParam().Seconds);
        EXPECT_EQ(console.Now(), GetParam().EndMs);
        EXPECT_EQ(conio::clock(), Reading(GetParam().EndMs));
    });
}

// The length in milliseconds is truncated, not rounded: 0.7f is slightly below 0.7, so it gives
// 699, while 0.3f and 0.05f are slightly above theirs and give 300 and 50.
INSTANTIATE_TEST_SUITE_P(Pauses, DelayLasts,
                         testing::Values(DelayCase{5.0f, 0, 5000}, DelayCase{0.7f, 0, 699},
                                         DelayCase{0.3f, 0, 300}, DelayCase{0.05f, 0, 50},
                                         DelayCase{0.7f, 1234, 1933}, DelayCase{0.0f, 7, 7}));

// Around Wrap the reading jumps from positive to negative, and around 2 * Wrap it passes from -1
// to 0. The case at Wrap - 50 ends exactly on the first negative reading. The 40 * Wrap case,
// twenty full turns along, goes from -3 to 47.
INSTANTIATE_TEST_SUITE_P(AcrossTheWrap, DelayLasts,
                         testing::Values(DelayCase{0.05f, Wrap - 10, Wrap + 40},
                                         DelayCase{0.05f, Wrap - 50, Wrap},
                                         DelayCase{0.7f, Wrap - 1, Wrap + 698},
                                         DelayCase{5.0f, Wrap, Wrap + 5000},
                                         DelayCase{0.05f, 2 * Wrap - 10, 2 * Wrap + 40},
                                         DelayCase{0.3f, 2 * Wrap + 100, 2 * Wrap + 400},
                                         DelayCase{0.05f, 40 * Wrap - 3, 40 * Wrap + 47}));

// A length the clock cannot time is cut to what it can: nothing for a
// negative one or no number, 2^31 - 1 ms (24.8 days) for a longer one.
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, DelayLasts,
    testing::Values(DelayCase{-1.0f, 500, 500}, DelayCase{std::nanf(""), 500, 500},
                    DelayCase{3e6f, 500, 500 + Longest},
                    DelayCase{1e30f, Wrap - 5, Wrap - 5 + Longest},
                    DelayCase{std::numeric_limits<float>::infinity(), 0, Longest}));

// Both keys arrive inside the 1000 ms pause, which must neither be cut short by them nor lose
// them.
TEST(Delay, KeysPressedDuringAPauseStayQueuedInOrder) {
    ScriptedConsole console;
    console.At(100, "a").At(200, "b");
    With(console, [&] {
        Delay(1.0f);
        EXPECT_EQ(conio::clock(), 1000);
        EXPECT_EQ(conio::getch(), 'a');
        EXPECT_EQ(conio::getch(), 'b');
        EXPECT_EQ(conio::clock(), 1000) << "the keys were already there";
    });
}

TEST(TextClear, BlanksColumns1To79OfTheBandOnly) {
    ScriptedConsole console;
    With(console, [&] {
        for (int row = 1; row <= 25; ++row) {
            conio::gotoxy(1, row);
            // Row 25 gets only 79 characters, because one more in column 80 would wrap past the
            // bottom of the view.
            std::cout << std::string(row == 25 ? 79 : 80, '#');
        }
        conio::gotoxy(80, 25);
        TextClear();
        const ScreenModel& screen = console.Screen();
        for (int row = 1; row <= 25; ++row) {
            for (int col = 1; col <= 80; ++col) {
                const bool band = row >= 18 && col <= 79;
                // Outside the band the '#' must survive, column 80 of rows 18-24 included. Cell
                // (80, 25) is blank because the fill left it out.
                const unsigned char expected = band ? ' ' : (row == 25 && col == 80 ? ' ' : '#');
                ASSERT_EQ(screen.Cell(col, row), expected) << col << "," << row;
            }
        }
        // The last blank goes to (79, 25), which moves the cursor on to column 80 without
        // wrapping; the view has therefore not scrolled.
        EXPECT_EQ(screen.CursorX(), 80);
        EXPECT_EQ(screen.CursorY(), 25);
        EXPECT_EQ(screen.ViewTop(), 1);
    });
}

TEST(Keys, QueueKeepsSixtyFourAndDropsTheRest) {
    ScriptedConsole console;
    std::string flood;
    for (int i = 0; i < 1000; ++i) flood += static_cast<char>('a' + i % 26);
    console.At(0, flood);
    With(console, [&] {
        // Lets the whole flood arrive before the first read, so that reading cannot make room in
        // the queue.
        Delay(0.1f);
        EXPECT_EQ(console.PendingKeys(), KeyQueueLimit);
        for (std::size_t i = 0; i < KeyQueueLimit; ++i) {
            ASSERT_EQ(conio::getch(), 'a' + static_cast<int>(i % 26));
        }
        // The first 64 keys came out in order, the last being 'l' (63 % 26 = 11). Running out here
        // shows that the other 936 were dropped, not held back.
        EXPECT_THROW(conio::getch(), ScriptExhausted);
    });
}

// Both reads happen with the cursor at (5, 3): the cell stays blank after getch, and getche writes
// its key there and moves on to column 6.
TEST(Keys, GetcheEchoesAtTheCursorGetchDoesNot) {
    ScriptedConsole console;
    console.Answers({"x", "y"});
    With(console, [&] {
        conio::gotoxy(5, 3);
        EXPECT_EQ(conio::getch(), 'x');
        EXPECT_EQ(console.Screen().Cell(5, 3), ' ');
        EXPECT_EQ(conio::getche(), 'y');
        EXPECT_EQ(console.Screen().Cell(5, 3), 'y');
        EXPECT_EQ(console.Screen().CursorX(), 6);
    });
}

// A lone Escape arrives once the quiet after it has passed, whatever the
// clock reads: from a fresh console, and just before the clock's wraps.
struct LoneEscapeCase {
    std::int64_t StartMs;  // the console's clock at the start
    std::int64_t AtMs;     // when the Escape arrives
};

void PrintTo(const LoneEscapeCase& c, std::ostream* out) {
    *out << "at " << c.AtMs << " ms from " << c.StartMs << " ms";
}

class LoneEscape : public testing::TestWithParam<LoneEscapeCase> {};

TEST_P(LoneEscape, ArrivesAfterTheQuiet) {
    const LoneEscapeCase& c = GetParam();
    ScriptedConsole console(c.StartMs);
    // An Escape byte may also begin an arrow key's sequence, so it counts as a key only after
    // EscapeWaitMs without another byte. The read must return exactly then, neither at once nor
    // later.
    console.At(c.AtMs, "\x1b");
    With(console, [&] {
        EXPECT_EQ(conio::getch(), 27);
        EXPECT_EQ(console.Now(), c.AtMs + KeyDecoder::EscapeWaitMs);
        EXPECT_EQ(conio::clock(), Reading(c.AtMs + KeyDecoder::EscapeWaitMs));
    });
}

// The middle three cases put the Escape 10, 25 and 1 ms before the reading turns negative, and the
// last 10 ms before it returns to 0.
INSTANTIATE_TEST_SUITE_P(Clocks, LoneEscape,
                         testing::Values(LoneEscapeCase{0, 500},
                                         LoneEscapeCase{Wrap - 110, Wrap - 10},
                                         LoneEscapeCase{Wrap - 125, Wrap - 25},
                                         LoneEscapeCase{Wrap - 101, Wrap - 1},
                                         LoneEscapeCase{2 * Wrap - 110, 2 * Wrap - 10}));

TEST(Keys, KeysAndSequencesAcrossTheWrapReadAsAnywhere) {
    ScriptedConsole console(Wrap - 100);
    // An arrow key split over the wrap, then a split Home key, then a key.
    console.At(Wrap - 3, "\x1b[").At(Wrap + 2, "A").At(Wrap + 500, "\x1b").At(Wrap + 505, "[H");
    // The only key the game may see. If the jump in the reading made the wait look over, the first
    // half of the split arrow would come out as an Escape, 27, before it.
    console.At(Wrap + 1000, "j");
    With(console, [&] {
        EXPECT_EQ(conio::getch(), 'j');
        EXPECT_EQ(console.Now(), Wrap + 1000);
        EXPECT_EQ(conio::clock(), Reading(Wrap + 1000));
    });
}

TEST(Keys, ArrowKeysNeverReachTheGame) {
    ScriptedConsole console;
    // Terminals send arrows in two forms, ESC [ and ESC O, depending on their cursor-key mode;
    // both must be swallowed whole, leaving no stray letter.
    console.At(0, "\x1b[A").At(10, "\x1bOB").At(20, "k");
    With(console, [&] { EXPECT_EQ(conio::getch(), 'k'); });
}

// Has no way to return, so a run of it can end only from inside a key read.
int ReadForever() {
    Delay(1.0f);
    for (;;) conio::getch();
}

TEST(Keys, CtrlCDuringAPauseEndsTheProgramAtTheNextKeyRead) {
    ScriptedConsole console;
    console.At(100, "\x03").At(200, "k");
    EXPECT_EQ(RunScripted(console, ReadForever), 255);
    // One read only: Ctrl+C came before the 'k', and the program ended without asking for another
    // key.
    ASSERT_EQ(console.Reads().size(), 1u);
    EXPECT_EQ(console.Reads()[0].TimeMs, 1000) << "the pause ran to its end first";
}

TEST(Scripted, SnapshotsEveryKeyReadAndReportsTheLastScreenWhenKeysRunOut) {
    ScriptedConsole console;
    console.Answer("1");
    With(console, [&] {
        conio::gotoxy(3, 2);
        std::cout << "hello";
        // Row 26 lies below the 25-row view. Moving there must not scroll, so the snapshot has
        // CursorY 26 with ViewTop still 1.
        conio::gotoxy(1, 26);
        conio::getch();
        try {
            conio::getch();
            FAIL() << "expected the script to run out";
        } catch (const ScriptExhausted& e) {
            EXPECT_NE(std::string(e.what()).find("  hello"), std::string::npos) << e.what();
        }
    });
    // The read that found no key left is recorded as well, hence two snapshots for one answer.
    ASSERT_EQ(console.Reads().size(), 2u);
    const Snapshot& first = console.Reads()[0];
    EXPECT_EQ(first.Row(2), "  hello");
    EXPECT_EQ(first.CursorX, 1);
    EXPECT_EQ(first.CursorY, 26);
    EXPECT_EQ(first.ViewTop, 1);
}

TEST(Streams, CoutAndCerrWriteIntoTheScreenWhileTheSessionLasts) {
    ScriptedConsole console;
    With(console, [&] {
        conio::gotoxy(10, 4);
        std::cout << "n=" << 42L;
        std::cerr << "!" << std::endl;
        // Columns 10-14, as substr counts from 0. The text of both streams must appear in the
        // order written.
        EXPECT_EQ(console.Screen().ViewRow(4).substr(9, 5), "n=42!");
        EXPECT_EQ(console.Screen().CursorY(), 5);
    });
    EXPECT_EQ(CurrentConsole(), nullptr);
}

}  // namespace
}  // namespace sqx
