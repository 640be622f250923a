// One room: its screen, and Dorvan's moves through it.
#include <iostream>

#include "SQX.h"
#include "conio.h"

using conio::clrscr;
using conio::getch;
using conio::gotoxy;

void DisplayMap(apmatrix<char> Level, int CurrentLevel) {
    int X;
    int Y;

    clrscr();
    std::cout << "Life\n";
    std::cout << "======\n";
    gotoxy(10, 1);
    std::cout << "Current Level\n";
    gotoxy(15, 2);
    std::cout << static_cast<long>(CurrentLevel);

    // Cell (X, Y) stands at column 30 + X, row 8 + Y.
    for (Y = 0; Y <= 9; Y++) {
        gotoxy(30, 8 + Y);
        for (X = 0; X <= 19; X++) {
            std::cout << Level[X][Y];
        }
    }
}

char PlayRoom(const apmatrix<char>& Level, int& DorvanX, int& DorvanY) {
    char UserInput;

    do {
        gotoxy(DorvanX + 30, DorvanY + 8);
        std::cout << '!';
        // Below the view: the caret waits out of sight.
        gotoxy(25, 80);
        UserInput = static_cast<char>(conio::toupper(getch()));
        gotoxy(DorvanX + 30, DorvanY + 8);
        std::cout << ' ';

        // The top and left edges are tested before the neighbour is read; a
        // turn never starts in row 9 or column 19, so K and L stay inside.
        if (UserInput == 'I' && DorvanY - 1 >= 0 && Level[DorvanX][DorvanY - 1] != 'X') {
            DorvanY--;
        }
        if (UserInput == 'J' && DorvanX - 1 >= 0 && Level[DorvanX - 1][DorvanY] != 'X') {
            DorvanX--;
        }
        if (UserInput == 'K' && Level[DorvanX][DorvanY + 1] != 'X') {
            DorvanY++;
        }
        if (UserInput == 'L' && Level[DorvanX + 1][DorvanY] != 'X') {
            DorvanX++;
        }
    } while (DorvanX != 19 && DorvanY != 9 && UserInput != 27);

    return UserInput;
}
