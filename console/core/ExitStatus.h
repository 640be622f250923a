// The statuses the console ends the program with, each defined here alone.
#pragma once

namespace sqx::ExitStatus {

// No usable terminal, a terminal that cannot be set up, a recording file
// that cannot be opened, or the console used before it was opened.
inline constexpr int Refused = 1;
// An error that ends the game once it runs: out of memory.
inline constexpr int Error = 1;
// Ctrl+C at a key read, a hang-up, an interrupt, a terminal gone or a wait
// that cannot work.
inline constexpr int Break = 255;

}  // namespace sqx::ExitStatus
