// The small-terminal notice as the player reads it on libvterm, row for row
// and space for space: its wording names exactly what is missing, and its
// lines break after the last word that fits, also when that word ends right
// at the margin.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "EmulatedTerminal.h"
#include "FrameChecker.h"
#include "Text.h"

namespace sqx {
namespace {

struct NoticeCase {
    const char* Name;
    TerminalSize Size;
    std::vector<std::string> Rows;  // from the top; every row below is blank
};

void PrintTo(const NoticeCase& c, std::ostream* out) { *out << c.Name; }

const NoticeCase Cases[] = {
    {"OneRowShort",
     {24, 80},
     {"The game needs a terminal of at least 80 columns by 25 rows.", "This one is 80 x 24.",
      "Please make the window larger by 1 row.", "The game is paused until then. Ctrl+C quits."}},
    {"OneColumnShort",
     {25, 79},
     {"The game needs a terminal of at least 80 columns by 25 rows.", "This one is 79 x 25.",
      "Please make the window larger by 1 column.",
      "The game is paused until then. Ctrl+C quits."}},
    {"BothShortByTwo",
     {23, 78},
     {"The game needs a terminal of at least 80 columns by 25 rows.", "This one is 78 x 23.",
      "Please make the window larger by 2 rows and by 2 columns.",
      "The game is paused until then. Ctrl+C quits."}},
    // "columns" ends on column 48.
    {"WordEndsAtTheMargin",
     {10, 48},
     {"The game needs a terminal of at least 80 columns", "by 25 rows.", "This one is 48 x 10.",
      "Please make the window larger by 15 rows and by", "32 columns.",
      "The game is paused until then. Ctrl+C quits."}},
    // "terminal" and then "by" end on column 25.
    {"TwoWordsEndAtTheMargin",
     {12, 25},
     {"The game needs a terminal", "of at least 80 columns by", "25 rows.", "This one is 25 x 12.",
      "Please make the window", "larger by 13 rows and by", "55 columns.",
      "The game is paused until", "then. Ctrl+C quits."}},
};

class SmallTerminalNotice : public testing::TestWithParam<NoticeCase> {};

TEST_P(SmallTerminalNotice, ReadsExactlyRowForRow) {
    const NoticeCase& c = GetParam();
    FrameChecker checker(XtermCaps(), {ViewRows, GridColumns});
    checker.Model().Write("the game's view, hidden behind the notice");
    ASSERT_EQ(checker.Render(), "");
    checker.Resize(c.Size);
    ASSERT_EQ(checker.Render(), "") << support::Escaped(checker.LastBytes());
    for (int row = 0; row < c.Size.Lines; ++row) {
        const std::string want =
            row < static_cast<int>(c.Rows.size()) ? c.Rows[static_cast<std::size_t>(row)] : "";
        EXPECT_EQ(checker.Terminal().RowText(row), want) << "row " << row + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallTerminalNotice, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace sqx
