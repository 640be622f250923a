// What comes in from the Windows console: the input records (keys as the
// bytes a terminal would send, WindowsKeys.h, and the window's resizes), and
// the console's control events: Ctrl+C and Ctrl+Break become the key Ctrl+C
// for the next key read; closing the window, logging off, shutting down and
// a crash end the program through its end steps (ProgramEnd.h).
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "WindowsKeys.h"

namespace sqx {

struct ConsoleInput {
    std::string Bytes;  // typed, UTF-8
    bool Resized = false;
};

class InputRecords {
public:
    explicit InputRecords(HANDLE in) : in_(in) {}
    // The records waiting; none when they cannot be read.
    std::optional<ConsoleInput> Read();

private:
    HANDLE in_;
    KeyRecordText keyText_;
};

// Installs the control handler, which writes Ctrl+C into `in`, and the crash
// filter. For the rest of the program.
void HandleConsoleEvents(HANDLE in);

}  // namespace sqx
