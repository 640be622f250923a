/*
 * Drives a ScreenModel through short runs of cursor moves and writes, then checks where the
 * cursor, the view and the cells end up. The grid is 80 columns by 400 rows, counted from 1, and
 * the view shows 25 of those rows. A table of cases covers cursor and view, and separate tests
 * cover cell contents, clearing, view rows and scrolling the whole grid. GotoXY by itself leaves
 * the view where it is; the write that follows moves it, so the order of calls in a case matters.
 */
#include "ScreenModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace sqx {
namespace {

// Cursor column and row, then the grid row shown at the top of the view. The bottom row shown is
// ViewTop + 24, so a cursor on row 26 needs a ViewTop of at least 2 to be seen.
struct Expect {
    int X, Y, ViewTop;
};

struct ModelCase {
    const char* Name;
    std::function<void(ScreenModel&)> Steps;
    Expect After;
};

// Each case starts on a cleared screen.
const ModelCase ModelCases[] = {
    {"WriteMovesRight", [](ScreenModel& m) { m.Write("abc"); }, {4, 1, 1}},
    {"WrapAfterColumn80", [](ScreenModel& m) { m.GotoXY(79, 3), m.Write("xyz"); }, {2, 4, 1}},
    {"LineFeedGoesToColumn1", [](ScreenModel& m) { m.GotoXY(40, 3), m.Write("\n"); }, {1, 4, 1}},
    {"CarriageReturn", [](ScreenModel& m) { m.GotoXY(40, 3), m.Write("\r"); }, {1, 3, 1}},
    {"BackspaceStopsAtColumn1",
     [](ScreenModel& m) { m.GotoXY(2, 3), m.Write("\b\b\b"); },
     {1, 3, 1}},
    {"TabToNextStop", [](ScreenModel& m) { m.GotoXY(3, 1), m.Write("\t"); }, {9, 1, 1}},
    {"TabFromAStop", [](ScreenModel& m) { m.GotoXY(9, 1), m.Write("\t"); }, {17, 1, 1}},
    {"TabAtRowEndWraps", [](ScreenModel& m) { m.GotoXY(75, 1), m.Write("\t"); }, {1, 2, 1}},
    {"GotoClampsLow", [](ScreenModel& m) { m.GotoXY(-5, 0); }, {1, 1, 1}},
    {"GotoClampsHigh", [](ScreenModel& m) { m.GotoXY(81, 401); }, {80, 400, 1}},
    {"ParkedBelowViewStaysHidden",
     [](ScreenModel& m) { m.GotoXY(1, 26), m.Write("1"); },
     {2, 26, 1}},
    {"ParkedAt25_80StaysHidden",
     [](ScreenModel& m) { m.GotoXY(25, 80), m.FollowCursor(); },
     {25, 80, 1}},
    {"LineFeedOnRow25Scrolls", [](ScreenModel& m) { m.GotoXY(1, 25), m.Write("\n"); }, {1, 26, 2}},
    {"WrapOnRow25Scrolls", [](ScreenModel& m) { m.GotoXY(80, 25), m.Write("x"); }, {1, 26, 2}},
    {"WriteAtColumn79OfRow25DoesNotScroll",
     [](ScreenModel& m) { m.GotoXY(79, 25), m.Write(" "); },
     {80, 25, 1}},
    {"ViewFollowsOnlyAsFarAsLinesReached",
     [](ScreenModel& m) {
         // The line feed ends on row 31, so the view top becomes 31 - 24 = 7.
         m.GotoXY(1, 30), m.Write("\n");  // reached row 31 by a line feed
         // Row 60 was reached by GotoXY and not by a line feed or a wrap, so it doesn't extend how
         // far the view may go: the top stays at 7 and the cursor is out of sight.
         m.GotoXY(1, 60), m.Write("x");   // placed far below
     },
     {2, 60, 7}},
    {"ViewMovesUpToShowCursor",
     [](ScreenModel& m) {
         // Ends on row 41 with the view top at 17, which puts row 3 above the view.
         m.GotoXY(1, 40), m.Write("\n");
         // Moving up goes just far enough to make the cursor's row the top one.
         m.GotoXY(1, 3), m.Write("x");
     },
     {2, 3, 3}},
    {"TabThatWrapsMovesTheViewLikeOneWrite",
     [](ScreenModel& m) {
         m.GotoXY(1, 400), m.Write("\n");  // every row reachable: the view may go anywhere
         // The next stop after column 73 would be 81, past the edge, so the tab ends at column 1
         // of row 182. Coming from a view far below, a top of 182 and not 181 shows that the view
         // is adjusted once, after the whole tab.
         m.GotoXY(73, 181), m.Write("\t");
     },
     {1, 182, 182}},
    {"LineFeedOnLastGridRowScrollsGrid",
     [](ScreenModel& m) { m.GotoXY(5, 400), m.Write("\n\n"); },
     {1, 400, 376}},
};

class ModelRules : public testing::TestWithParam<ModelCase> {};

TEST_P(ModelRules, CursorAndView) {
    ScreenModel model;
    GetParam().Steps(model);
    EXPECT_EQ(model.CursorX(), GetParam().After.X);
    EXPECT_EQ(model.CursorY(), GetParam().After.Y);
    EXPECT_EQ(model.ViewTop(), GetParam().After.ViewTop);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelRules, testing::ValuesIn(ModelCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ScreenModel, CellsHoldWhatWasWritten) {
    ScreenModel m;
    m.GotoXY(79, 3);
    m.Write("xyz\xAF");
    EXPECT_EQ(m.Cell(79, 3), 'x');
    EXPECT_EQ(m.Cell(80, 3), 'y');
    EXPECT_EQ(m.Cell(1, 4), 'z');
    // Compares as 175, so Cell must give the byte as unsigned; a negative char would not match.
    EXPECT_EQ(m.Cell(2, 4), 0xAF);
    m.GotoXY(3, 4);
    m.Write("\b");
    EXPECT_EQ(m.Cell(2, 4), ' ') << "backspace blanks the cell it steps onto";
    // The cursor still stands on (2, 4), so a bell byte stored as text would show up in that cell.
    m.Write("\a\a");
    EXPECT_EQ(m.Beeps(), 2);
    EXPECT_EQ(m.Cell(2, 4), ' ') << "a beep writes nothing";
}

TEST(ScreenModel, ClearBlanksEverythingAndResetsView) {
    ScreenModel m;
    m.GotoXY(1, 25);
    // The line feed on row 25 scrolls the view, so that Clear has a moved view to reset.
    m.Write("row25\nrow26");
    ASSERT_EQ(m.ViewTop(), 2);
    m.Clear();
    EXPECT_EQ(m.ViewTop(), 1);
    EXPECT_EQ(m.CursorX(), 1);
    EXPECT_EQ(m.CursorY(), 1);
    // Blank rows come out as empty text with a line feed between neighbours: 25 rows, 24 line
    // feeds.
    EXPECT_EQ(m.ViewText(), std::string(24, '\n'));
    // The lowest row reached is forgotten too: a cursor placed low stays hidden.
    m.GotoXY(1, 26);
    // Had Clear kept row 26 as reached, this write would pull the view top to 2.
    m.Write("x");
    EXPECT_EQ(m.ViewTop(), 1);
}

TEST(ScreenModel, ViewRowsFollowTheView) {
    ScreenModel m;
    m.GotoXY(1, 25);
    m.Write("last\nbelow");
    // View rows count from 1. With the top at 2, view row 24 is grid row 25 and view row 25 is
    // grid row 26.
    EXPECT_EQ(m.ViewRow(24).substr(0, 4), "last");
    EXPECT_EQ(m.ViewRow(25).substr(0, 5), "below");
    EXPECT_TRUE(m.CursorInView());
    m.GotoXY(1, 27);
    EXPECT_FALSE(m.CursorInView());
}

// The grid has no row 401: a line feed or a wrap on row 400 moves every row up
// one and brings in a blank row 400, whatever row 400 held before.
TEST(ScreenModel, ScrollingTheGridBringsInABlankLastRow) {
    // Filling the last column of row 400 already wraps and scrolls; the "x" then lands on the new
    // blank row.
    const std::string fullRow(GridColumns, '#');
    const struct {
        const char* Name;
        std::string LastRow;  // written from (1, 400)
        std::string Moved;    // what row 399 then holds
    } ways[] = {
        {"a line feed", "last row\n", "last row"},
        {"a wrap", fullRow + "x", fullRow},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Name);
        ScreenModel m;
        m.GotoXY(1, 399);
        m.Write("second last");
        m.GotoXY(1, 400);
        m.Write(way.LastRow);
        ASSERT_EQ(m.CursorY(), 400);
        EXPECT_EQ(m.ViewTop(), 376);
        // View row 23 is grid row 376 + 22 = 398, one above where the text was written.
        EXPECT_EQ(m.ViewRow(23).substr(0, 11), "second last");
        EXPECT_EQ(m.ViewRow(24).substr(0, way.Moved.size()), way.Moved);
        const std::string brought = way.LastRow.back() == 'x' ? "x" : "";
        // Compares the full width, so leftovers of the old row 400 would be noticed in any column.
        EXPECT_EQ(m.ViewRow(25), brought + std::string(GridColumns - brought.size(), ' '));
    }
}

}  // namespace
}  // namespace sqx
