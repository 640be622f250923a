// The timed pause and the clearing of the dialogue band (rows 18-25).
#pragma once

// Waits until the clock has advanced by Seconds (whole milliseconds,
// truncated; at most 2^31 - 1 of them), across the clock's wrap as well.
// Keys pressed meanwhile stay queued.
void Delay(float Seconds);
// Blanks columns 1-79 of rows 18-25; leaves the cursor at (80, 25).
void TextClear();
