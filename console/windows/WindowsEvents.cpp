#include "WindowsEvents.h"

#include "ExitStatus.h"
#include "ProgramEnd.h"

namespace sqx {

namespace {

// Where the control handler, on a thread of its own, writes Ctrl+C.
HANDLE breakInput = INVALID_HANDLE_VALUE;

BOOL WINAPI OnControlEvent(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        INPUT_RECORD record{};
        record.EventType = KEY_EVENT;
        record.Event.KeyEvent.bKeyDown = TRUE;
        record.Event.KeyEvent.wRepeatCount = 1;
        record.Event.KeyEvent.wVirtualKeyCode = 'C';
        record.Event.KeyEvent.uChar.UnicodeChar = 3;
        record.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
        DWORD written = 0;
        WriteConsoleInputW(breakInput, &record, 1, &written);
        return TRUE;
    }
    RunEndSteps(EndCause::Signal);
    ExitProcess(ExitStatus::Break);
}

// A crash (an access violation, say) puts the console back too, then goes
// on to Windows' own report.
LONG WINAPI OnCrash(EXCEPTION_POINTERS* /*exception*/) {
    RunEndSteps(EndCause::Signal);
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

std::optional<ConsoleInput> InputRecords::Read() {
    INPUT_RECORD records[128];
    DWORD count = 0;
    if (!ReadConsoleInputW(in_, records, 128, &count)) return std::nullopt;
    ConsoleInput input;
    for (DWORD i = 0; i < count; ++i) {
        if (records[i].EventType == KEY_EVENT) keyText_.Add(records[i].Event.KeyEvent, input.Bytes);
        if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) input.Resized = true;
    }
    return input;
}

void HandleConsoleEvents(HANDLE in) {
    breakInput = in;
    SetConsoleCtrlHandler(OnControlEvent, TRUE);
    SetUnhandledExceptionFilter(OnCrash);
}

}  // namespace sqx
