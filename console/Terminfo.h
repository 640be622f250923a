// The terminal's capabilities, read from the terminfo entry of TERM.
#pragma once

#include <optional>
#include <string>

#include "TerminalCaps.h"

namespace sqx {

// Reads the entry of `term` for the terminal on `fd`. Gives nothing, and
// says why in `problem` (one line without an ending), when the type is unset
// or unknown or its terminal cannot place the cursor.
std::optional<TerminalCaps> ReadTerminfo(const char* term, int fd, std::string& problem);

}  // namespace sqx
