/*
 * Sets up modes and screen and undoes both once, whether the constructor fails, an end step runs
 * or the destructor does; Restore() then prints the last view on the player's own screen.
 */
#include "WindowsGuard.h"

#include <string_view>

#include "LastScreen.h"

namespace sqx {

WindowsGuard::WindowsGuard(HANDLE in, HANDLE out, const std::string& gameName, bool reader)
    : modes_(in, out),
      screen_(OpenScreen(out, modes_.FoundOutputMode(), gameName, reader)),
      reader_(reader) {
    try {
        modes_.Enter();
    } catch (...) {
        // A constructor that throws runs no destructor, so the output mode OpenScreen set is put
        // back here.
        screen_.reset();
        modes_.Restore();
        restored_ = true;
        throw;
    }
    screen_->Enter();
}

void WindowsGuard::Restore() {
    if (restored_) return;
    // Set first, so a repeated call returns at once.
    restored_ = true;
    screen_->Leave();
    modes_.Restore();
    if (model_ == nullptr) return;
    int width = 0;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(modes_.Out(), &info)) {
        width = info.srWindow.Right - info.srWindow.Left + 1;
    }
    // Writing the last column moves the console's cursor on at once.
    static char last[LastScreenBytes];
    const ViewCopy view(*model_);
    const std::size_t n = reader_ ? RenderLastLines(view, last)
                                  : RenderLastScreen(view, GlyphTable::Utf8(), width, true, last);
    WriteText(modes_.Out(), std::string_view(last, n));
}

}  // namespace sqx
