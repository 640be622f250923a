// The Windows console behind the console, and RunInTerminal for Windows.
//
// The alternate screen is a second screen buffer, made active for the game
// and dropped at the end, so the player's own buffer is never drawn on.
// Output: where the console processes VT sequences in that buffer (checked at
// start: "ESC [ 2 C" moves the cursor two columns, or is shown as text), each
// Present() sends the presenter's frame, the same bytes as for an xterm, in
// one WriteConsoleW. Elsewhere (the classic console before Windows 10, wine)
// the rows that changed are written with WriteConsoleOutputCharacterW and the
// caret set with SetConsoleCursorPosition and SetConsoleCursorInfo.
// Input: key records from ReadConsoleInputW, turned into UTF-8 and decoded by
// the same KeyDecoder as a terminal's bytes (WindowsKeys.h); Ctrl+C is byte 3
// (a CTRL_C_EVENT is put back into the input as that key). Waiting:
// WindowsWait.h.
// The end: both console modes, both code pages and the title put back, the
// last view printed on the player's buffer (ProgramEnd.h), however the
// program ends, closing the window too.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Console.h"
#include "ConsoleError.h"
#include "ExitStatus.h"
#include "FrameRenderer.h"
#include "LastScreen.h"
#include "Presenter.h"
#include "ProgramEnd.h"
#include "TerminalCaps.h"
#include "TerminalConsole.h"
#include "WindowsKeys.h"
#include "WindowsWait.h"

namespace sqx {

namespace {

// ---- text between UTF-8 and the console's UTF-16 --------------------------

std::wstring Wide(std::string_view utf8) {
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

// ---- what the console was found as ----------------------------------------

struct ConsoleState {
    DWORD InputMode = 0;
    DWORD OutputMode = 0;
    UINT InputCodePage = 0;
    UINT OutputCodePage = 0;
    CONSOLE_CURSOR_INFO Caret{25, TRUE};
    std::wstring Title;
};

ConsoleState SaveConsole(HANDLE in, HANDLE out) {
    ConsoleState state;
    if (!GetConsoleMode(in, &state.InputMode) || !GetConsoleMode(out, &state.OutputMode)) {
        throw ConsoleError(
            "needs a terminal: standard input and output must both be a console window");
    }
    state.InputCodePage = GetConsoleCP();
    state.OutputCodePage = GetConsoleOutputCP();
    GetConsoleCursorInfo(out, &state.Caret);
    std::wstring title(1024, L'\0');
    title.resize(GetConsoleTitleW(title.data(), static_cast<DWORD>(title.size())));
    state.Title = title;
    return state;
}

// Keys as records, none of them handled by the console itself: Ctrl+C comes
// as a key, the window's size changes as events.
DWORD GameInputMode(DWORD found) {
    return ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS | (found & ENABLE_QUICK_EDIT_MODE);
}

// Whether the buffer takes VT sequences: a cursor move of two columns moves
// the cursor two columns only where it is processed, not shown as text.
bool ProcessesVt(HANDLE screen) {
    if (!SetConsoleMode(screen, ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                    DISABLE_NEWLINE_AUTO_RETURN)) {
        return false;
    }
    SetConsoleCursorPosition(screen, {0, 0});
    WriteText(screen, "\x1b[2C");
    CONSOLE_SCREEN_BUFFER_INFO info;
    return GetConsoleScreenBufferInfo(screen, &info) && info.dwCursorPosition.X == 2 &&
           info.dwCursorPosition.Y == 0;
}

// The console's VT: an xterm's, but the alternate screen is the second
// buffer and the title is set through the console.
TerminalCaps VtCaps() {
    TerminalCaps caps = XtermCaps();
    caps.EnterAlternate.clear();
    caps.LeaveAlternate.clear();
    caps.TitleStart.clear();
    caps.TitleEnd.clear();
    return caps;
}

std::wstring ProgramFile() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return L"sqx";
        if (n < path.size()) return path.substr(0, n);
        path.resize(path.size() * 2);
    }
}

// ---- the console -----------------------------------------------------------

class WindowsConsole final : public Console {
public:
    // Throws ConsoleError, the console left as it was, when it cannot be set up.
    WindowsConsole(HANDLE in, HANDLE out, const char* gameName);
    WindowsConsole(const WindowsConsole&) = delete;
    WindowsConsole& operator=(const WindowsConsole&) = delete;
    ~WindowsConsole() override { Restore(); }

