// sqx in a real terminal: which program that is, the terminal it gets, how
// long to wait for it, and what the game's screens look like on an 80 x 25
// terminal, as checks on a captured screen. Each check says what is wrong
// when the screen is not it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "TmuxTerminal.h"

namespace e2e {

// Generous bounds that only turn a hang into a failure: the menu comes after
// the two 5-second splash screens, anything else soon after a key.
inline constexpr Millis ToMenu = 30s;
inline constexpr Millis ToReact = 10s;

// The program played: the one built here, or the one SQX_E2E_PROGRAM names
// in the environment (another build of sqx, to try these tests on). With
// SQX_E2E_WAIT=poll in the environment, the programs played are the twins
// built on the portable wait.
std::string SqxProgram();
// The fault program (tests/faults) on the same wait.
std::string FaultsProgram();
// The descriptors that wait holds: one for the timerfd, none for a poll.
int WaitDescriptors();
// A terminal of `term`'s type and the given size, in the C.UTF-8 locale.
TerminalOptions SqxTerminal(int width = 80, int height = 25, std::string term = "xterm-256color");

inline constexpr std::string_view FirstSplashText = "Snurfle Industries of America Presents";
inline constexpr std::string_view SecondSplashText = "An Ulvin Brackle Game";
inline constexpr std::string_view GoodbyeText = "Thank you for playing Snurfle Quandrivex";
inline constexpr std::string_view KeyPromptText = "Press any key to continue";

using ScreenCheck = std::function<testing::AssertionResult(const Screen&)>;

// Waits for a screen that passes `check`; on a timeout the failure also says
// what the check found wrong with the last screen. `seen`, if given, gets
// the screen that passed.
testing::AssertionResult Shows(support::Surface& surface, std::string_view what,
                               const ScreenCheck& check, Millis timeout = ToReact,
                               Screen* seen = nullptr);
testing::AssertionResult Shows(const TmuxTerminal& term, std::string_view what,
                               const ScreenCheck& check, Millis timeout = ToReact,
                               Screen* seen = nullptr);
// The same for exactly `expected`, on a surface or a tmux terminal.
ScreenCheck Exactly(const Screen& expected);
template <typename On>
testing::AssertionResult ShowsExactly(On& on, std::string_view what, const Screen& expected,
                                      Millis timeout = ToReact, Screen* seen = nullptr) {
    return Shows(on, what, Exactly(expected), timeout, seen);
}

Screen FirstSplashScreen();
Screen SecondSplashScreen();

// The title banner on rows 1-16 and the three choices, nothing else.
testing::AssertionResult IsMenuScreen(const Screen& screen);
// The instructions page under the key prompt at (25, 25).
testing::AssertionResult IsInstructionsPage(const Screen& screen);
// The two goodbye lines, nothing else.
testing::AssertionResult IsGoodbyeScreen(const Screen& screen);
// The notice of a terminal too small for the game: says so and names the
// size it needs.
testing::AssertionResult IsTooSmallNotice(const Screen& screen);

// The screen after the program has ended: `last` is still in view (at most
// scrolled up by rows it left blank), the shell's prompt below it at column
// 1, nothing after the prompt.
testing::AssertionResult KeepsAboveThePrompt(const Screen& after, const Screen& last);
// The same for a last screen known by a check.
testing::AssertionResult KeepsAboveThePrompt(const Screen& after, const ScreenCheck& last);

}  // namespace e2e
