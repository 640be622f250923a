// The command line of sqx, read without a terminal: what the run is to do,
// or what in it is not understood.
#pragma once

#include <string>
#include <string_view>

#include "RunInTerminal.h"

struct CommandLine {
    sqx::TerminalRunOptions Run;  // its names point into argv
    std::string_view Answer;      // "--help" or "--version", whichever came first
    std::string Problem;          // what is not understood, as the message says it; "" if all is
};

// Reads argv[1] to argv[argc - 1]; the first problem found ends the reading.
CommandLine ReadCommandLine(int argc, const char* const* argv);
