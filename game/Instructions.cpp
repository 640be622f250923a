// The instructions page: heading, advertisement, premise and the rules.
#include <iostream>

#include "SQX.h"
#include "conio.h"

using conio::clrscr;
using conio::getch;
using conio::gotoxy;

// Draws the whole page from a cleared screen and blocks until a key is read. The key is discarded,
// so no choice made here reaches the menu, which clears and redraws itself afterwards.
void Instructions() {
    clrscr();
    std::cout << "        S N U R F L E   Q U A N D R I V E X   I N S T R U C T I O N S\n";
    // 61 macrons (byte 0xAF) under the heading's letters, columns 9-69.
    std::cout << "        "
                 "\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF"
                 "\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF"
                 "\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF\xAF"
                 "\xAF\n";
    // Lines are broken by hand to stay short of column 80, where the screen would wrap them
    // mid-word. The signs and keys named here must match the room maps and PlayRoom.
    std::cout << "What better way to enjoy Snurfle than by playing a game?  At Snurf Co.\n"
                 "they realised this and put out their own \"entirely new\" game, entitled...\n"
                 "Snurfle Quandrivex.\n"
                 "\n"
                 "As Dorvan Quillby, you have been put into a foreign land and must find the\n"
                 "Snurfle that terrorists are about to poison.  This game promises countless\n"
                 "hours of play that will push your skills to the limit, and probably beyond\n"
                 "that.\n"
                 "\n"
                 "HOW TO PLAY:\n"
                 "Move Dorvan (!) though each room until he reaches the end ($).  Although\n"
                 "Dorvan is ruggedly handsome and brave, he cannot go though walls (X), so you\n"
                 "must find him another way.  Use 'I' to move Dorvan up, 'J' to move\n"
                 "Dorvan left, 'K' to move Dorvan down, and 'L' to move him right.  Press\n"
                 "'ESC' to quit at any time.";

    // Column first, then row. The text above ends on row 17, so the prompt overwrites nothing; it
    // has no newline, as a line feed on the view's bottom row could scroll the heading away.
    gotoxy(25, 25);
    std::cout << "Press any key to continue";
    // Row 26 is just below the 25-row view, which keeps the caret out of sight during the wait.
    gotoxy(1, 26);
    getch();
}