    // Puts the console back as it was found and prints the last view. Once.
    void Restore();

protected:
    std::int64_t NowMs() override;
    void Present() override;
    void AwaitInput(std::optional<std::int64_t> deadlineMs) override;
    [[noreturn]] void Break() override { std::exit(ExitStatus::Break); }

private:
    void PresentRows();
    void PresentNotice();
    void Resize();
    void PauseClock(bool paused);
    // Takes the input records waiting; false when there were none.
    bool ReadInput();

    HANDLE in_;
    HANDLE out_;
    std::string gameName_;
    ConsoleState found_;
    InputWait wait_;
    HANDLE screen_ = INVALID_HANDLE_VALUE;
    bool restored_ = false;

    std::int64_t start_ = CounterNow();
    std::int64_t paused_ = 0;
    std::int64_t pausedSince_ = 0;
    bool clockPaused_ = false;

    TerminalSize size_{ViewRows, GridColumns};
    COORD origin_{0, 0};  // the window's top left in the buffer
    GlyphTable glyphs_ = GlyphTable::Utf8();
    std::optional<Presenter> vt_;  // the VT path's; none on the console API's
    // The console API path's picture of the buffer.
    ViewCopy shown_;
    bool shownStale_ = true;
    bool caretShown_ = true;
    int beepsRung_ = 0;
    std::uint64_t shownVersion_ = ~std::uint64_t{0};

    std::optional<KeyDecoder> noticeDecoder_;
    KeyRecordText keyText_;

    EndStep restore_{EndStage::RestoreTerminal, [this](EndCause) { Restore(); },
                     EndStep::SignalSafety::Yes};
};

WindowsConsole::WindowsConsole(HANDLE in, HANDLE out, const char* gameName)
    : in_(in), out_(out), gameName_(gameName), found_(SaveConsole(in, out)) {
    screen_ =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (screen_ == INVALID_HANDLE_VALUE) throw WindowsError("cannot make a screen buffer");
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(out_, &info)) {
        // The second buffer as large as the window, so it has no scrolling.
        SetConsoleScreenBufferSize(
            screen_, {static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
                      static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)});
    }
    if (ProcessesVt(screen_)) {
        vt_.emplace(VtCaps(), glyphs_, gameName_);
    } else {
        SetConsoleMode(screen_, ENABLE_PROCESSED_OUTPUT);
    }
    if (!SetConsoleMode(in_, GameInputMode(found_.InputMode))) {
        const ConsoleError error = WindowsError("cannot set the console's input mode");
        CloseHandle(screen_);
        throw error;
    }
    SetConsoleCP(CP_UTF8);
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleTitleW(ProgramFile().c_str());
    SetConsoleActiveScreenBuffer(screen_);
    SetUtf8Input(true);
    Resize();
}

void WindowsConsole::Restore() {
    if (restored_) return;
    restored_ = true;
    // The game's buffer blanked before it goes: a console that does not draw
    // the player's buffer again when it is back (wine's, in a terminal) then
    // shows no game under the last screen printed.
    CONSOLE_SCREEN_BUFFER_INFO game;
    if (GetConsoleScreenBufferInfo(screen_, &game)) {
        DWORD written = 0;
        FillConsoleOutputCharacterW(
            screen_, L' ', static_cast<DWORD>(game.dwSize.X) * static_cast<DWORD>(game.dwSize.Y),
            {0, 0}, &written);
        SetConsoleCursorPosition(screen_, {0, 0});
    }
    SetConsoleActiveScreenBuffer(out_);
    CloseHandle(screen_);
    SetConsoleMode(in_, found_.InputMode);
    SetConsoleMode(out_, found_.OutputMode);
    SetConsoleCP(found_.InputCodePage);
    SetConsoleOutputCP(found_.OutputCodePage);
    SetConsoleTitleW(found_.Title.c_str());
    // Hidden first, then as found: a console that only passes on changes
    // (wine's, in a terminal) shows the caret again too.
    CONSOLE_CURSOR_INFO hidden{found_.Caret.dwSize, FALSE};
    SetConsoleCursorInfo(out_, &hidden);
    SetConsoleCursorInfo(out_, &found_.Caret);
    int width = 0;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(out_, &info))
        width = info.srWindow.Right - info.srWindow.Left + 1;
    // Writing the last column moves the console's cursor on at once.
    static char last[LastScreenBytes];
    const std::size_t n = RenderLastScreen(ViewCopy(Screen()), glyphs_, width, true, last);
    WriteText(out_, std::string_view(last, n));
}

