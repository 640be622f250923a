// The codec screen: the flashing call sign, then the radio set with its two
// portraits, signal gauge and frequency readout.
#include <iostream>

#include "Pause.h"
#include "SQX.h"
#include "conio.h"

using conio::clrscr;
using conio::gotoxy;

namespace {

// Rows 2-16 of the screen, each written after a five-blank indent. The four
// "\xAF" are macrons, the two mouths.
// clang-format off
const char* const CodecFrame[15] = {
    R"(+------------+----------------+---+-----------------+------------+)",
    R"(|            |                |PTT|                 |            |)",
    R"(|    /////   |----------------+---+-----------------|    /--\    |)",
    R"(|  ////////  |        +--------------------+        |   -\-\\-\  |)",
    R"(| ////////// |        |              ------|        | //::::\\\\ |)",
    R"(| ///      \ |        |          ---/      |        | \::::::XX| |)",
    R"(| |||  * * | |        |********-/          |        | |**-**/:|/ |)",
    R"(| ||    -| | | +----+ |******//            | +----+ | |:|-::::// |)",
    R"(| |\       / | | <= | |****//     _   _  _ | | => | | \:::::::/  |)",
    R"(|   \  )" "\xAF\xAF" R"( /  | +----+ |***//||_|_/ \ (_)|_ | +----+ |  \:)" "\xAF\xAF" R"(::/   |)",
    R"(|   /\\-//\  |        |***| |  | \_/o(_) _)|        |  /\---/\   |)",
    R"(|  /;;;;;;;\ |        +--------------------+        | /       \\ |)",
    R"(| /;;;/;;;;\ |---------------+------+---------------| /     \   \|)",
    R"(|/;;;/;;;;;;\|               |MEMORY|               |/       \   |)",
    R"(+------------+---------------+------+---------------+------------+)",
};
// clang-format on

void DrawCallSign() {
    gotoxy(35, 10);
    std::cout << "+----+";
    gotoxy(35, 11);
    std::cout << "|CALL|";
    gotoxy(35, 12);
    std::cout << "+----+";
    gotoxy(32, 13);
    std::cout << "PRESS SELECT";
}

}  // namespace

void DisplayCodec() {
    int Loop;

    clrscr();
    // Two quick flashes and a longer dark pause, three times over.
    for (Loop = 1; Loop <= 3; Loop++) {
        DrawCallSign();
        Delay(0.3f);
        clrscr();
        Delay(0.3f);
        DrawCallSign();
        Delay(0.3f);
        clrscr();
        Delay(0.7f);
    }

    std::cout << "\n";
    for (const char* Row : CodecFrame) {
        std::cout << "     " << Row << "\n";
    }
}
