// sqx: Snurfle Quandrivex in the terminal.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "SQX.h"
#include "TerminalConsole.h"

#ifndef SQX_VERSION
#define SQX_VERSION "unknown"
#endif

namespace {

const char* const Usage =
    "Usage: sqx [--record FILE | --help | --version]\n"
    "\n"
    "Snurfle Quandrivex: steer Dorvan Quillby (!) through ten walled rooms to the\n"
    "exit ($) between codec calls. Needs a terminal of at least 80 x 25.\n"
    "\n"
    "Keys: menu 1 new game, 2 instructions, 3 quit; rooms I up, J left, K down,\n"
    "L right, Esc back to the menu; any key at \"Press any key to continue\";\n"
    "Ctrl+C quits at the next key read.\n"
    "\n"
    "--record FILE  also writes the session to FILE as an asciicast, the format\n"
    "               asciinema plays (asciinema play FILE).\n"
    "\n"
    "Exit status: 0 after 3. Quit; 1 no usable terminal, a FILE that cannot be\n"
    "opened or an index error; 3 an assertion; 255 Ctrl+C, hang-up or interrupt.\n";

// Standard output flushed; false, with a line on standard error saying why,
// if what was written to it did not get through.
bool Written(bool printed, const char* what) {
    if (printed && std::fflush(stdout) == 0) return true;
    std::fprintf(stderr, "sqx: cannot write the %s: %s\n", what, std::strerror(errno));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Only these act; every other argument is ignored.
    sqx::TerminalRunOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--record") == 0) {
            if (i + 1 == argc) {
                std::fputs("sqx: --record needs a file name\n", stderr);
                return 1;
            }
            options.RecordPath = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            return Written(std::fputs(Usage, stdout) != EOF, "help") ? 0 : 1;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            const bool written =
                std::printf("sqx (Snurfle Quandrivex) %s\n", SQX_VERSION) >= 0 &&
                std::puts("Licence: MIT. Copyright the Snurfle Quandrivex developers.") != EOF;
            return Written(written, "version") ? 0 : 1;
        }
    }
    return sqx::RunInTerminal(argv[0], ProgramMain, {"sqx", "Snurfle Quandrivex"}, options);
}