// ---- the clock --------------------------------------------------------------

std::int64_t WindowsConsole::NowMs() {
    std::int64_t running = CounterNow() - start_ - paused_;
    if (clockPaused_) running -= CounterNow() - pausedSince_;
    return running * 1000 / CounterFrequency();
}

// The clock stands still while the window is too small, so no pause runs
// out unseen.
void WindowsConsole::PauseClock(bool paused) {
    if (paused == clockPaused_) return;
    if (paused) {
        pausedSince_ = CounterNow();
    } else {
        paused_ += CounterNow() - pausedSince_;
    }
    clockPaused_ = paused;
}

// ---- drawing ------------------------------------------------------------------

void WindowsConsole::Present() {
    if (restored_) return;
    if (vt_) {
        const Presenter::Output out = vt_->Next(Screen(), size_);
        if (!out.Bytes.empty()) WriteText(screen_, out.Bytes);
        return;
    }
    if (size_.TooSmall()) {
        PresentNotice();
    } else {
        PresentRows();
    }
}

// The rows that differ from what the buffer shows, each written whole.
void WindowsConsole::PresentRows() {
    const ScreenModel& model = Screen();
    if (model.Version() == shownVersion_ && !shownStale_) return;
    const ViewCopy view(model);
    for (int row = 0; row < ViewRows; ++row) {
        if (!shownStale_ && view.Row(row) == shown_.Row(row)) continue;
        std::string text;
        for (const char cell : view.Row(row)) text += glyphs_[static_cast<unsigned char>(cell)];
        const std::wstring wide = Wide(text);
        DWORD written = 0;
        WriteConsoleOutputCharacterW(screen_, wide.data(), static_cast<DWORD>(wide.size()),
                                     {origin_.X, static_cast<SHORT>(origin_.Y + row)}, &written);
    }
    shown_ = view;
    shownStale_ = false;
    shownVersion_ = model.Version();
    // The caret at the cursor, hidden while the cursor is parked below the view.
    const bool caret = model.CursorInView();
    if (caret) {
        SetConsoleCursorPosition(
            screen_, {static_cast<SHORT>(origin_.X + model.CursorX() - 1),
                      static_cast<SHORT>(origin_.Y + model.CursorY() - model.ViewTop())});
    }
    if (caret != caretShown_) {
        CONSOLE_CURSOR_INFO info{25, caret ? TRUE : FALSE};
        SetConsoleCursorInfo(screen_, &info);
        caretShown_ = caret;
    }
    if (model.Beeps() != beepsRung_) {
        beepsRung_ = model.Beeps();
        MessageBeep(MB_OK);
    }
}

// The small-window notice, from the top left, each line wrapped to the window.
void WindowsConsole::PresentNotice() {
    if (!shownStale_) return;
    const DWORD cells = static_cast<DWORD>(size_.Lines) * static_cast<DWORD>(size_.Columns);
    DWORD written = 0;
    FillConsoleOutputCharacterW(screen_, L' ', cells, origin_, &written);
    SHORT row = 0;
    const auto width = static_cast<std::size_t>(size_.Columns > 0 ? size_.Columns : 1);
    for (const std::string& line : SmallTerminalNotice(size_, gameName_)) {
        const std::wstring wide = Wide(line);
        for (std::size_t at = 0; at < wide.size() || at == 0; at += width) {
            const std::wstring part = wide.substr(at, width);
            WriteConsoleOutputCharacterW(screen_, part.data(), static_cast<DWORD>(part.size()),
                                         {origin_.X, static_cast<SHORT>(origin_.Y + row++)},
                                         &written);
            if (wide.empty()) break;
        }
    }
    shownStale_ = false;
}

