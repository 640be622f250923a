/*
 * Forwards the conio-style calls to the current console, looked up anew each time; without one,
 * the process prints a message and exits.
 */
#include "conio.h"

#include <cstdio>
#include <cstdlib>

#include "Console.h"
#include "ExitStatus.h"

namespace conio {

namespace {
sqx::Console& Current() {
    sqx::Console* console = sqx::CurrentConsole();
    if (console == nullptr) {
        std::fputs("sqx: console used before it was opened\n", stderr);
        std::exit(sqx::ExitStatus::Refused);
    }
    return *console;
}
}  // namespace

void clrscr() { Current().Screen().Clear(); }

void gotoxy(int x, int y) { Current().Screen().GotoXY(x, y); }

int getch() { return Current().ReadKey(false); }

int getche() { return Current().ReadKey(true); }

// Maps ASCII letters only, whatever the locale; other values, negative ones included, come back
// unchanged.
int toupper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

std::int32_t clock() { return Current().Clock(); }

}  // namespace conio
