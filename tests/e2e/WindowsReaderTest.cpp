// sqx.exe --reader under wine in an 80 x 25 tmux pane, played through by the
// player by ear (ByEar.h), who reads only the lines appended to the pane (its
// history too), never a row by its place: the menu, the briefing, every
// call, all ten rooms read row by row with Tab and walked, the teaser and the
// end, the console then left as it was found.
#include <chrono>
#include <iostream>
#include <string>

#include "ByEar.h"
#include "EndChecks.h"
#include "GameScreens.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

TEST(SqxWindowsReader, APlayerWhoOnlyReadsTheLinesFinishesAWholeGame) {
    const Clock::time_point start = Clock::now();
    TmuxTerminal term(ShellQuote(SqxProgram()) + " --reader", SqxTerminal());
    PaneEar ear(term);
    GameHeard game;
    PlayAWholeGameByEar(ear, game);
    if (HasFatalFailure()) return;
    ExpectTheWholeGameHeard(ear, game);
    EXPECT_TRUE(EndedAndRestored(term, 15s));
    EXPECT_TRUE(CaretAfterThePrompt(term));
    EXPECT_EQ(term.ExitStatus(), 0);
    EXPECT_TRUE(ear.HistoryWhole()) << "lines left the pane's history before they were read";
    std::cout << "under wine, by ear: a whole game in "
              << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count()
              << " s, " << ear.Heard().size() << " lines" << std::endl;
}

// The read-back keys on the Windows console: "?" says the last words again,
// Tab reads the room, neither moves Dorvan; a wall is told, and Escape goes
// back to the menu, which 3 quits.
TEST(SqxWindowsReader, TellsABumpRepeatsReadsTheRoomAndGoesBackToTheMenu) {
    TmuxTerminal term(ShellQuote(SqxProgram()) + " --reader", SqxTerminal());
    PaneEar ear(term);
    ASSERT_NO_FATAL_FAILURE(ListenToRoomOne(ear));
    ear.Type("j");
    EXPECT_EQ(ear.Next(), "wall; open: down; exit: 9 down, 17 right");
    ear.Type("?");
    EXPECT_EQ(ear.Next(), "wall; open: down; exit: 9 down, 17 right");
    ear.Type("\t");
    EXPECT_EQ(ear.Next(), "row 1: wall, you, 18 wall");
    for (int row = 2; row <= 10; ++row) EXPECT_TRUE(ear.Next().starts_with("row "));
    EXPECT_EQ(ear.Next(), "you: column 2, row 1; exit: column 19, row 10");
    ear.Type("k");
    EXPECT_EQ(ear.Next(), "open: up, down; exit: 8 down, 17 right");
    term.Press("Escape");
    EXPECT_EQ(ear.Next(), "Snurfle Quandrivex. Menu: 1. New Game. 2. Instructions. 3. Quit.");
    ear.Type("3");
    EXPECT_TRUE(EndedAndRestored(term, 15s));
    EXPECT_EQ(term.ExitStatus(), 0);
}

}  // namespace
}  // namespace e2e
