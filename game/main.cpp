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
    "Usage: sqx [--help | --version]\n"
    "\n"
    "Snurfle Quandrivex: steer Dorvan Quillby (!) through ten walled rooms to the\n"
    "exit ($) between codec calls. Needs a terminal of at least 80 x 25.\n"
    "\n"
    "Keys: menu 1 new game, 2 instructions, 3 quit; rooms I up, J left, K down,\n"
    "L right, Esc back to the menu; any key at \"Press any key to continue\";\n"
    "Ctrl+C quits at the next key read.\n"
    "\n"
    "Exit status: 0 after 3. Quit; 1 no usable terminal or an index error;\n"
    "3 an assertion; 255 Ctrl+C, hang-up or interrupt.\n";

// Standard output flushed; false, with a line on standard error saying why,
// if what was written to it did not get through.
bool Written(bool printed, const char* what) {
    if (printed && std::fflush(stdout) == 0) return true;
    std::fprintf(stderr, "sqx: cannot write the %s: %s\n", what, std::strerror(errno));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Only these two act; every other argument is ignored.
    for (int i = 1; i < argc; ++i) {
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
    return sqx::RunInTerminal(argv[0], ProgramMain, {"sqx", "Snurfle Quandrivex"});
}
