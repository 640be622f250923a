// What the game's screens look like on an 80 x 25 terminal, as checks on a
// captured screen. Each check says what is wrong when the screen is not it.
#pragma once

#include <functional>
#include <string_view>

#include "TmuxTerminal.h"

namespace e2e {

inline constexpr std::string_view FirstSplashText = "Snurfle Industries of America Presents";
inline constexpr std::string_view SecondSplashText = "An Ulvin Brackle Game";
inline constexpr std::string_view GoodbyeText = "Thank you for playing Snurfle Quandrivex";
inline constexpr std::string_view KeyPromptText = "Press any key to continue";

using ScreenCheck = std::function<testing::AssertionResult(const Screen&)>;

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
