// Reader mode's frames: the announcer's words as whole lines, the read-back
// keys answered in the next frame, and the window that is too small.
#include "ReaderLines.h"

#include <gtest/gtest.h>

#include <string>

#include "Presenter.h"

namespace sqx {
namespace {

constexpr TerminalSize Fits{25, 80};

TEST(ReaderLines, GiveEachAnnouncementWholeAsALine) {
    ScreenModel model;
    ReaderLines reader;
    model.GotoXY(19, 12);
    model.Write("Snurfle Industries");
    EXPECT_EQ(reader.Next(model, Fits), "Snurfle Industries\r\n");
    EXPECT_EQ(reader.Next(model, Fits), "");

    // Only "?" and Tab are kept from the game; outside a room Tab repeats too.
    EXPECT_FALSE(reader.ReadBack('x', model));
    EXPECT_FALSE(reader.ReadBack('\r', model));
    EXPECT_TRUE(reader.ReadBack('?', model));
    EXPECT_TRUE(reader.ReadBack('\t', model));
    EXPECT_EQ(reader.Next(model, Fits), "Snurfle Industries\r\nSnurfle Industries\r\n");

    // Too small: said once, and nothing else until it fits again.
    model.GotoXY(1, 3);
    model.Write("More\n");
    EXPECT_EQ(reader.Next(model, {24, 80}),
              "The window is smaller than 80 by 25: the game waits.\r\n");
    EXPECT_EQ(reader.Next(model, {24, 80}), "");
    EXPECT_EQ(reader.Next(model, Fits), "The game goes on.\r\nMore\r\n");
}

TEST(ReaderLines, TabReadsTheRoom) {
    ScreenModel model;
    ReaderLines reader;
    model.Write("Life\n======\n");
    model.GotoXY(10, 1);
    model.Write("Current Level\n");
    model.GotoXY(15, 2);
    model.Write("1");
    model.GotoXY(30, 8);
    model.Write("X!XX");
    EXPECT_TRUE(reader.ReadBack('\t', model));
    // The rows asked for come first, then what the screen says anew.
    std::string want = "row 1: wall, you, 2 wall, 16 open\r\n";
    for (int row = 2; row <= 10; ++row) want += "row " + std::to_string(row) + ": 20 open\r\n";
    want += "you: column 2, row 1\r\nRoom 1. open: down\r\n";
    EXPECT_EQ(reader.Next(model, Fits), want);
}

// A presenter without reader mode never takes a key and draws as before.
TEST(ReaderLines, AreNoneOfAPresenterOutsideReaderMode) {
    ScreenModel model;
    model.GotoXY(3, 2);
    model.Write("Hi");
    Presenter screen(XtermCaps(), GlyphTable::Utf8(), "sqx");
    Presenter reader(XtermCaps(), GlyphTable::Utf8(), "sqx", true);
    EXPECT_FALSE(screen.ReadBack('?', model));
    EXPECT_TRUE(reader.ReadBack('?', model));
    EXPECT_NE(screen.Next(model, Fits).Bytes, "Hi\r\n");
    EXPECT_EQ(reader.Next(model, Fits).Bytes, "Hi\r\n");
    EXPECT_TRUE(reader.Caps().EnterAlternate.empty());
    EXPECT_TRUE(reader.Caps().Clear.empty());
    EXPECT_FALSE(screen.Caps().EnterAlternate.empty());
}

}  // namespace
}  // namespace sqx
