// The Windows sqx.exe played under wine in a real terminal (tmux): wine runs
// it on its console, which draws into the pane, so the screens are checked
// as the native program's are. SQX_E2E_PROGRAM names a script that runs
// sqx.exe under wine (CMake writes it when SQX_WINDOWS_EXE is set). What wine
// cannot show (the VT path, the timer's resolution, closing the window) is
// left to a real Windows console.
#include <iostream>

#include "EndChecks.h"
#include "GamePlay.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

double MillisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Splash, menu, instructions, the briefing and the first call to room 1, a
// few moves, Escape back to the menu, and 3 to quit: the console put back
// with the goodbye screen above the prompt. The splash and the briefing are
// timed and printed, for what wine's timer gives.
TEST(SqxWindows, PlaysFromTheSplashToARoomAndQuitsLeavingTheTerminalAsFound) {
    SqxPlayer player;
    ASSERT_TRUE(player.ShowsExactly("the first splash screen", FirstSplashScreen(), ToMenu));
    const Clock::time_point firstSplash = Clock::now();
    ASSERT_TRUE(player.ShowsExactly("the second splash screen", SecondSplashScreen(), ToMenu));
    const double splashMs = MillisSince(firstSplash);
    ASSERT_TRUE(player.ShowsMenu());
    const Screen menu = player.Capture();

    player.Type("2");
    ASSERT_TRUE(player.Shows("the instructions", IsInstructionsPage));
    player.Press("Space");
    ASSERT_TRUE(player.ShowsExactly("the menu after the instructions", menu));

    const Clock::time_point briefingStart = Clock::now();
    player.Type("1");
    const std::size_t letters = BriefingText().size();
    ASSERT_TRUE(player.ShowsExactly("the briefing at its prompt", BriefingScreen(letters, true),
                                    TypingBound(letters) * 2));
    const double briefingMs = MillisSince(briefingStart);
    std::cout << "under wine: first splash " << splashMs << " ms, briefing of " << letters
              << " letters " << briefingMs << " ms (at least " << letters * LetterTime.count()
              << " ms)" << std::endl;
    player.Press("Space");
    ASSERT_TRUE(player.PlaysCall("the first call", FirstCallLines()));
    ASSERT_TRUE(player.ShowsExactly("room 1 on entry", RoomScreen(1, StartCell)));
    Cell at = StartCell;
    ASSERT_TRUE(player.Moves(1, at, "kK"));

    player.Press("Escape");
    ASSERT_TRUE(player.ShowsExactly("the menu straight after Escape", menu, 5s));
    player.Type("3");
    EXPECT_TRUE(player.EndsLeaving(IsGoodbyeScreen));
    EXPECT_TRUE(CaretAfterThePrompt(player.Terminal()));
    EXPECT_EQ(player.Terminal().ExitStatus(), 0);
}

// Ctrl+C reaches the console as a key, which ends the program at the next
// key read with status 255, the terminal put back and the menu kept in view.
TEST(SqxWindows, CtrlCAtTheMenuEndsWithStatus255LeavingTheTerminalAsFound) {
    SqxPlayer player;
    ASSERT_TRUE(player.ShowsMenu());
    const Screen menu = player.Capture();
    player.Press("C-c");
    EXPECT_TRUE(player.EndsLeaving(menu));
    EXPECT_TRUE(CaretAfterThePrompt(player.Terminal()));
    EXPECT_EQ(player.Terminal().ExitStatus(), 255);
}

}  // namespace
}  // namespace e2e
