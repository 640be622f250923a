// The Windows console's VT path, on libvterm: every byte the run writes to
// the player's buffer where the console processes VT sequences (the
// alternate screen's, the frames, the leaving ones, the last screen), fed to
// an emulator nobody here wrote. The game shows on the alternate screen, the
// notice reads as on a terminal, and the player's screen comes back with
// the last view below what it held.
#include "WindowsVt.h"

#include <gtest/gtest.h>

#include <string>

#include "EmulatedTerminal.h"
#include "FrameChecker.h"
#include "LastScreen.h"
#include "Text.h"

namespace sqx {
namespace {

constexpr TerminalSize Full{ViewRows, GridColumns};

// The console's processed output, without VT's own newline mode, returns
// the carriage at a line feed; libvterm does not.
std::string AsProcessedOutput(std::string_view text) {
    std::string bytes;
    for (const char c : text) bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return bytes;
}

TEST(WindowsVt, TheRunShowsOnTheAlternateScreenAndLeavesThePlayersScreenWithTheLastView) {
    EmulatedTerminal term(Full);
    term.Feed("C:\\> sqx\r\n");
    WindowsVt vt("The game");
    ScreenModel model;
    std::string sent;
    const auto send = [&](TerminalSize size) {
        const std::string bytes = vt.Next(model, size);
        sent += bytes;
        term.Feed(bytes);
    };

    model.GotoXY(35, 17);
    model.Write("1. New Game");
    send(Full);
    EXPECT_TRUE(term.Seen().Alternate);
    EXPECT_EQ(ViewDifference(term, model, WindowsVtCaps()), "") << term.Dump();
    EXPECT_EQ(term.RowText(0), "") << "the player's screen is not drawn on";

    // Too small: the notice, as a terminal shows it, then the view again.
    term.Resize({20, 44});
    vt.Forget();
    send({20, 44});
    EXPECT_EQ(NoticeDifference(term, WindowsVtCaps(), "The game"), "") << term.Dump();
    EXPECT_EQ(term.RowText(0), "The game needs a terminal of at least 80");
    term.Resize(Full);
    vt.Forget();
    model.GotoXY(35, 18);
    model.Write("2. Instructions\a");
    send(Full);
    EXPECT_EQ(ViewDifference(term, model, WindowsVtCaps()), "") << term.Dump();
    EXPECT_EQ(term.Seen().Bells, 1);

    // The console's own title and keys: no title or paste bytes go out.
    EXPECT_EQ(sent.find("\x1b]"), std::string::npos) << support::Escaped(sent);
    EXPECT_EQ(sent.find("2004"), std::string::npos) << support::Escaped(sent);

    model.GotoXY(1, 26);
    send(Full);
    EXPECT_FALSE(term.Seen().CaretVisible);
    term.Feed(vt.Leaving());
    char last[LastScreenBytes];
    const std::size_t n = RenderLastScreen(ViewCopy(model), vt.Glyphs(), Full.Columns, true, last);
    term.Feed(AsProcessedOutput(std::string_view(last, n)));
    EXPECT_FALSE(term.Seen().Alternate);
    EXPECT_TRUE(term.Seen().CaretVisible);
    EXPECT_EQ(term.RowText(0), "C:\\> sqx");
    EXPECT_EQ(term.RowText(17), std::string(34, ' ') + "1. New Game");
    EXPECT_EQ(term.RowText(18), std::string(34, ' ') + "2. Instructions");
}

TEST(WindowsVt, NothingLeavesAScreenNeverEntered) {
    EXPECT_EQ(WindowsVt("The game").Leaving(), "");
}

}  // namespace
}  // namespace sqx
