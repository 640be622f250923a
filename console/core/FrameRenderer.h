// The frame renderer: from the model's view, what the terminal shows now and
// what the terminal can do, to the bytes of one frame and what the terminal
// shows after it. Pure: no I/O and no globals, so a test can feed its bytes
// to an emulator and compare screens.
//
// A frame sends only the cells that differ from what is shown, each cursor
// move as the shorter of a jump and rewriting the cells on the way; after a
// clear of the model it clears the terminal instead when that is shorter. A
// frame that changes nothing is empty. While the terminal is smaller than the
// view the frame is a notice instead, drawn once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "GlyphTable.h"
#include "ScreenModel.h"
#include "TerminalCaps.h"

namespace sqx {

struct TerminalSize {
    int Lines = 0;
    int Columns = 0;
    bool TooSmall() const { return Lines < ViewRows || Columns < GridColumns; }
};

// What the terminal shows, as far as frames sent so far tell.
struct ShownScreen {
    std::vector<unsigned char> Cells =
        std::vector<unsigned char>(static_cast<std::size_t>(GridColumns) * ViewRows, ' ');
    int Row = -1;  // the terminal's cursor, from 0; -1 when unknown
    int Column = -1;
    bool CaretShown = true;
    int BeepsRung = 0;
    std::uint64_t Version = ~std::uint64_t{0};  // of the model last drawn
    // Unknown to us (first frame, after a resize or a stop): draw it whole.
    bool Stale = true;
    // While the notice shows: its rows as drawn, from the top; else none.
    std::vector<std::string> Notice;

    unsigned char& At(int row, int column) {
        return Cells[static_cast<std::size_t>(row) * GridColumns +
                     static_cast<std::size_t>(column)];
    }
    unsigned char At(int row, int column) const {
        return Cells[static_cast<std::size_t>(row) * GridColumns +
                     static_cast<std::size_t>(column)];
    }
};

struct Frame {
    std::string Bytes;
    ShownScreen Shown;
};

// The next frame. `gameName` opens the small-terminal notice's first line.
Frame RenderFrame(const ScreenModel& model, const ShownScreen& shown, const TerminalCaps& caps,
                  const GlyphTable& glyphs, TerminalSize size, std::string_view gameName);

// The notice shown while the terminal is too small, one line a string,
// before word-wrapping to the window.
std::vector<std::string> SmallTerminalNotice(TerminalSize size, std::string_view gameName);

}  // namespace sqx
