// A frame for a screen that is written cell by cell rather than sent bytes
// (the Windows console without VT, the scripted console's window): what a
// frame of the renderer (FrameRenderer.h) changed, as runs of text to write
// in place, the caret and the bell. It comes from the renderer's own picture
// of the screen before and after the frame, so the notice and the view read
// the same as on a terminal, word for word.
#pragma once

#include <string>
#include <vector>

#include "FrameRenderer.h"

namespace sqx {

struct CellWrite {
    int Row = 0;  // from 0, in the window
    int Column = 0;
    std::string Text;  // in the glyphs' bytes, one glyph a cell
};

struct CellFrame {
    bool Clear = false;  // the whole window blanked first
    std::vector<CellWrite> Writes;
    bool CaretShown = false;
    int CaretRow = 0;  // where the caret is, while shown
    int CaretColumn = 0;
    bool Bell = false;
};

// What the frame that took the screen from `before` to `after` changed, on a
// window of `size`.
CellFrame CellChanges(const ShownScreen& before, const ShownScreen& after, const GlyphTable& glyphs,
                      TerminalSize size);

// A window of text that cell frames are applied to: what the player sees on
// a screen written cell by cell. Pure.
class CellScreen {
public:
    explicit CellScreen(TerminalSize size = {ViewRows, GridColumns});

    // The window changed size: blank, as a console's new buffer would be.
    void Resize(TerminalSize size);
    void Apply(const CellFrame& frame);

    TerminalSize Size() const { return size_; }
    // Row `row` (from 0) as UTF-8, trailing blanks removed.
    std::string Row(int row) const;
    bool CaretShown() const { return caretShown_; }
    int CaretRow() const { return caretRow_; }
    int CaretColumn() const { return caretColumn_; }
    int Bells() const { return bells_; }

private:
    TerminalSize size_;
    std::vector<std::vector<std::string>> cells_;  // a glyph a cell, row by row
    bool caretShown_ = true;
    int caretRow_ = 0;
    int caretColumn_ = 0;
    int bells_ = 0;
};

}  // namespace sqx
