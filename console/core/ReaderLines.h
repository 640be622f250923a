// Reader mode's frames: instead of a screen redrawn in place, the screen's
// words as plain lines that a screen reader or a braille display reads as
// they come. Each announcement goes out whole, in one line that ends at the
// caret; nothing is spelled as symbols and the cursor is never placed.
// Pure, like the presenter that holds it.
#pragma once

#include <string>

#include "Announcer.h"
#include "FrameRenderer.h"
#include "ScreenModel.h"

namespace sqx {

class ReaderLines {
public:
    // The lines for what changed since the last call ("" if nothing did),
    // after those that read-back keys asked for meanwhile.
    std::string Next(const ScreenModel& model, TerminalSize size);
    // Keys the game never acts on, answered here and kept from it: "?"
    // repeats the last words; Tab reads a room row by row and says where
    // Dorvan and the exit are. Returns whether `key` is one.
    bool ReadBack(int key, const ScreenModel& model);

private:
    void Line(const std::string& words);

    Announcer announcer_;
    std::string lines_;  // waiting for the next frame
    std::string last_;   // the last words said
    bool toldTooSmall_ = false;
};

}  // namespace sqx
