// The renderer's bytes for the changes that decide how a frame is drawn. What
// the terminal makes of them is checked on an emulator in RendererOracleTest.
#include "FrameRenderer.h"

#include <gtest/gtest.h>

#include <string>

namespace sqx {
namespace {

class Frames : public testing::Test {
protected:
    // Renders the next frame on an 80 x 25 terminal and keeps what it shows.
    std::string Next() {
        Frame frame = RenderFrame(model_, shown_, caps_, glyphs_, {ViewRows, GridColumns}, "Game");
        shown_ = std::move(frame.Shown);
        return frame.Bytes;
    }
    // The first frame drawn, and the cursor left at (x, y).
    void Settle(int x, int y) {
        model_.GotoXY(x, y);
        ASSERT_FALSE(Next().empty());
    }
    void At(int x, int y, std::string_view text) {
        model_.GotoXY(x, y);
        model_.Write(text);
    }

    ScreenModel model_;
    ShownScreen shown_;
    TerminalCaps caps_ = XtermCaps();
    GlyphTable glyphs_ = GlyphTable::Utf8();
};

TEST_F(Frames, NothingChangedIsEmpty) {
    At(1, 1, "room");
    Settle(5, 1);
    EXPECT_EQ(Next(), "");
    model_.GotoXY(5, 1);  // a new version, the same picture
    EXPECT_EQ(Next(), "");
}

TEST_F(Frames, OneCellIsOneMoveAndOneGlyph) {
    Settle(1, 1);
    At(10, 5, "x");
    EXPECT_EQ(Next(), "\x1b[5;10Hx");
    At(11, 5, "\xaf");  // the caret is there already
    EXPECT_EQ(Next(), "\xc2\xaf");
}

struct HopCase {
    int Gap;  // unchanged cells between two changes on a row
    const char* Bytes;
};

class Hops : public Frames, public testing::WithParamInterface<HopCase> {};

// Up to six cells are rewritten as they are; further on, a cursor move is shorter.
TEST_P(Hops, ShortOnesRewriteTheCellsBetween) {
    At(1, 5, "abcdefghijklmn");
    Settle(1, 1);
    At(2, 5, "B");
    At(3 + GetParam().Gap, 5, "#");
    EXPECT_EQ(Next(), GetParam().Bytes);
}

INSTANTIATE_TEST_SUITE_P(Gaps, Hops,
                         testing::Values(HopCase{0, "\x1b[5;2HB#"}, HopCase{3, "\x1b[5;2HBcde#"},
                                         HopCase{6, "\x1b[5;2HBcdefgh#"},
                                         HopCase{7, "\x1b[5;2HB\x1b[5;10H#"}));

TEST_F(Frames, AModelClearIsSentAsAClear) {
    for (int y = 1; y <= 20; ++y) At(1, y, std::string(60, '#'));
    Settle(1, 1);
    model_.Clear();
    model_.Write("hi");
    EXPECT_EQ(Next(), "\x1b[H\x1b[2Jhi\x1b[?25h");
    // A few cells blanked are just blanks.
    At(1, 1, "  ");
    EXPECT_EQ(Next(), "\x1b[1;1H  ");
}

TEST_F(Frames, TheBellRingsOnceAFrame) {
    Settle(1, 1);
    model_.Write("\a\a\a");
    EXPECT_EQ(Next(), "\a");
    EXPECT_EQ(Next(), "");
    model_.Write("\a");
    EXPECT_EQ(Next(), "\a");
}

TEST_F(Frames, TheCaretHidesBelowTheViewAndShowsAgain) {
    Settle(1, 1);
    model_.GotoXY(1, 26);
    EXPECT_EQ(Next(), "\x1b[?25l");
    model_.GotoXY(5, 5);
    EXPECT_EQ(Next(), "\x1b[5;5H\x1b[?25h");
}

TEST_F(Frames, ACaretThatCannotHideIsParkedInTheCorner) {
    caps_.CaretOff = caps_.CaretOn = "";
    Settle(1, 1);
    model_.GotoXY(1, 26);
    EXPECT_EQ(Next(), "\x1b[25;80H");
}

}  // namespace
}  // namespace sqx
