/*
 * Turns the model into the next output, measured against shown_, the record of what the terminal
 * holds, or through the line reader when that mode is on. Taking a frame replaces shown_, so
 * frames must be written in the order they were taken; after a lost write, Forget has to come
 * before the next one. Peek changes neither state.
 */
#include "Presenter.h"

#include <utility>

namespace sqx {

namespace {

// Lines that stay in the terminal's history, for reading back: the normal
// screen, never cleared.
TerminalCaps ForReader(TerminalCaps caps) {
    caps.EnterAlternate.clear();
    caps.LeaveAlternate.clear();
    caps.Clear.clear();
    return caps;
}

}  // namespace

Presenter::Presenter(TerminalCaps caps, GlyphTable glyphs, std::string gameName, bool reader)
    : caps_(reader ? ForReader(std::move(caps)) : std::move(caps)),
      glyphs_(glyphs),
      gameName_(std::move(gameName)) {
    if (reader) reader_.emplace();
}

Presenter::Output Presenter::Next(const ScreenModel& model, TerminalSize size) {
    if (reader_) {
        Output out{std::exchange(pending_, {}), 0};
        out.FrameAt = out.Bytes.size();
        out.Bytes += reader_->Next(model, size);
        return out;
    }
    Frame frame = RenderFrame(model, shown_, caps_, glyphs_, size, gameName_);
    shown_ = std::move(frame.Shown);
    Output out{std::exchange(pending_, {}), 0};
    out.FrameAt = out.Bytes.size();
    out.Bytes += frame.Bytes;
    return out;
}

std::optional<CellFrame> Presenter::NextCells(const ScreenModel& model, TerminalSize size) {
    Frame frame = RenderFrame(model, shown_, caps_, glyphs_, size, gameName_);
    if (frame.Bytes.empty()) return std::nullopt;
    // This has to run before the move below, while shown_ still holds the old screen.
    CellFrame cells = CellChanges(shown_, frame.Shown, glyphs_, size);
    shown_ = std::move(frame.Shown);
    return cells;
}

std::string Presenter::Peek(const ScreenModel& model, TerminalSize size) const {
    if (reader_) {
        // ReaderLines::Next empties its waiting lines and moves its announcer on, so it runs on a
        // copy.
        ReaderLines next = *reader_;
        return next.Next(model, size);
    }
    return RenderFrame(model, shown_, caps_, glyphs_, size, gameName_).Bytes;
}

}  // namespace sqx
