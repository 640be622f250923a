#include "WindowsScreen.h"

#include "CellFrame.h"
#include "Presenter.h"
#include "WindowsModes.h"
#include "WindowsVt.h"

namespace sqx {

namespace {

std::optional<TerminalSize> SizeOf(const CONSOLE_SCREEN_BUFFER_INFO& info) {
    return TerminalSize{info.srWindow.Bottom - info.srWindow.Top + 1,
                        info.srWindow.Right - info.srWindow.Left + 1};
}

// Whether `screen` takes VT sequences: a cursor move of two columns moves
// the cursor two columns only where it is processed, not shown as text (as
// wine does, which accepts the mode).
bool MovesByVt(HANDLE screen) {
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

// The check is made on a buffer of its own, never shown, so that nothing the
// check writes can reach the player's screen.
bool ConsoleProcessesVt() {
    const HANDLE probe =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return false;
    const bool processes = MovesByVt(probe);
    CloseHandle(probe);
    return processes;
}

// ---- the player's buffer, by VT --------------------------------------------

class VtScreen final : public WindowsScreen {
public:
    VtScreen(HANDLE out, const std::string& gameName) : out_(out), vt_(gameName) {}

    void Enter() override {}  // with the first frame
    std::optional<TerminalSize> WindowSize() override {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (!GetConsoleScreenBufferInfo(out_, &info)) return std::nullopt;
        return SizeOf(info);
    }
    void Present(const ScreenModel& model, TerminalSize size) override {
        const std::string bytes = vt_.Next(model, size);
        if (!bytes.empty()) WriteText(out_, bytes);
    }
    void Forget() override { vt_.Forget(); }
    void Leave() override { WriteText(out_, vt_.Leaving()); }
    bool ProcessesVt() const override { return true; }

private:
    HANDLE out_;
    WindowsVt vt_;
};

// ---- a second buffer, cell by cell -----------------------------------------

class BufferScreen final : public WindowsScreen {
public:
    BufferScreen(HANDLE out, const std::string& gameName);
    ~BufferScreen() override;

    void Enter() override { SetConsoleActiveScreenBuffer(screen_); }
    std::optional<TerminalSize> WindowSize() override;
    void Present(const ScreenModel& model, TerminalSize size) override;
    void Forget() override { presenter_.Forget(); }
    void Leave() override;
    bool ProcessesVt() const override { return false; }

private:
    void Apply(const CellFrame& frame, TerminalSize size);

    HANDLE out_;
    HANDLE screen_;
    // The presenter's frames are not sent: only the cells they change are
    // written, so the capabilities only shape the frames.
    Presenter presenter_;
    COORD origin_{0, 0};  // the window's top left in the buffer
    bool caretShown_ = true;
};

BufferScreen::BufferScreen(HANDLE out, const std::string& gameName)
    : out_(out),
      screen_(CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        CONSOLE_TEXTMODE_BUFFER, nullptr)),
      presenter_(XtermCaps(), GlyphTable::Utf8(), gameName) {
    if (screen_ == INVALID_HANDLE_VALUE) throw WindowsError("cannot make a screen buffer");
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(out_, &info)) {
        // The second buffer as large as the window, so it has no scrolling.
        SetConsoleScreenBufferSize(
            screen_, {static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
                      static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)});
    }
    SetConsoleMode(screen_, ENABLE_PROCESSED_OUTPUT);
}

BufferScreen::~BufferScreen() {
    if (screen_ != INVALID_HANDLE_VALUE) CloseHandle(screen_);
}

std::optional<TerminalSize> BufferScreen::WindowSize() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen_, &info)) return std::nullopt;
    origin_ = {info.srWindow.Left, info.srWindow.Top};
    return SizeOf(info);
}

void BufferScreen::Present(const ScreenModel& model, TerminalSize size) {
    if (const std::optional<CellFrame> frame = presenter_.NextCells(model, size)) {
        Apply(*frame, size);
    }
}

void BufferScreen::Apply(const CellFrame& frame, TerminalSize size) {
    DWORD written = 0;
    if (frame.Clear) {
        FillConsoleOutputCharacterW(
            screen_, L' ', static_cast<DWORD>(size.Lines) * static_cast<DWORD>(size.Columns),
            origin_, &written);
    }
    for (const CellWrite& write : frame.Writes) {
        const std::wstring wide = Wide(write.Text);
        WriteConsoleOutputCharacterW(screen_, wide.data(), static_cast<DWORD>(wide.size()),
                                     {static_cast<SHORT>(origin_.X + write.Column),
                                      static_cast<SHORT>(origin_.Y + write.Row)},
                                     &written);
    }
    if (frame.CaretShown) {
        SetConsoleCursorPosition(screen_, {static_cast<SHORT>(origin_.X + frame.CaretColumn),
                                           static_cast<SHORT>(origin_.Y + frame.CaretRow)});
    }
    if (frame.CaretShown != caretShown_) {
        CONSOLE_CURSOR_INFO info{25, frame.CaretShown ? TRUE : FALSE};
        SetConsoleCursorInfo(screen_, &info);
        caretShown_ = frame.CaretShown;
    }
    if (frame.Bell) MessageBeep(MB_OK);
}

// The game's buffer blanked before it goes: a console that does not draw
// the player's buffer again when it is back (wine's, in a terminal) then
// shows no game under the last screen printed.
void BufferScreen::Leave() {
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
    screen_ = INVALID_HANDLE_VALUE;
}

// ---- reader mode: lines on the player's buffer -----------------------------

class ReaderScreen final : public WindowsScreen {
public:
    ReaderScreen(HANDLE out, const std::string& gameName)
        : out_(out), presenter_(WindowsVtCaps(), GlyphTable::Utf8(), gameName, true) {}

    void Enter() override {}
    std::optional<TerminalSize> WindowSize() override {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (!GetConsoleScreenBufferInfo(out_, &info)) return std::nullopt;
        return SizeOf(info);
    }
    // Each line in one write, at the console's cursor, where the last ended.
    void Present(const ScreenModel& model, TerminalSize size) override {
        const std::string lines = presenter_.Next(model, size).Bytes;
        if (!lines.empty()) WriteText(out_, lines);
    }
    void Forget() override {}  // lines are never drawn again
    void Leave() override {}
    bool ProcessesVt() const override { return false; }
    Presenter* Reader() override { return &presenter_; }

private:
    HANDLE out_;
    Presenter presenter_;
};

}  // namespace

std::unique_ptr<WindowsScreen> OpenScreen(HANDLE out, DWORD foundOutputMode,
                                          const std::string& gameName, bool reader) {
    // Line feeds and wrapping as the console does them for any program's text.
    if (reader) {
        SetConsoleMode(out, foundOutputMode | ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
        return std::make_unique<ReaderScreen>(out, gameName);
    }
    if (ConsoleProcessesVt() &&
        SetConsoleMode(out, foundOutputMode | ENABLE_PROCESSED_OUTPUT |
                                ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN)) {
        return std::make_unique<VtScreen>(out, gameName);
    }
    return std::make_unique<BufferScreen>(out, gameName);
}

}  // namespace sqx
