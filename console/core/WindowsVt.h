// The Windows console's output where it processes VT sequences (Windows
// Terminal, and the Windows 10 console with ENABLE_VIRTUAL_TERMINAL_PROCESSING):
// every byte of the run, as for an xterm, on the player's own buffer. The
// alternate screen is "CSI ? 1049 h", as on a terminal; the title is the
// console's own (SetConsoleTitleW) and keys come as input records, so
// neither has bytes here. Pure, so that a test can replay the bytes on an
// emulator.
#pragma once

#include <string>

#include "FrameRenderer.h"
#include "Presenter.h"
#include "ScreenModel.h"
#include "TerminalCaps.h"

namespace sqx {

// An xterm's capabilities without the title's and the paste's bytes.
TerminalCaps WindowsVtCaps();

class WindowsVt {
public:
    explicit WindowsVt(std::string gameName);

    // The next frame's bytes; the first one enters the alternate screen.
    std::string Next(const ScreenModel& model, TerminalSize size);
    // What the console shows is unknown (a resize): the next frame is whole.
    void Forget() { presenter_.Forget(); }
    // The bytes that leave the game's screen: plain text, the player's
    // screen back, the caret shown. None if the game's screen was never
    // entered.
    std::string Leaving() const;

    const GlyphTable& Glyphs() const { return presenter_.Glyphs(); }

private:
    Presenter presenter_;
    bool entered_ = false;
};

}  // namespace sqx
