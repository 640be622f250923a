#include "Pause.h"

#include <cstdint>
#include <iostream>

#include "Console.h"
#include "conio.h"

void Delay(float Seconds) {
    // The end is formed in double precision and truncated: Delay(0.7) ends
    // 699 ms on, as 0.7f is just under 0.7.
    const std::int32_t LastLoop = static_cast<std::int32_t>(static_cast<double>(conio::clock()) +
                                                            static_cast<double>(Seconds) * 1000.0);
    // Sleeps between readings instead of spinning; keys arriving meanwhile
    // are queued for the next key read.
    while (conio::clock() < LastLoop) sqx::CurrentConsole()->WaitUntil(LastLoop);
}

void TextClear() {
    for (int Row = 18; Row <= 25; ++Row) {
        for (int Column = 1; Column <= 79; ++Column) {
            conio::gotoxy(Column, Row);
            std::cout << ' ';
        }
    }
}
