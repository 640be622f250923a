// sqx: Snurfle Quandrivex in the terminal.
#include "SQX.h"
#include "TerminalConsole.h"

int main(int, char** argv) { return sqx::RunInTerminal(argv[0], ProgramMain); }
