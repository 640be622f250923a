// The run: two splash screens, the main menu until "3", the goodbye screen.
#include <iostream>

#include "Pause.h"
#include "SQX.h"
#include "Settings.h"
#include "conio.h"

using conio::clrscr;
using conio::getche;
using conio::gotoxy;

int ProgramMain() {
    char MenuChoice;

    clrscr();
    gotoxy(19, 12);
    std::cout << "Snurfle Industries of America Presents";
    Delay(5);

    clrscr();
    gotoxy(28, 12);
    std::cout << "An Ulvin Brackle Game";
    Delay(5);

    do {
        clrscr();
        DisplayTitle();
        gotoxy(35, 17);
        std::cout << "1. New Game\n";
        gotoxy(35, 18);
        std::cout << "2. Instructions\n";
        gotoxy(35, 19);
        std::cout << "3. Quit\n";
        // Parked below the view, so neither the caret nor the echo shows.
        gotoxy(1, 26);
        MenuChoice = static_cast<char>(getche());

        if (MenuChoice == '1') {
            NewGame();
        } else if (MenuChoice == '2') {
            Instructions();
        }
    } while (MenuChoice != '3');

    clrscr();
    gotoxy(19, 12);
    std::cout << "Thank you for playing Snurfle Quandrivex";
    gotoxy(31, 13);
    std::cout << PublisherWebAddress;
    return 0;
}
