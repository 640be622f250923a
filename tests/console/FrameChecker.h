// The renderer's frames shown on the emulated terminal, and the checks that
// what it shows is the model's view. Shared by the renderer's oracle tests
// and its fuzz harness.
#pragma once

#include <string>
#include <string_view>

#include "EmulatedTerminal.h"
#include "FrameRenderer.h"
#include "ScreenModel.h"
#include "TerminalCaps.h"

namespace sqx {

// The first way in which the terminal differs from the model after a frame of
// the view, or "" if it shows the view: every cell of the view (the last one
// left out when the renderer must skip it), the caret's place and whether it
// is shown, and that nothing scrolled. A cell byte that is no character shows
// as a blank.
std::string ViewDifference(const EmulatedTerminal& term, const ScreenModel& model,
                           const TerminalCaps& caps);

// The same for the small-terminal notice: its text in reading order, spaces
// aside, as far as the rows reach; the rest blank; the caret hidden.
std::string NoticeDifference(const EmulatedTerminal& term, const TerminalCaps& caps,
                             std::string_view gameName);

// The console's side of the renderer, on an emulated terminal: a model to
// change, what the terminal shows, its capabilities and size. Each Render()
// sends one frame to the emulator and says how its screen differs from the
// model's view (or the notice), "" if it does not.
class FrameChecker {
public:
    FrameChecker(TerminalCaps caps, TerminalSize size);

    ScreenModel& Model() { return model_; }
    // The window changed size: the console draws the next frame whole.
    void Resize(TerminalSize size);
    // Stopped and continued on a terminal with other capabilities: the
    // guard's leaving and entering bytes, and the next frame whole.
    void SwitchCaps(TerminalCaps caps);

    std::string Render();
    const std::string& LastBytes() const { return bytes_; }
    int FramesCompared() const { return frames_; }
    int FramesWithBytes() const { return framesWithBytes_; }
    const EmulatedTerminal& Terminal() const { return term_; }

    static constexpr std::string_view GameName = "The game";

private:
    ScreenModel model_;
    ShownScreen shown_;
    TerminalCaps caps_;
    GlyphTable glyphs_ = GlyphTable::Utf8();
    TerminalSize size_;
    EmulatedTerminal term_;
    std::string bytes_;
    int beepsRung_ = 0;
    int frames_ = 0;
    int framesWithBytes_ = 0;
};

}  // namespace sqx
