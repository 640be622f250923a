// sqx in the browser: the same game, run in the page's terminal.
#include <cstdlib>

#include "RunInBrowser.h"
#include "SQX.h"

// exit() rather than a return: once the game has waited, main's caller is
// gone, and only exit() ends the program and tells the page its status.
int main() { std::exit(sqx::RunInBrowser("sqx", ProgramMain)); }
