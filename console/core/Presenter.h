// The one presenter that every back end shares (the terminal, the browser
// page, the Windows console and, through the terminal's frames, the
// recording): from the model, the terminal's capabilities and glyphs, what
// the terminal shows and the bytes waiting to go out ahead of the next frame,
// to the bytes of that frame, all in one write; or, for a screen written cell
// by cell, to the cells that frame changes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "CellFrame.h"
#include "FrameRenderer.h"
#include "ReaderLines.h"
#include "ScreenModel.h"
#include "TerminalCaps.h"

namespace sqx {

class Presenter {
public:
    // With `reader`, each frame is the screen's new words as plain lines
    // (ReaderLines.h), and the terminal keeps its normal screen: no
    // alternate screen, no clearing at the end.
    Presenter(TerminalCaps caps, GlyphTable glyphs, std::string gameName, bool reader = false);

    // Bytes to send ahead of the next frame (the modes, the title).
    void SendFirst(std::string_view bytes) { pending_ += bytes; }

    struct Output {
        std::string Bytes;        // what to write: the waiting bytes, then the frame
        std::size_t FrameAt = 0;  // where the frame starts in Bytes
        std::string_view Frame() const { return std::string_view(Bytes).substr(FrameAt); }
    };
    // The next frame, taken: from now on the terminal is taken to show it.
    Output Next(const ScreenModel& model, TerminalSize size);
    // The next frame, taken, as the cells it changes: for a screen written
    // cell by cell; none when nothing changed. The bytes waiting stay for
    // the next Next().
    std::optional<CellFrame> NextCells(const ScreenModel& model, TerminalSize size);
    // The frame that would come next, without taking it.
    std::string Peek(const ScreenModel& model, TerminalSize size) const;
    // What the terminal shows is unknown (a write that did not get through,
    // a resize, a stop): the next frame draws it whole.
    void Forget() { shown_.Stale = true; }
    // A read-back key of reader mode, answered in the next frame: true keeps
    // it from the game. Never one outside reader mode.
    bool Reading() const { return reader_.has_value(); }
    bool ReadBack(int key, const ScreenModel& model) {
        return reader_ && reader_->ReadBack(key, model);
    }

    const TerminalCaps& Caps() const { return caps_; }
    const GlyphTable& Glyphs() const { return glyphs_; }

private:
    TerminalCaps caps_;
    GlyphTable glyphs_;
    std::string gameName_;
    ShownScreen shown_;
    std::string pending_;
    std::optional<ReaderLines> reader_;
};

}  // namespace sqx
