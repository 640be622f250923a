// One whole game: briefing, first call, rooms 1-4, second call, rooms 5-10,
// closing call and teaser; Escape in a room goes straight back to the menu.
#include <iostream>

#include "SQX.h"
#include "conio.h"

using conio::clrscr;
using conio::gotoxy;

void NewGame() {
    apstring Story;
    apmatrix<char> Level(20, 10);
    int CurrentLevel;
    char UserInput = 0;
    int Loop;
    int Loop2;
    int DorvanX;
    int DorvanY;

    Story = Briefing[0];
    for (Loop = 1; Loop < BriefingPieces; Loop++) {
        Story += Briefing[Loop];
    }
    clrscr();
    TypeText(Story);

    CurrentLevel = 1;
    while (CurrentLevel <= 10) {
        if (CurrentLevel == 1) {
            DisplayCodec();
            PlayCall(FirstCall, FirstCallLines);
        }
        if (CurrentLevel == 5) {
            DisplayCodec();
            PlayCall(SecondCall, SecondCallLines);
        }

        // Every cell is rewritten, so nothing of the last room survives.
        for (Loop = 0; Loop <= 9; Loop++) {
            for (Loop2 = 0; Loop2 <= 19; Loop2++) {
                Level[Loop2][Loop] = LevelPart(CurrentLevel, Loop2, Loop);
            }
        }
        DorvanX = 1;
        DorvanY = 0;
        DisplayMap(Level, CurrentLevel);
        UserInput = PlayRoom(Level, DorvanX, DorvanY);

        if (UserInput == 27) {
            break;
        }
        CurrentLevel++;
    }

    if (UserInput != 27) {
        clrscr();
        DisplayCodec();
        PlayCall(ClosingCall, ClosingCallLines);

        clrscr();
        DisplayTitle();
        gotoxy(1, 17);
        Story = Teaser[0];
        for (Loop = 1; Loop < TeaserPieces; Loop++) {
            Story += Teaser[Loop];
        }
        TypeText(Story);
    }
}
