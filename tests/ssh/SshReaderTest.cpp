// Reader mode over ssh: `ssh -tt ... reader` against a private sshd, the game
// in its tmux session holder, played through by the player by ear (ByEar.h),
// who reads the lines appended to the client's terminal (a tmux pane and its
// history). The session holder draws the game's pane on that terminal its
// own way, twice at the start (once more when the terminal has answered its
// questions): each line must still come whole, and once.
#include <chrono>
#include <iostream>

#include "ByEar.h"
#include "GameScreens.h"
#include "SshServer.h"

namespace sshtest {
namespace {

using namespace e2e;
using Clock = std::chrono::steady_clock;

TEST(SshReader, APlayerWhoOnlyReadsTheLinesFinishesAWholeGameThroughTheSessionHolder) {
    SshServer server;
    const Clock::time_point start = Clock::now();
    TmuxTerminal term(ShellQuote(server.ClientScript("-tt", "", "reader")), SqxTerminal());
    PaneEar ear(term);
    GameHeard game;
    PlayAWholeGameByEar(ear, game);
    if (HasFatalFailure()) return;
    ExpectTheWholeGameHeard(ear, game);
    // The wrapper draws the game's last screen again once tmux has cleared
    // the terminal on its way out: what a listener hears of it, counted.
    int again = 0;
    while (!ear.Next(3s).empty()) ++again;
    EXPECT_TRUE(term.WaitForExit(15s));
    EXPECT_EQ(term.ExitStatus(), 0);
    EXPECT_TRUE(server.AccountEmptyWithin(5s)) << Describe(server.AccountProcesses());
    EXPECT_TRUE(ear.HistoryWhole()) << "lines left the pane's history before they were read";
    std::cout << "over ssh, by ear: a whole game in "
              << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count()
              << " s, " << ear.Heard().size() << " lines, of which " << again
              << " after the goodbye" << std::endl;
}

}  // namespace
}  // namespace sshtest
