// The fixed screens drawn piece by piece: the title banner, the instructions
// page, the codec screen, a typed line and a room screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "Console.h"
#include "PlayScript.h"
#include "conio.h"

namespace {

using sqxtest::Expected;
using sqxtest::KeyPrompt;
using sqxtest::SameScreen;

// Columns (1-based) of the first and last non-blank cell in `Row` within
// [From, To], or {0, 0} when there is none.
std::pair<int, int> Extent(const std::string& Row, int From = 1, int To = 80) {
    // Columns count from 1, so 0 can stand for "nothing found yet". A row that starts with "  ab"
    // and is otherwise blank gives {3, 4}.
    int First = 0;
    int Last = 0;
    for (int Column = From; Column <= To; ++Column) {
        if (Row[static_cast<std::size_t>(Column - 1)] != ' ') {
            First = First == 0 ? Column : First;
            Last = Column;
        }
    }
    return {First, Last};
}

TEST(TitleBanner, FillsRowsOneToFifteenAndLeavesTheCursorOnRowSeventeen) {
    // A copy that can be changed, because the credits are blanked out of it further down. The
    // checks on whole rows therefore come first.
    sqx::Snapshot Title = sqxtest::TitleScreen();
    EXPECT_EQ(Title.CursorX, 1);
    EXPECT_EQ(Title.CursorY, 17);
    EXPECT_EQ(Title.Row(15), std::string(79, '_'));
    EXPECT_EQ(Title.Row(10), "");
    for (int Row = 16; Row <= 25; ++Row) {
        EXPECT_EQ(Title.Row(Row), "") << "row " << Row;
    }
    for (int Row = 1; Row <= 14; ++Row) {
        EXPECT_LT(Title.Row(Row).size(), 65u) << "row " << Row << " reaches column 65";
        EXPECT_EQ(Title.Rows[static_cast<std::size_t>(Row - 1)].substr(0, 9), std::string(9, ' '))
            << "row " << Row << " is not indented by nine blanks";
    }

    // The credits stand alone at their columns; blank them out to leave only
    // the art.
    const struct {
        int Row, Column;
        std::string Text;
    } Credits[] = {{3, 55, "By"},
                   {4, 56, "Ulvin"},
                   {5, 58, "Brackle"},
                   {11, 14, "Starring"},
                   {12, 15, "Dorvan Quillby"}};
    for (const auto& Credit : Credits) {
        // A reference into Title, so the replacement below changes the screen that the band and
        // character checks read afterwards.
        std::string& Row = Title.Rows[static_cast<std::size_t>(Credit.Row - 1)];
        const auto At = static_cast<std::size_t>(Credit.Column - 1);
        EXPECT_EQ(Row.substr(At, Credit.Text.size()), Credit.Text) << "row " << Credit.Row;
        // A blank on both sides shows that the credit touches neither the art nor other text.
        EXPECT_EQ(Row[At - 1], ' ') << Credit.Text;
        EXPECT_EQ(Row[At + Credit.Text.size()], ' ') << Credit.Text;
        // The same number of blanks goes in as letters come out, so the art keeps its columns.
        // Without this step the first band would end at column 60, the end of "Ulvin", instead of
        // 48.
        Row.replace(At, Credit.Text.size(), Credit.Text.size(), ' ');
    }

    // The art, band by band: the columns it spans over the band's rows.
    const struct {
        int FirstRow, LastRow, FirstColumn, LastColumn;
    } Bands[] = {{1, 4, 10, 48}, {5, 5, 22, 23}, {6, 9, 32, 53}, {11, 14, 40, 61}};
    for (const auto& Band : Bands) {
        SCOPED_TRACE(testing::Message() << "rows " << Band.FirstRow << "-" << Band.LastRow);
        // Start values that the first row always replaces: First can only shrink and Last can only
        // grow.
        int First = 80;
        int Last = 0;
        for (int Row = Band.FirstRow; Row <= Band.LastRow; ++Row) {
            const auto [RowFirst, RowLast] = Extent(Title.Rows[static_cast<std::size_t>(Row - 1)]);
            // An empty row gives {0, 0}, which would pull First down to 0 and hide the real left
            // edge, so the test stops here.
            ASSERT_NE(RowFirst, 0) << "row " << Row << " is empty";
            First = std::min(First, RowFirst);
            Last = std::max(Last, RowLast);
        }
        EXPECT_EQ(First, Band.FirstColumn);
        EXPECT_EQ(Last, Band.LastColumn);
    }
    for (int Row = 1; Row <= 14; ++Row) {
        // With the credits gone, nothing but blanks and these drawing characters may remain, so a
        // stray letter in the art is caught.
        for (char Cell : Title.Rows[static_cast<std::size_t>(Row - 1)]) {
            EXPECT_NE(std::string(" |_/\\()`,.").find(Cell), std::string::npos)
                << "row " << Row << " holds '" << Cell << "'";
        }
    }
}

// Rows with settled wording are compared whole. The remaining rows of running text are held by
// their length and a few phrases.
TEST(InstructionsPage, ShowsTheRulesUnderThePrompt) {
    sqx::ScriptedConsole Console;
    Console.Answer("x");
    {
        sqx::ConsoleSession Session(Console);
        Instructions();
    }
    ASSERT_EQ(Console.Reads().size(), 1u);
    const sqx::Snapshot& Page = Console.Reads()[0];
    EXPECT_EQ(Page.CursorX, 1);
    EXPECT_EQ(Page.CursorY, 26);

    const struct {
        int Row;
        std::string Text;
    } Fixed[] = {
        {1, "        S N U R F L E   Q U A N D R I V E X   I N S T R U C T I O N S"},
        {2, "        " + std::string(61, '\xAF')},
        {5, "Snurfle Quandrivex."},
        {6, ""},
        {11, ""},
        {12, "HOW TO PLAY:"},
        {13, "Move Dorvan (!) though each room until he reaches the end ($).  Although"},
        {15, "must find him another way.  Use 'I' to move Dorvan up, 'J' to move"},
        {16, "Dorvan left, 'K' to move Dorvan down, and 'L' to move him right.  Press"},
        {17, "'ESC' to quit at any time."},
        {25, std::string(24, ' ') + KeyPrompt},
    };
    for (const auto& Line : Fixed) {
        EXPECT_EQ(Page.Row(Line.Row), Line.Text) << "row " << Line.Row;
    }
    // Eight blanks of indent and 61 characters of heading, the same 61 as the underline in row 2.
    EXPECT_EQ(Page.Row(1).size(), 69u);
    EXPECT_EQ(Page.Row(3).size(), 70u);
    EXPECT_EQ(Page.Row(4).size(), 73u);
    EXPECT_NE(Page.Row(3).find("Snurfle"), std::string::npos);
    // Row() drops trailing blanks, so a blank is put back between the rows to find the name even
    // when it breaks across them.
    EXPECT_NE((Page.Row(3) + " " + Page.Row(4)).find("Snurf Co."), std::string::npos);
    for (int Row = 7; Row <= 10; ++Row) {
        EXPECT_LE(Page.Row(Row).size(), 75u) << "row " << Row;
        EXPECT_GT(Page.Row(Row).size(), 0u) << "row " << Row;
    }
    // The last row of the paragraph is the short one.
    EXPECT_LT(Page.Row(10).size(), Page.Row(9).size());
    EXPECT_NE((Page.Row(7) + Page.Row(8)).find("Dorvan Quillby"), std::string::npos);
    const std::string Tail = "he cannot go though walls (X), so you";
    const std::string Row14 = Page.Row(14);
    // The subtraction below is unsigned. If the row were shorter than Tail it would wrap round to
    // a huge position and substr would throw, so the test stops first.
    ASSERT_GT(Row14.size(), Tail.size());
    EXPECT_EQ(Row14.substr(Row14.size() - Tail.size()), Tail);
    EXPECT_GE(Row14.size(), 70u);
    EXPECT_LE(Row14.size(), 79u);
    for (int Row = 18; Row <= 24; ++Row) {
        EXPECT_EQ(Page.Row(Row), "") << "row " << Row;
    }
}

// The call sign runs in three rounds of four pauses: lit, blank, lit, blank. A round lasts 300 +
// 300 + 300 + 699 = 1599 ms, and three of them make the 4797 ms checked at the end.
TEST(CodecScreen, FlashesTheCallSignThreeTimesThenDrawsTheFrame) {
    sqxtest::WatchedConsole Console;
    {
        sqx::ConsoleSession Session(Console);
        DisplayCodec();
    }
    const Expected Lit = Expected()
                             .Put(35, 10, "+----+")
                             .Put(35, 11, "|CALL|")
                             .Put(35, 12, "+----+")
                             .Put(32, 13, "PRESS SELECT");
    const std::int32_t Lengths[4] = {300, 300, 300, 699};
    ASSERT_EQ(Console.Pauses().size(), 12u);
    // Adding up the lengths makes each pause begin exactly where the one before it ended, so no
    // time may pass between them.
    std::int32_t Start = 0;
    for (std::size_t Pause = 0; Pause < 12; ++Pause) {
        SCOPED_TRACE(testing::Message() << "pause " << Pause);
        const sqxtest::Pause& Seen = Console.Pauses()[Pause];
        EXPECT_EQ(Seen.FromMs, Start);
        EXPECT_EQ(Seen.UntilMs, Start + Lengths[Pause % 4]);
        EXPECT_TRUE(SameScreen(Seen.Screen, Pause % 2 == 0 ? Lit : Expected()));
        Start += Lengths[Pause % 4];
    }
    EXPECT_EQ(Console.Now(), 4797);

    const sqx::Snapshot Frame = Console.Capture();
    EXPECT_TRUE(SameScreen(Frame, sqxtest::CodecScreen()));
    EXPECT_EQ(Frame.CursorX, 1);
    EXPECT_EQ(Frame.CursorY, 17);
    EXPECT_EQ(Frame.ViewTop, 1);
    // The codec screen plays through without asking for a key.
    EXPECT_TRUE(Console.Reads().empty());
}

// Types Text from (X, Y) and returns the screen at the key read.
sqx::Snapshot Typed(const char* Text, int X, int Y, std::int64_t* TookMs = nullptr) {
    sqx::ScriptedConsole Console;
    Console.Answer("\x1b");
    {
        sqx::ConsoleSession Session(Console);
        conio::gotoxy(X, Y);
        TypeText(Text);
    }
    // ASSERT_EQ can't be used in a function that returns a value, so a wrong count is reported
    // here and at(0) throws if there was no read at all.
    EXPECT_EQ(Console.Reads().size(), 1u);
    if (TookMs != nullptr) {
        *TookMs = Console.Reads().at(0).TimeMs;
    }
    return Console.Reads().at(0);
}

TEST(TypeText, TypesLetterByLetterThenWaitsUnderThePrompt) {
    // -1 can't be a real time, so the 0 checked below must have been written by Typed.
    std::int64_t Took = -1;
    const sqx::Snapshot Empty = Typed("", 1, 18, &Took);
    EXPECT_EQ(Took, 0);
    EXPECT_TRUE(SameScreen(Empty, Expected().Put(25, 25, KeyPrompt)));
    EXPECT_EQ(Empty.CursorX, 1);
    EXPECT_EQ(Empty.CursorY, 26);

    // A full 79-column row stays on its row; the line feed after it takes
    // the next letter to column 1 of the row below.
    const std::string Full(79, 'w');
    const std::string TwoRows = Full + "\nnext";
    const sqx::Snapshot Wide = Typed(TwoRows.c_str(), 1, 18, &Took);
    // The line feed costs a pause like any letter: 79 + 1 + 4 = 84 characters at 50 ms each take
    // 4200 ms.
    EXPECT_EQ(Took, static_cast<std::int32_t>(TwoRows.size()) * 50);
    EXPECT_TRUE(SameScreen(Wide, Expected().Put(1, 18, TwoRows).Put(25, 25, KeyPrompt)));

    // Typing starts wherever the cursor stands; the prompt goes to (25, 25)
    // wherever the text ended.
    const sqx::Snapshot Placed = Typed("ab\ncd", 7, 3, &Took);
    EXPECT_EQ(Took, 5 * 50);
    EXPECT_TRUE(
        SameScreen(Placed, Expected().Put(7, 3, "ab").Put(1, 4, "cd").Put(25, 25, KeyPrompt)));
}

TEST(TypeText, ShowsOneMoreLetterAtEachPause) {
    sqxtest::WatchedConsole Console;
    // A plain blank answers the prompt because Escape would add a pause of its own while the
    // console waits for a following byte, and the count below would no longer be three.
    Console.Answer(" ");
    {
        sqx::ConsoleSession Session(Console);
        conio::gotoxy(1, 18);
        TypeText("Hi!");
    }
    ASSERT_EQ(Console.Pauses().size(), 3u);
    const char* Shown[3] = {"H", "Hi", "Hi!"};
    for (int Letter = 0; Letter < 3; ++Letter) {
        // The pauses begin at 0, 50 and 100 ms with the new letter already on the screen, so a
        // letter is shown first and waited for afterwards. The key prompt must stay away until
        // typing is done.
        EXPECT_EQ(Console.Pauses()[static_cast<std::size_t>(Letter)].FromMs, Letter * 50);
        EXPECT_EQ(Console.Pauses()[static_cast<std::size_t>(Letter)].Screen.Row(18), Shown[Letter]);
        EXPECT_EQ(Console.Pauses()[static_cast<std::size_t>(Letter)].Screen.Row(25), "");
    }
}

TEST(RoomScreen, ShowsTheLabelsTheRoomNumberAndTheGrid) {
    for (int CurrentLevel = 1; CurrentLevel <= 10; ++CurrentLevel) {
        SCOPED_TRACE(testing::Message() << "room " << CurrentLevel);
        apmatrix<char> Level(20, 10);
        for (int Y = 0; Y < 10; ++Y) {
            for (int X = 0; X < 20; ++X) {
                Level[X][Y] = LevelPart(CurrentLevel, X, Y);
            }
        }
        sqx::ScriptedConsole Console;
        {
            sqx::ConsoleSession Session(Console);
            conio::gotoxy(5, 5);
            // Text left in the middle of the screen must be gone after DisplayMap, which shows
            // that it clears the screen before drawing.
            std::cout << "left over";
            DisplayMap(Level, CurrentLevel);
        }
        const sqx::Snapshot Room = Console.Capture();
        EXPECT_TRUE(SameScreen(Room, sqxtest::RoomScreen(CurrentLevel)));
        EXPECT_EQ(Room.Row(1), "Life     Current Level");
        EXPECT_EQ(Room.Row(2).substr(0, 6), "======");
        // The number starts at column 15 and nothing may follow it, which also covers the two
        // digits of room 10.
        EXPECT_EQ(Room.Row(2).substr(14), std::to_string(CurrentLevel));
        // The grid begins at column 30, so the gap at column 31 is the start cell (1, 0).
        EXPECT_EQ(Room.Row(8), std::string(29, ' ') + "X XXXXXXXXXXXXXXXXXX");
        EXPECT_EQ(Room.Rows[16][47], '$');
    }
}

}  // namespace
