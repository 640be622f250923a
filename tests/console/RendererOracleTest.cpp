// The renderer's frames shown on libvterm, an emulator nobody here wrote: after
// every frame its screen must be the model's view, cell for cell, with the
// caret where the model's cursor is (or hidden), whatever the terminal can do.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "FrameChecker.h"
#include "Text.h"

namespace sqx {
namespace {

constexpr TerminalSize Full{ViewRows, GridColumns};

struct Step {
    std::function<void(ScreenModel&)> Apply;
    TerminalSize Size = Full;
};

struct OracleCase {
    const char* Name;
    std::vector<Step> Steps;  // one frame each
};

struct CapsSet {
    const char* Name;
    TerminalCaps Caps;
};

void PrintTo(const OracleCase& c, std::ostream* out) { *out << c.Name; }
void PrintTo(const CapsSet& c, std::ostream* out) { *out << c.Name; }

void At(ScreenModel& m, int x, int y, std::string_view text) {
    m.GotoXY(x, y);
    m.Write(text);
}

// Rows 1-24 full and row 25 all but its last cell, so that nothing wraps past the view.
void Fill(ScreenModel& m, char first) {
    for (int y = 1; y <= ViewRows; ++y) {
        std::string row;
        for (int x = 0; x < (y < ViewRows ? GridColumns : GridColumns - 1); ++x) {
            row += static_cast<char>(first + (x + y) % 26);
        }
        At(m, 1, y, row);
    }
}

void WriteLines(ScreenModel& m, int from, int count) {
    for (int i = from; i < from + count; ++i) m.Write("line " + std::to_string(i) + "\n");
}

const OracleCase Cases[] = {
    {"FirstFrame", {{[](ScreenModel& m) { At(m, 1, 1, "Hello"), At(m, 30, 12, "centre"); }}}},
    {"SmallDiffs",
     {
         {[](ScreenModel& m) { At(m, 1, 3, "+---------+"), At(m, 1, 4, "|  room   |"); }},
         {[](ScreenModel& m) { At(m, 40, 10, "@"); }},
         {[](ScreenModel& m) { At(m, 3, 3, "x"), At(m, 8, 3, "y"); }},   // a short hop
         {[](ScreenModel& m) { At(m, 5, 7, "a"), At(m, 60, 7, "b"); }},  // a long one
         {[](ScreenModel& m) { At(m, 41, 10, "\b"); }},
         {[](ScreenModel& m) { At(m, 80, 4, "!"); }},  // the right margin, then row 5
     }},
    {"LargeDiffs",
     {
         {[](ScreenModel& m) { Fill(m, 'a'); }},
         {[](ScreenModel& m) {
             for (int y = 1; y <= ViewRows; y += 2) At(m, 1, y, std::string(79, '#'));
         }},
         {[](ScreenModel& m) { Fill(m, 'A'); }},
     }},
    {"Clear",
     {
         {[](ScreenModel& m) { Fill(m, 'a'); }},
         {[](ScreenModel& m) { m.Clear(), m.Write("after the clear"); }},
         {[](ScreenModel& m) { m.Clear(); }},
         {[](ScreenModel& m) { Fill(m, 'k'), m.Clear(), At(m, 70, 25, "corner"); }},
         {[](ScreenModel& m) { Fill(m, 'q'), m.GotoXY(3, 1); }},
         {[](ScreenModel& m) { m.Clear(), At(m, 6, 1, "near the old caret"); }},
     }},
    {"ViewFollowsTheCursorDown",
     {
         {[](ScreenModel& m) { WriteLines(m, 1, 20); }},
         {[](ScreenModel& m) { WriteLines(m, 21, 10); }},
         {[](ScreenModel& m) { WriteLines(m, 31, 1); }},
         {[](ScreenModel& m) { WriteLines(m, 32, 30); }},
         {[](ScreenModel& m) { At(m, 1, 1, "top"); }},  // and back up
         {[](ScreenModel& m) { At(m, 1, 62, "bottom"); }},
     }},
    {"LastCell",
     {
         {[](ScreenModel& m) { At(m, 1, 1, "first"), At(m, 80, 25, "Z"); }},  // wraps: view down
         {[](ScreenModel& m) { At(m, 1, 1, "F"); }},    // view back up: (80, 25) in sight
         {[](ScreenModel& m) { At(m, 79, 25, "Y"); }},  // the caret on the last cell
         {[](ScreenModel& m) { m.GotoXY(80, 25), m.Write("\b"); }},
         {[](ScreenModel& m) { Fill(m, 'a'), At(m, 80, 25, "Z"), At(m, 1, 1, "x"); }},
     }},
    {"Tabs",
     {
         {[](ScreenModel& m) { m.Write("a\tb\tc\td"); }},
         {[](ScreenModel& m) { At(m, 75, 3, "\tX"); }},  // wraps onto row 4
         {[](ScreenModel& m) { At(m, 1, 3, "\t\t\t\t\t\t\t\t\t"); }},
         {[](ScreenModel& m) { At(m, 73, 25, "\t"); }},  // wraps below the view
     }},
    {"Caret",
     {
         {[](ScreenModel& m) { m.Write("text"); }},
         {[](ScreenModel& m) { m.GotoXY(1, 26); }},  // parked below the view: hidden
         {[](ScreenModel& m) { m.Write("1"); }},     // written out of sight
         {[](ScreenModel& m) { m.GotoXY(10, 10); }},
         {[](ScreenModel& m) { m.GotoXY(13, 10); }},
         {[](ScreenModel& m) { m.GotoXY(80, 1); }},
         {[](ScreenModel& m) { m.GotoXY(25, 80); }},
         {[](ScreenModel& m) { m.GotoXY(1, 1); }},
     }},
    {"SmallTerminal",
     {
         {[](ScreenModel& m) { Fill(m, 'a'); }},
         {nullptr, {20, 60}},
         {[](ScreenModel& m) { At(m, 5, 5, "unseen"); }, {20, 60}},
         {nullptr, {5, 30}},
         {nullptr, {3, 12}},   // cut short
         {nullptr, {1, 60}},   // the first line ends in the bottom-right cell
         {nullptr, {24, 80}},  // one row short
         {nullptr, {25, 79}},  // one column short
         {nullptr, Full},      // drawn whole again
         {[](ScreenModel& m) { At(m, 40, 12, "back"); }},
     }},
    {"LargerTerminal",
     {
         {[](ScreenModel& m) { Fill(m, 'a'); }, {30, 100}},
         {[](ScreenModel& m) { At(m, 80, 24, "Z"), m.GotoXY(1, 40); }, {30, 100}},
         {[](ScreenModel& m) { m.Clear(), At(m, 76, 1, "tail"); }, {30, 100}},
         {nullptr, Full},
     }},
    {"Latin1",
     {
         {[](ScreenModel& m) { m.Write("\xaf\xaf caf\xe9 \xa0\xff\xa1\xad\xbf\xd7"); }},
         {[](ScreenModel& m) { At(m, 1, 2, "\x1b[2J\x7f\x85\x01\x9f"); }},  // no characters
         {[](ScreenModel& m) { At(m, 1, 2, "\xaf    "); }},
     }},
    {"Bell",
     {
         {[](ScreenModel& m) { m.Write("\a"); }},
         {[](ScreenModel& m) { m.Write("\a\a\a"); }},
         {nullptr},
         {[](ScreenModel& m) { m.Write("x\a"); }, {20, 60}},  // not rung at the notice...
         {nullptr},                                           // ...but once back
     }},
    // Frames with no beep since the last one stay quiet, before and after a
    // notice too.
    {"BellOnlyForNewBeeps",
     {
         {[](ScreenModel& m) { m.Write("\a"); }},
         {[](ScreenModel& m) { m.Write("quiet"); }},
         {[](ScreenModel& m) { At(m, 1, 3, "still quiet"); }},
         {[](ScreenModel& m) { m.Write("\a"); }},
         {nullptr, {20, 60}},
         {nullptr},
         {[](ScreenModel& m) { m.Write(" quiet again"); }},
     }},
};

TerminalCaps Without(void (*change)(TerminalCaps&)) {
    TerminalCaps caps = XtermCaps();
    change(caps);
    return caps;
}

const CapsSet CapsSets[] = {
    {"Xterm", XtermCaps()},
    {"NoXenl", Without([](TerminalCaps& c) { c.EatNewlineGlitch = false; })},
    {"NoCaretHiding", Without([](TerminalCaps& c) { c.CaretOff = c.CaretOn = ""; })},
    {"NoAlternateScreen",
     Without([](TerminalCaps& c) { c.EnterAlternate = c.LeaveAlternate = ""; })},
    {"NoAutoMargins", Without([](TerminalCaps& c) { c.AutoMargins = false; })},
};

int totalFrames = 0;
int totalFramesWithBytes = 0;

// Prints what the emulator compared in this run.
class FrameCount : public testing::Environment {
public:
    void TearDown() override {
        std::printf("libvterm compared %d frames (%d of them with bytes)\n", totalFrames,
                    totalFramesWithBytes);
    }
};
const auto* const frameCount = testing::AddGlobalTestEnvironment(new FrameCount);

bool operator!=(TerminalSize a, TerminalSize b) {
    return a.Lines != b.Lines || a.Columns != b.Columns;
}

void RunCase(const OracleCase& oracleCase, const TerminalCaps& caps) {
    FrameChecker checker(caps, Full);
    TerminalSize size = Full;
    for (std::size_t i = 0; i < oracleCase.Steps.size(); ++i) {
        const Step& step = oracleCase.Steps[i];
        if (step.Size != size) checker.Resize(size = step.Size);
        if (step.Apply) step.Apply(checker.Model());
        const std::string difference = checker.Render();
        ASSERT_EQ(difference, "") << "frame " << i + 1 << " of " << oracleCase.Name << ": \""
                                  << support::Escaped(checker.LastBytes()) << "\"";
    }
    testing::Test::RecordProperty("frames_compared", checker.FramesCompared());
    totalFrames += checker.FramesCompared();
    totalFramesWithBytes += checker.FramesWithBytes();
}

class RendererOracle : public testing::TestWithParam<std::tuple<OracleCase, CapsSet>> {};

TEST_P(RendererOracle, EveryFrameShowsTheView) {
    RunCase(std::get<0>(GetParam()), std::get<1>(GetParam()).Caps);
}

INSTANTIATE_TEST_SUITE_P(Frames, RendererOracle,
                         testing::Combine(testing::ValuesIn(Cases), testing::ValuesIn(CapsSets)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).Name) + "_" +
                                    std::get<1>(info.param).Name;
                         });

// The checks above leave the last cell out where the renderer must skip it;
// here it stays blank, and nothing scrolled.
TEST(RendererOracleLastCell, WithoutXenlItIsNeverWritten) {
    FrameChecker checker(CapsSets[1].Caps, Full);
    Fill(checker.Model(), 'a');
    At(checker.Model(), 80, 25, "Z");
    At(checker.Model(), 1, 1, "x");
    ASSERT_EQ(checker.Render(), "");
    EXPECT_EQ(checker.Terminal().At(ViewRows - 1, GridColumns - 1), U" ");
    EXPECT_EQ(checker.Terminal().RowText(ViewRows - 2), std::string(checker.Model().ViewRow(24)));
    EXPECT_EQ(checker.Terminal().Seen().Moves, 0);
}

TEST(RendererOracleGlyphs, MacronShowsAsItself) {
    FrameChecker checker(XtermCaps(), Full);
    checker.Model().Write("\xaf\xaf");
    ASSERT_EQ(checker.Render(), "");
    EXPECT_EQ(checker.Terminal().At(0, 0), U"\u00af");
    EXPECT_EQ(checker.Terminal().RowText(0), "\u00af\u00af");
}

}  // namespace
}  // namespace sqx
