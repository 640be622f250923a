// The game's pauses and the clearing of its dialogue band (rows 18-25).
#pragma once

#include "conio.h"  // Delay

// Blanks columns 1-79 of rows 18-25; leaves the cursor at (80, 25).
void TextClear();
