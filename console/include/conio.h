// The game's door to the console: the small set of console calls the game is
// written against, and the timed pause. Positions are 1-based (column, row) on the 80 x 25 view of
// an 80 x 400 grid; text goes through std::cout and std::cerr.
#pragma once

#include <cstdint>

namespace conio {

// All cells blank, cursor at (1, 1), view at the top.
void clrscr();
// Cursor to (x, y), clamped into the grid.
void gotoxy(int x, int y);
// Waits for a key and returns its code, without echo.
int getch();
// As getch, then writes the character at the cursor.
int getche();
// a-z to A-Z, every other code unchanged.
int toupper(int c);
// Milliseconds since the program started, signed 32-bit: after 24.8 days
// the reading wraps to -2^31, so readings are compared by their difference
// (sqx::ClockDifference), not by their order.
std::int32_t clock();

}  // namespace conio

// Waits until the clock has advanced by Seconds (whole milliseconds,
// truncated; at most 2^31 - 1 of them), across the clock's wrap as well.
// Keys pressed meanwhile stay queued.
void Delay(float Seconds);
