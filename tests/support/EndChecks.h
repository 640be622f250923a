// How a program run in a TmuxTerminal left the terminal when it ended.
#pragma once

#include <string>

#include "GameScreens.h"
#include "TmuxTerminal.h"

namespace e2e {

// The program has ended and the wrapper's prompt shows, with the terminal as
// the program found it: the same stty modes, the modes of a fresh terminal
// (caret shown, alternate screen off, bracketed paste off, nothing else left
// on) and no attributes or colours left on the screen.
testing::AssertionResult EndedAndRestored(const TmuxTerminal& term, Millis timeout);

// The caret is shown, on the prompt's row just after the prompt and its
// blank: where the prompt, printed where the program's end left the caret,
// leaves it, with nothing moving or hiding it since.
testing::AssertionResult CaretAfterThePrompt(const TmuxTerminal& term);

// The prompt is alone on the last row holding it, nothing below, and the
// rows above it, counted back from it through the rows scrolled off the top,
// are a screen that `last` accepts: up to a window's height of them, padded
// with blank rows below. So a last screen that filled the window, and lost
// its first row when the prompt scrolled it up, is still judged whole.
testing::AssertionResult KeepsAboveThePromptWithHistory(const TmuxTerminal& term,
                                                        const ScreenCheck& last);

// What a program that refused to start gave: its exit status and what it
// wrote on standard error.
struct Refusal {
    int status = -1;
    std::string err;
};

// Runs `command` (a shell command line, its standard error sent to a file)
// in a terminal of `options`, and passes if it refuses to start: it ends at
// once, long before a splash screen would be over, with a failure status and
// one line on standard error that begins "sqx: " (for a command line it did
// not understand, status 2, that line and the usage line), leaving the terminal
// untouched (nothing drawn, the same stty modes, a fresh terminal's modes,
// no attributes). `refusal` gets the status and the line.
testing::AssertionResult RefusesAtOnce(const std::string& command, const TerminalOptions& options,
                                       Refusal& refusal);

}  // namespace e2e
