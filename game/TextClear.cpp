/*
 * Blanks rows 18-25 through column 79, leaving the cursor at (80, 25).
 */
#include <iostream>

#include "Pause.h"

void TextClear() {
    for (int Row = 18; Row <= 25; ++Row) {
        for (int Column = 1; Column <= 79; ++Column) {
            conio::gotoxy(Column, Row);
            std::cout << ' ';
        }
    }
}
