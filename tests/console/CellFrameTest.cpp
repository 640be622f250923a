// The cells a frame changes, applied to a screen written cell by cell (the
// Windows console without VT), against the same frame's bytes on libvterm:
// after every frame both read the same, row for row, caret and bell too. The
// small-window notice above all, which must wrap at the same words.
#include "CellFrame.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "EmulatedTerminal.h"
#include "Presenter.h"
#include "Text.h"

namespace sqx {
namespace {

constexpr TerminalSize Full{ViewRows, GridColumns};
constexpr const char* GameName = "Snurfle Quandrivex";

// One model, presented both ways: as bytes to libvterm, as cells to a CellScreen.
class BothWays {
public:
    ScreenModel& Model() { return model_; }
    const EmulatedTerminal& Terminal() const { return term_; }
    const CellScreen& Cells() const { return cells_; }

    void Resize(TerminalSize size) {
        term_.Resize(size);
        cells_.Resize(size);
        size_ = size;
        bytes_.Forget();
        cellPresenter_.Forget();
    }
    void Present() {
        term_.Feed(bytes_.Next(model_, size_).Bytes);
        if (const std::optional<CellFrame> frame = cellPresenter_.NextCells(model_, size_)) {
            cells_.Apply(*frame);
        }
    }
    // "" when both read the same, else the first difference.
    std::string Difference() const {
        for (int r = 0; r < size_.Lines; ++r) {
            if (term_.RowText(r) != cells_.Row(r)) {
                return "row " + std::to_string(r + 1) + ": the terminal reads \"" +
                       term_.RowText(r) + "\", the cells \"" + cells_.Row(r) + "\"";
            }
        }
        if (term_.Seen().CaretVisible != cells_.CaretShown()) return "the caret differs";
        if (cells_.CaretShown() && (term_.CursorRow() != cells_.CaretRow() ||
                                    term_.CursorColumn() != cells_.CaretColumn())) {
            return "the caret is elsewhere";
        }
        if (term_.Seen().Bells != cells_.Bells()) return "the bell differs";
        return {};
    }

private:
    TerminalSize size_ = Full;
    ScreenModel model_;
    Presenter bytes_{XtermCaps(), GlyphTable::Utf8(), GameName};
    Presenter cellPresenter_{XtermCaps(), GlyphTable::Utf8(), GameName};
    EmulatedTerminal term_{Full};
    CellScreen cells_{Full};
};

TEST(CellFrames, EveryFrameReadsAsOnTheTerminal) {
    struct Step {
        std::function<void(ScreenModel&)> Apply;
        TerminalSize Size = Full;
    };
    const Step steps[] = {
        {[](ScreenModel& m) { m.Write("Hello"), m.GotoXY(30, 12), m.Write("centre"); }},
        {[](ScreenModel& m) { m.GotoXY(3, 1), m.Write("y"); }},
        {[](ScreenModel& m) {
            for (int y = 1; y <= ViewRows; ++y)
                m.GotoXY(1, y), m.Write(std::string(79, static_cast<char>('a' + y)));
        }},
        {[](ScreenModel& m) { m.Clear(), m.Write("after the clear\a"); }},
        {[](ScreenModel& m) { m.GotoXY(1, 26); }},  // parked below the view: no caret
        {[](ScreenModel& m) { m.GotoXY(80, 25), m.Write("\b\xaf\xe9"); }},
        {[](ScreenModel& m) { m.GotoXY(5, 5), m.Write("unseen\a"); }, {20, 44}},
        {nullptr, {24, 80}},
        {nullptr, Full},  // drawn whole again, the bell of the notice's time rung
        {[](ScreenModel& m) { m.GotoXY(76, 1), m.Write("tail"); }, {30, 100}},
        {[](ScreenModel& m) { m.Write("\tx"); }, {30, 100}},
    };
    BothWays screens;
    TerminalSize size = Full;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        if (steps[i].Size.Lines != size.Lines || steps[i].Size.Columns != size.Columns) {
            screens.Resize(size = steps[i].Size);
        }
        if (steps[i].Apply) steps[i].Apply(screens.Model());
        screens.Present();
        ASSERT_EQ(screens.Difference(), "") << "frame " << i + 1 << "\n"
                                            << screens.Terminal().Dump();
    }
}

struct NoticeCase {
    TerminalSize Size;
    std::vector<std::string> Rows;  // from the top; none: as the terminal reads
};

void PrintTo(const NoticeCase& c, std::ostream* out) {
    *out << c.Size.Columns << " x " << c.Size.Lines;
}

class CellNotice : public testing::TestWithParam<NoticeCase> {};

TEST_P(CellNotice, ReadsAsTheTerminalsWordForWord) {
    BothWays screens;
    screens.Model().Write("the game, hidden behind the notice");
    screens.Present();
    screens.Resize(GetParam().Size);
    screens.Present();
    EXPECT_EQ(screens.Difference(), "") << screens.Terminal().Dump();
    for (std::size_t r = 0; r < GetParam().Rows.size(); ++r) {
        EXPECT_EQ(screens.Cells().Row(static_cast<int>(r)), GetParam().Rows[r]) << "row " << r + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CellNotice,
    testing::Values(
        NoticeCase{{20, 44},
                   {"Snurfle Quandrivex needs a terminal of at", "least 80 columns by 25 rows.",
                    "This one is 44 x 20.", "Please make the window larger by 5 rows and",
                    "by 36 columns.", "The game is paused until then. Ctrl+C quits.", ""}},
        NoticeCase{{20, 50},
                   {"Snurfle Quandrivex needs a terminal of at least 80", "columns by 25 rows.",
                    "This one is 50 x 20.", "Please make the window larger by 5 rows and by 30",
                    "columns.", "The game is paused until then. Ctrl+C quits.", ""}},
        NoticeCase{{24, 80}, {}}, NoticeCase{{25, 79}, {}}, NoticeCase{{12, 25}, {}},
        NoticeCase{{3, 12}, {}}, NoticeCase{{1, 60}, {}}));

}  // namespace
}  // namespace sqx
