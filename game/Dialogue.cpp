// The typewriter: every story text reaches the screen through TypeText.
#include <iostream>

#include "Pause.h"
#include "SQX.h"
#include "conio.h"

using conio::getch;
using conio::gotoxy;

void TypeText(apstring String) {
    int CurrentLetter;
    // Each insertion shows at once, so one letter appears per pause.
    for (CurrentLetter = 0; CurrentLetter < String.length(); CurrentLetter++) {
        std::cout << String[CurrentLetter];
        Delay(0.05f);
    }
    gotoxy(25, 25);
    std::cout << "Press any key to continue";
    gotoxy(1, 26);
    getch();
}
