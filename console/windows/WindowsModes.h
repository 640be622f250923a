// The Windows console's settings: how it was found (both modes, both code
// pages, the caret and the title), what the game sets (keys as records,
// UTF-8 both ways, the program's file as the title), and all of it put back
// at the end. Also the text between UTF-8 and the console's UTF-16.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "ConsoleError.h"

namespace sqx {

std::wstring Wide(std::string_view utf8);
// Writes `utf8` at the console's cursor.
void WriteText(HANDLE out, std::string_view utf8);
// `what` failed, with the system's error number.
ConsoleError WindowsError(const std::string& what);

class WindowsModes {
public:
    // Keeps how the console was found. Throws ConsoleError when standard
    // input and output are not both a console.
    WindowsModes(HANDLE in, HANDLE out);

    // Sets the game's input mode, the code pages and the title. Throws
    // ConsoleError when the input mode is refused.
    void Enter();
    // Puts back all that Enter() and the screens (WindowsScreen.h) changed,
    // the output mode too.
    void Restore();

    HANDLE In() const { return in_; }
    HANDLE Out() const { return out_; }
    DWORD FoundOutputMode() const { return outputMode_; }

private:
    HANDLE in_;
    HANDLE out_;
    DWORD inputMode_ = 0;
    DWORD outputMode_ = 0;
    UINT inputCodePage_ = 0;
    UINT outputCodePage_ = 0;
    CONSOLE_CURSOR_INFO caret_{25, TRUE};
    std::wstring title_;
};

}  // namespace sqx
