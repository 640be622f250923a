// sqx in the browser: the same game, run in the page's terminal.
#include "SQX.h"
#include "WebConsole.h"

int main() { return sqx::RunInBrowser("sqx", ProgramMain); }
