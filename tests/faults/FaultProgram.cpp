// A small program on the terminal console that ends through one chosen path,
// so the end-to-end tests can check that every path leaves the terminal as it
// was found. The game itself never reaches most of these.
//
//   sqx-faults [--fd-limit N] [--nonblocking] [--record FILE] [--shown] [--flood] CASE
//
//   return     returns at once
//   index      a matrix row out of range
//   column     a vector index out of range
//   assert     a failed assertion
//   exception  an uncaught exception
//   nomemory   out of memory: std::bad_alloc from the game, mid-game
//   wait       reads keys until q, so signals can be sent meanwhile
//   overflow   recurses until the stack is exhausted
//   pollerror  waits for a key where poll cannot work (too few descriptors)
//   flood      draws 128 full screens as fast as it can, then waits as "wait"
//   queue      pauses 3 s, then shows the keys queued meanwhile, then waits
//   wide       draws a row of the view's full width under the marker, then waits
//   keys       shows the code of each key read on row 8, until q
//   menu       shows the game's title and a menu until 3 is typed, then says
//              goodbye and returns, as the game does
//
// --fd-limit N lowers the limit of open descriptors before the console
// starts; --nonblocking leaves the terminal non-blocking, as a program that
// crashed may have left it; --record FILE records the run, as sqx --record
// does; --shown lets the marker screen go out (with the modes ahead of it)
// before the case goes on; --flood draws the 128 full screens of "flood"
// first, which fill a terminal that does not read.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>

#include "Console.h"
#include "Pause.h"
#include "RunInTerminal.h"
#include "SQX.h"
#include "apmatrix.h"
#include "apstring.h"
#include "conio.h"

namespace {

const char* Case = "";
bool ShowMarkerFirst = false;
bool FloodFirst = false;

void DrawMarker() {
    conio::clrscr();
    conio::gotoxy(10, 5);
    std::cout << "Fault case: " << Case;
    conio::gotoxy(10, 6);
    std::cout << "Macron: \xAF\xAF\xAF";
}

int WaitForQ() {
    for (;;) {
        conio::gotoxy(1, 26);
        if (conio::getch() == 'q') return 0;
    }
}

void LimitDescriptors(rlim_t count) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = count;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Each frame takes up a fresh part of the stack, so the recursion never ends
// in a loop the compiler could make of it.
volatile bool KeepRecursing = true;
int Recurse(int depth) {
    volatile char frame[512];
    frame[depth % sizeof frame] = static_cast<char>(depth);
    if (!KeepRecursing) return frame[0];
    return Recurse(depth + 1) + frame[depth % sizeof frame];
}

void Flood() {
    for (int frame = 0; frame < 128; ++frame) {
        const std::string row(79, static_cast<char>('A' + frame % 26));
        conio::gotoxy(1, 1);
        for (int r = 1; r <= 24; ++r) std::cout << row << '\n';
        Delay(0.001f);
    }
}

int ShowKeys() {
    std::string codes;
    for (;;) {
        conio::gotoxy(1, 26);
        const int key = conio::getch();
        if (key == 'q') return 0;
        codes += std::to_string(key) + " ";
        conio::gotoxy(10, 8);
        std::cout << "Keys: " << codes;
    }
}

void ShowQueuedKeys() {
    Delay(3.0f);
    std::string keys;
    for (std::size_t n = sqx::CurrentConsole()->PendingKeys(); n > 0; --n) {
        keys += static_cast<char>(conio::getch());
    }
    conio::gotoxy(10, 8);
    std::cout << "Keys: " << keys;
}

void MenuUntilQuit() {
    char choice = 0;
    do {
        conio::clrscr();
        DisplayTitle();
        conio::gotoxy(35, 19);
        std::cout << "3. Quit";
        conio::gotoxy(1, 26);
        choice = static_cast<char>(conio::getche());
    } while (choice != '3');
    conio::clrscr();
    conio::gotoxy(10, 12);
    std::cout << "Fault case: menu, goodbye";
}

int Body() {
    if (FloodFirst) Flood();
    DrawMarker();
    if (ShowMarkerFirst) Delay(0.01f);
    if (std::strcmp(Case, "keys") == 0) return ShowKeys();
    if (std::strcmp(Case, "return") == 0) return 0;
    if (std::strcmp(Case, "menu") == 0) {
        MenuUntilQuit();
        return 0;
    }
    if (std::strcmp(Case, "index") == 0) {
        apmatrix<char> Grid(20, 10);
        return Grid[20][0];
    }
    if (std::strcmp(Case, "column") == 0) {
        apmatrix<char> Grid(20, 10);
        return Grid[0][10];
    }
    if (std::strcmp(Case, "assert") == 0) {
        const char* Nothing = nullptr;
        apstring Text(Nothing);
        return Text.length();
    }
    if (std::strcmp(Case, "exception") == 0) throw std::runtime_error("a test fault");
    if (std::strcmp(Case, "nomemory") == 0) throw std::bad_alloc();
    if (std::strcmp(Case, "overflow") == 0) return Recurse(0);
    if (std::strcmp(Case, "pollerror") == 0) LimitDescriptors(2);
    if (std::strcmp(Case, "flood") == 0) {
        Flood();
        DrawMarker();
    }
    if (std::strcmp(Case, "queue") == 0) ShowQueuedKeys();
    if (std::strcmp(Case, "wide") == 0) {
        std::string row = "Row 7 fills the view's width, cut and not wrapped in a narrow window:";
        while (row.size() < 80) row += static_cast<char>('0' + row.size() % 10);
        conio::gotoxy(1, 7);
        std::cout << row;
    }
    return WaitForQ();
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    sqx::TerminalRunOptions options;
    for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
        if (std::strcmp(argv[arg], "--fd-limit") == 0 && arg + 1 < argc) {
            LimitDescriptors(static_cast<rlim_t>(std::atoi(argv[++arg])));
        } else if (std::strcmp(argv[arg], "--shown") == 0) {
            ShowMarkerFirst = true;
        } else if (std::strcmp(argv[arg], "--flood") == 0) {
            FloodFirst = true;
        } else if (std::strcmp(argv[arg], "--nonblocking") == 0) {
            fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
        } else if (std::strcmp(argv[arg], "--record") == 0 && arg + 1 < argc) {
            options.RecordPath = argv[++arg];
        }
    }
    Case = arg < argc ? argv[arg] : "wait";
    return sqx::RunInTerminal(argv[0], Body, {"sqx", "Snurfle Quandrivex"}, options);
}
