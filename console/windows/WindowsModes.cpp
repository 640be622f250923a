/*
 * The constructor records the console's settings, Enter() replaces some of them, and Restore()
 * writes the recorded ones back without checking the results. Enter() sets the input mode first,
 * so a refusal throws before the code pages or the title are touched. Text goes to the console as
 * UTF-16, converted by Wide().
 */
#include "WindowsModes.h"

namespace sqx {

namespace {

// Keys as records, none of them handled by the console itself: Ctrl+C comes
// as a key, the window's size changes as events.
DWORD GameInputMode(DWORD found) {
    // Without ENABLE_PROCESSED_INPUT, Ctrl+C arrives as a record; the player's quick edit setting
    // is kept, which counts only with ENABLE_EXTENDED_FLAGS.
    return ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS | (found & ENABLE_QUICK_EDIT_MODE);
}

std::wstring ProgramFile() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return L"sqx";
        if (n < path.size()) return path.substr(0, n);
        // A result equal to the buffer's size means the path was cut, so 260 characters grow to
        // 520 and it is asked for again.
        path.resize(path.size() * 2);
    }
}

}  // namespace

std::wstring Wide(std::string_view utf8) {
    // MultiByteToWideChar fails on a length of zero.
    if (utf8.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

void WriteText(HANDLE out, std::string_view utf8) {
    const std::wstring wide = Wide(utf8);
    DWORD written = 0;
    WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

ConsoleError WindowsError(const std::string& what) {
    return ConsoleError(what + " (error " + std::to_string(GetLastError()) + ")");
}

WindowsModes::WindowsModes(HANDLE in, HANDLE out) : in_(in), out_(out) {
    // GetConsoleMode fails for a file or a pipe, so redirected input or output ends here.
    if (!GetConsoleMode(in, &inputMode_) || !GetConsoleMode(out, &outputMode_)) {
        throw ConsoleError(
            "needs a terminal: standard input and output must both be a console window");
    }
    inputCodePage_ = GetConsoleCP();
    outputCodePage_ = GetConsoleOutputCP();
    GetConsoleCursorInfo(out, &caret_);
    std::wstring title(1024, L'\0');
    title.resize(GetConsoleTitleW(title.data(), static_cast<DWORD>(title.size())));
    title_ = title;
}

void WindowsModes::Enter() {
    if (!SetConsoleMode(in_, GameInputMode(inputMode_))) {
        throw WindowsError("cannot set the console's input mode");
    }
    SetConsoleCP(CP_UTF8);
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleTitleW(ProgramFile().c_str());
}

void WindowsModes::Restore() {
    SetConsoleMode(in_, inputMode_);
    // Changed by OpenScreen, not by Enter().
    SetConsoleMode(out_, outputMode_);
    SetConsoleCP(inputCodePage_);
    SetConsoleOutputCP(outputCodePage_);
    SetConsoleTitleW(title_.c_str());
    // Hidden first, then as found: a console that only passes on changes
    // (wine's, in a terminal) shows the caret again too.
    CONSOLE_CURSOR_INFO hidden{caret_.dwSize, FALSE};
    SetConsoleCursorInfo(out_, &hidden);
    SetConsoleCursorInfo(out_, &caret_);
}

}  // namespace sqx
