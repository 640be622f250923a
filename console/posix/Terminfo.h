// The terminal's capabilities, read from the terminfo entry of TERM.
#pragma once

#include "TerminalCaps.h"

namespace sqx {

// Reads the entry of `term` for the terminal on `fd`. Throws ConsoleError,
// saying why, when the type is unset or unknown or its terminal cannot place
// the cursor.
TerminalCaps ReadTerminfo(const char* term, int fd);

}  // namespace sqx
