// sqx: Snurfle Quandrivex in the terminal.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CommandLine.h"
#include "RunInTerminal.h"
#include "SQX.h"

#ifndef SQX_VERSION
// Used when the build defines no SQX_VERSION; a definition must be a string, since PrintVersion
// passes it to %s.
#define SQX_VERSION "unknown"
#endif

namespace {

// Printed above Help on standard output, and alone under the problem on standard error, so it ends
// its own line.
const char* const UsageLine =
    "Usage: sqx [--reader] [--record FILE [--overwrite] | --help | --version]\n";

// Starts with a blank line because PrintHelp writes it straight after UsageLine.
const char* const Help =
    "\n"
    "Snurfle Quandrivex: steer Dorvan Quillby (!) through ten walled rooms to the\n"
    "exit ($) between codec calls. Needs a terminal of at least 80 x 25.\n"
    "\n"
    "Keys: menu 1 new game, 2 instructions, 3 quit; rooms I up, J left, K down,\n"
    "L right, Esc back to the menu; any key at \"Press any key to continue\";\n"
    "Ctrl+C quits at the next key read.\n"
    "\n"
    "--record FILE, --record=FILE\n"
    "               also writes the session to FILE as an asciicast, the format\n"
    "               asciinema plays (asciinema play FILE). A FILE that exists\n"
    "               or is a symbolic link is refused, a FIFO nobody reads too.\n"
    "--overwrite    lets --record replace a FILE that exists.\n"
    "--reader       for a screen reader or a braille display: the screens in\n"
    "               words, one plain line each, instead of drawn in place. In a\n"
    "               room each move tells the ways open and the way to the exit;\n"
    "               ? says the last words again, Tab reads the room row by row.\n"
    "--help         prints this text.\n"
    "--version      prints the version and the licence.\n"
    "--             ends the options.\n"
    "\n"
    "Exit status: 0 after 3. Quit; 1 no usable terminal, a FILE that cannot be\n"
    "opened or an index error; 2 an option or argument not understood;\n"
    "3 an assertion; 255 Ctrl+C, hang-up or interrupt.\n";

constexpr int UsageStatus = 2;

// Standard output flushed; false, with a line on standard error saying why,
// if what was written to it did not get through.
bool Written(bool printed, const char* what) {
    // The caller has already printed by now, perhaps only into stdio's buffer, so a full disk may
    // show up only at this flush. After a failed print the flush is skipped, which leaves errno as
    // that failure set it.
    if (printed && std::fflush(stdout) == 0) return true;
    std::fprintf(stderr, "sqx: cannot write the %s: %s\n", what, std::strerror(errno));
    return false;
}

// Stops at the first failed write, so errno still tells of it when Written reads it.
bool PrintHelp() { return std::fputs(UsageLine, stdout) != EOF && std::fputs(Help, stdout) != EOF; }

bool PrintVersion() {
    return std::printf("sqx (Snurfle Quandrivex) %s\n", SQX_VERSION) >= 0 &&
           std::puts("Licence: MIT. Copyright the Snurfle Quandrivex developers.") != EOF;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line = ReadCommandLine(argc, argv);
    // Tested before Answer: "--help --bogus" sets both, and ends here with status 2 and no help
    // text.
    if (!line.Problem.empty()) {
        std::fprintf(stderr, "sqx: %s\n%s", line.Problem.c_str(), UsageLine);
        return UsageStatus;
    }
    line.Run.OverwriteOption = "--overwrite";
    // Both answers return before RunInTerminal is called. With "--version --help" Answer holds the
    // first, so only the version is printed.
    if (line.Answer == "--help") return Written(PrintHelp(), "help") ? 0 : 1;
    if (line.Answer == "--version") return Written(PrintVersion(), "version") ? 0 : 1;
    // The record path in line.Run points into argv, which lasts as long as main does.
    return sqx::RunInTerminal(argv[0], ProgramMain, {"sqx", "Snurfle Quandrivex"}, line.Run);
}