// The window's size, from the game's buffer.
void WindowsConsole::Resize() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(screen_, &info)) {
        size_ = {info.srWindow.Bottom - info.srWindow.Top + 1,
                 info.srWindow.Right - info.srWindow.Left + 1};
        origin_ = {info.srWindow.Left, info.srWindow.Top};
    }
    PauseClock(size_.TooSmall());
    if (!size_.TooSmall()) noticeDecoder_.reset();
    shownStale_ = true;
    if (vt_) vt_->Forget();
    if (!vt_) {
        DWORD written = 0;
        FillConsoleOutputCharacterW(
            screen_, L' ', static_cast<DWORD>(size_.Lines) * static_cast<DWORD>(size_.Columns),
            origin_, &written);
    }
}

// ---- input ----------------------------------------------------------------------

void WindowsConsole::AwaitInput(std::optional<std::int64_t> deadlineMs) {
    std::optional<std::int64_t> deadline;
    if (deadlineMs && !clockPaused_) {
        deadline = start_ + paused_ + *deadlineMs * CounterFrequency() / 1000;
        // Whole milliseconds: the clock reads the deadline once it is passed.
        if (*deadlineMs * CounterFrequency() % 1000 != 0) ++*deadline;
    }
    for (;;) {
        const InputWait::Woken woken = wait_.Wait(in_, deadline);
        // A wait that cannot work would spin: the game ends as on a hang-up.
        if (woken == InputWait::Woken::Failed) std::exit(ExitStatus::Break);
        if (woken == InputWait::Woken::Deadline || ReadInput()) return;
    }
}

bool WindowsConsole::ReadInput() {
    INPUT_RECORD records[128];
    DWORD count = 0;
    if (!ReadConsoleInputW(in_, records, 128, &count)) std::exit(ExitStatus::Break);
    std::string bytes;
    bool resized = false;
    for (DWORD i = 0; i < count; ++i) {
        if (records[i].EventType == KEY_EVENT) keyText_.Add(records[i].Event.KeyEvent, bytes);
        if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) resized = true;
    }
    if (resized) {
        Resize();
        Present();
    }
    if (bytes.empty()) return resized;
    if (size_.TooSmall()) {
        // Keys typed at the notice act on nothing; Ctrl+C still quits.
        if (!noticeDecoder_) noticeDecoder_.emplace(true);
        if (noticeDecoder_->Feed(bytes, NowMs()).Break) Break();
        return true;
    }
    Deliver(bytes, NowMs());
    return true;
}

// ---- Ctrl+C and closing the window ---------------------------------------------

HANDLE breakInput = INVALID_HANDLE_VALUE;

// Runs on a thread of its own. Ctrl+C and Ctrl+Break become the key Ctrl+C,
// for the next key read to act on; closing the window, logging off or
// shutting down end the program, the console put back first.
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

int Refuse(const char* prefix, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", prefix, what.c_str());
    return ExitStatus::Refused;
}

}  // namespace

int RunInTerminal(const char* /*invokedAs*/, int (*body)(), const TerminalTexts& texts,
                  const TerminalRunOptions& options) {
    if (options.RecordPath != nullptr) {
        return Refuse(texts.MessagePrefix, "--record is not available on Windows");
    }
    if (options.Reader) {
        return Refuse(texts.MessagePrefix, "--reader is not available on Windows yet");
    }
    SetEndReportPrefix(texts.MessagePrefix);
    const EndStep detach(EndStage::DetachStreams, [](EndCause) { DetachStreams(); });
    std::optional<WindowsConsole> console;
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    try {
        console.emplace(in, GetStdHandle(STD_OUTPUT_HANDLE), texts.GameName);
    } catch (const ConsoleError& error) {
        const std::string what = error.what();
        const bool noConsole = what.rfind("needs a terminal", 0) == 0;
        return Refuse(texts.MessagePrefix,
                      (noConsole ? "" : "cannot set up the terminal: ") + what);
    }
    breakInput = in;
    SetConsoleCtrlHandler(OnControlEvent, TRUE);
    SetUnhandledExceptionFilter(OnCrash);
    int status = 0;
    {
        ConsoleSession session(*console);
        status = body();
    }
    RunEndSteps(EndCause::Exit);
    return status;
}

}  // namespace sqx
