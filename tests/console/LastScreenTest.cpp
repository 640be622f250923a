// The last screen printed at the end, shown on libvterm: on the normal screen,
// from where the cursor was, each row as the view has it without its
// trailing blanks, cut to the window, nothing after the last row with
// anything on it.
#include "LastScreen.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "EmulatedTerminal.h"

namespace sqx {
namespace {

struct LastScreenCase {
    const char* Name;
    std::function<void(ScreenModel&)> Draw;
    int Width;                      // the window's; 0 unknown (then 80 columns)
    bool LastColumnWraps;           // writing the last column moves the cursor on
    std::vector<std::string> Rows;  // what the terminal shows after, as UTF-8
};

void PrintTo(const LastScreenCase& c, std::ostream* out) { *out << c.Name; }

void At(ScreenModel& m, int x, int y, std::string_view text) {
    m.GotoXY(x, y);
    m.Write(text);
}

std::string Letters(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

class LastScreen : public testing::TestWithParam<LastScreenCase> {};

TEST_P(LastScreen, ShowsTheViewAboveThePrompt) {
    const LastScreenCase& c = GetParam();
    ScreenModel model;
    c.Draw(model);
    std::vector<char> bytes(LastScreenBytes);
    const std::size_t length = RenderLastScreen(ViewCopy(model), GlyphTable::Utf8(), c.Width,
                                                c.LastColumnWraps, bytes.data());
    // Taller than the view, so that the line feed after the last row
    // scrolls nothing away.
    EmulatedTerminal term({ViewRows + 5, c.Width > 0 ? c.Width : GridColumns});
    // The terminal's driver turns each line feed into CR LF (ONLCR), as the
    // program leaves output processing as it found it.
    std::string sent;
    for (char b : std::string_view(bytes.data(), length))
        sent += b == '\n' ? "\r\n" : std::string(1, b);
    term.Feed(sent);
    for (int r = 0; r < ViewRows + 5; ++r) {
        const std::string expected =
            r < static_cast<int>(c.Rows.size()) ? c.Rows[static_cast<std::size_t>(r)] : "";
        EXPECT_EQ(term.RowText(r), expected) << "row " << r + 1;
    }
    EXPECT_EQ(term.CursorRow(), static_cast<int>(c.Rows.size())) << "the prompt's row";
    EXPECT_EQ(term.CursorColumn(), 0);
    EXPECT_EQ(term.Seen().Moves, 0) << "something scrolled";
}

const LastScreenCase Cases[] = {
    {"BlankViewPrintsNothing", [](ScreenModel&) {}, 80, false, {}},
    {"TrailingBlanksAndBlankRowsBetween",
     [](ScreenModel& m) {
         At(m, 1, 1, "Hello   ");
         At(m, 3, 3, "World");
     },
     80,
     false,
     {"Hello", "", "  World"}},
    {"Latin1CellsAsTheirCharacters",
     [](ScreenModel& m) { At(m, 1, 2, "caf\xe9 \xaf\xaf"); },
     80,
     false,
     {"", "caf\xc3\xa9 \xc2\xaf\xc2\xaf"}},
    {"ControlCellsAsBlanks",
     [](ScreenModel& m) {
         At(m, 1, 1,
            "a\x01\x1b"
            "b");
     },
     80,
     false,
     {"a  b"}},
    {"FullRowOnAWindowOfUnknownWidth",
     [](ScreenModel& m) { At(m, 1, 1, Letters(80)); },
     0,
     false,
     {Letters(80)}},
    {"CutToANarrowWindowRowsCountedUncut",
     [](ScreenModel& m) {
         At(m, 1, 1, Letters(60));
         At(m, 41, 2, "only past the window");
     },
     40,
     false,
     {Letters(40), ""}},
    {"LastColumnLeftOutWhereItWraps",
     [](ScreenModel& m) { At(m, 1, 1, Letters(80)); },
     80,
     true,
     {Letters(79)}},
    {"EveryRowOfTheView",
     [](ScreenModel& m) {
         for (int y = 1; y <= ViewRows; ++y) At(m, 1, y, "row " + std::to_string(y));
     },
     80, false,
     [] {
         std::vector<std::string> rows;
         for (int y = 1; y <= ViewRows; ++y) rows.push_back("row " + std::to_string(y));
         return rows;
     }()},
    {"TheViewNotTheGrid",
     [](ScreenModel& m) {
         for (int i = 1; i <= 30; ++i) m.Write("line " + std::to_string(i) + "\n");
     },
     80, false,
     [] {
         // Thirty line feeds leave the cursor on row 31 at the foot of the view.
         std::vector<std::string> rows;
         for (int i = 7; i <= 30; ++i) rows.push_back("line " + std::to_string(i));
         return rows;
     }()},
};

INSTANTIATE_TEST_SUITE_P(Views, LastScreen, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Reader mode's last screen: the rows with words, each a line from its first
// letter, blank rows and the art's macrons left out.
TEST(LastLines, AreTheRowsWithAnythingOnThem) {
    const struct {
        const char* name;
        std::function<void(ScreenModel&)> draw;
        std::string lines;
    } cases[] = {
        {"blank", [](ScreenModel&) {}, ""},
        {"goodbye",
         [](ScreenModel& m) {
             At(m, 19, 12, "Thank you for playing");
             At(m, 31, 13, "www.example");
         },
         "Thank you for playing\nwww.example\n"},
        {"macrons and the last row",
         [](ScreenModel& m) {
             At(m, 3, 1, "a  \xAF\xAF b");
             At(m, 1, 25, "z");
         },
         "a     b\nz\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenModel model;
        c.draw(model);
        std::vector<char> bytes(LastScreenBytes);
        const std::size_t length = RenderLastLines(ViewCopy(model), bytes.data());
        EXPECT_EQ(std::string(bytes.data(), length), c.lines);
    }
}

}  // namespace
}  // namespace sqx
