// The Windows console's guard: the one owner of every change made to the
// console (its modes, WindowsModes.h, and the game's screen,
// WindowsScreen.h). It registers the restore with the end of the program
// (ProgramEnd.h), so that every way out, closing the window too, puts the
// console back as it was found and prints the last view on the player's
// screen.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "ProgramEnd.h"
#include "ScreenModel.h"
#include "WindowsModes.h"
#include "WindowsScreen.h"

namespace sqx {

class WindowsGuard {
public:
    // Throws ConsoleError, the console left as it was, when it cannot be set up.
    // With `reader`, reader mode's screen (WindowsScreen.h), and the last view
    // printed as its lines.
    WindowsGuard(HANDLE in, HANDLE out, const std::string& gameName, bool reader);
    WindowsGuard(const WindowsGuard&) = delete;
    WindowsGuard& operator=(const WindowsGuard&) = delete;
    ~WindowsGuard() { Restore(); }

    // The screen whose view is printed again at the end.
    void Watch(const ScreenModel& model) { model_ = &model; }
    WindowsScreen& Screen() { return *screen_; }
    HANDLE In() const { return modes_.In(); }

    // Done once: the player's screen back, the console's settings as found,
    // the last view printed.
    void Restore();
    bool Restored() const { return restored_; }

private:
    WindowsModes modes_;
    std::unique_ptr<WindowsScreen> screen_;
    const ScreenModel* model_ = nullptr;
    bool reader_;
    bool restored_ = false;
    EndStep restore_{EndStage::RestoreTerminal, [this](EndCause) { Restore(); },
                     EndStep::SignalSafety::Yes};
};

}  // namespace sqx
