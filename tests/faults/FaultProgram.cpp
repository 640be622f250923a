// A small program on the terminal console that ends through one chosen path,
// so the end-to-end tests can check that every path leaves the terminal as it
// was found. The game itself never reaches most of these.
//
//   sqx-faults return|index|column|assert|exception|wait
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "Pause.h"
#include "TerminalConsole.h"
#include "apmatrix.h"
#include "apstring.h"
#include "conio.h"

namespace {

const char* Case = "";

void DrawMarker() {
    conio::clrscr();
    conio::gotoxy(10, 5);
    std::cout << "Fault case: " << Case;
    conio::gotoxy(10, 6);
    std::cout << "Macron: \xAF\xAF\xAF";
}

int Body() {
    DrawMarker();
    if (std::strcmp(Case, "return") == 0) return 0;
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
    // "wait": reads keys until q, so signals can be sent meanwhile.
    for (;;) {
        conio::gotoxy(1, 26);
        if (conio::getch() == 'q') return 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Case = argc > 1 ? argv[1] : "wait";
    return sqx::RunInTerminal(argv[0], Body, {"sqx", "Snurfle Quandrivex"});
}
