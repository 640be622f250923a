/*
 * Turns screen models into terminal output relative to shown_, the state left by the last frame
 * produced. Next and NextCells both move shown_ forward, while Peek renders without changing it.
 */
#include "Presenter.h"

#include <utility>

namespace sqx {

Presenter::Presenter(TerminalCaps caps, GlyphTable glyphs, std::string gameName)
    : caps_(std::move(caps)), glyphs_(glyphs), gameName_(std::move(gameName)) {}

Presenter::Output Presenter::Next(const ScreenModel& model, TerminalSize size) {
    Frame frame = RenderFrame(model, shown_, caps_, glyphs_, size, gameName_);
    shown_ = std::move(frame.Shown);
    // Emptying pending_ sends its bytes just once, ahead of the frame; six of them make FrameAt 6.
    Output out{std::exchange(pending_, {}), 0};
    out.FrameAt = out.Bytes.size();
    out.Bytes += frame.Bytes;
    return out;
}

std::optional<CellFrame> Presenter::NextCells(const ScreenModel& model, TerminalSize size) {
    Frame frame = RenderFrame(model, shown_, caps_, glyphs_, size, gameName_);
    if (frame.Bytes.empty()) return std::nullopt;
    // Must precede the assignment below, as it compares the old state with the new.
    CellFrame cells = CellChanges(shown_, frame.Shown, glyphs_, size);
    shown_ = std::move(frame.Shown);
    return cells;
}

std::string Presenter::Peek(const ScreenModel& model, TerminalSize size) const {
    return RenderFrame(model, shown_, caps_, glyphs_, size, gameName_).Bytes;
}

}  // namespace sqx
