// The screen the game is drawn on in the Windows console, one of three, all
// fed by the one presenter:
// - where the console processes VT sequences, the player's own buffer, the
//   presenter's bytes written as they are (WindowsVt.h), the alternate
//   screen entered and left by them as on a terminal;
// - elsewhere (the console before Windows 10, wine), a second screen buffer
//   made active for the game, the cells each frame changes (CellFrame.h)
//   written with WriteConsoleOutputCharacterW, the caret set with
//   SetConsoleCursorPosition and SetConsoleCursorInfo, the bell rung with
//   MessageBeep;
// - in reader mode, the player's own buffer, where the screen's new words
//   are appended as plain lines (ReaderLines.h) with WriteConsoleW: nothing
//   redrawn, no second buffer, no VT sequence, the caret never placed, so
//   that a screen reader reads each line at the caret as it comes.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "FrameRenderer.h"
#include "Presenter.h"
#include "ScreenModel.h"

namespace sqx {

class WindowsScreen {
public:
    WindowsScreen() = default;
    WindowsScreen(const WindowsScreen&) = delete;
    WindowsScreen& operator=(const WindowsScreen&) = delete;
    virtual ~WindowsScreen() = default;

    // Shows the game's screen in place of the player's.
    virtual void Enter() = 0;
    // The window's size now; none when the console does not tell.
    virtual std::optional<TerminalSize> WindowSize() = 0;
    // Brings the window up to date with the model.
    virtual void Present(const ScreenModel& model, TerminalSize size) = 0;
    // What the window shows is unknown (a resize): the next frame is whole.
    virtual void Forget() = 0;
    // The player's screen back in view. Once.
    virtual void Leave() = 0;
    virtual bool ProcessesVt() const = 0;
    // Reader mode's presenter, whose read-back keys the console answers;
    // null on the screens that draw the game.
    virtual Presenter* Reader() { return nullptr; }
};

// With `reader`, the reader's lines on `out`. Else the VT screen where the
// console processes VT sequences on `out` (its mode is set for them), else
// the second buffer. Throws ConsoleError when neither can be had.
std::unique_ptr<WindowsScreen> OpenScreen(HANDLE out, DWORD foundOutputMode,
                                          const std::string& gameName, bool reader);

}  // namespace sqx
