// A terminal emulator nobody here wrote (libvterm), fed what a program sends
// to its terminal and read back cell by cell: the oracle of the renderer's
// tests and fuzzer, and the screen the bench watches the game on.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "FrameRenderer.h"

struct VTerm;

namespace sqx {

// An xterm-like screen in UTF-8, with an alternate screen, of the given size.
class EmulatedTerminal {
public:
    explicit EmulatedTerminal(TerminalSize size);
    ~EmulatedTerminal();
    EmulatedTerminal(const EmulatedTerminal&) = delete;
    EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

    void Feed(std::string_view bytes);
    void Resize(TerminalSize size);

    TerminalSize Size() const { return size_; }
    struct Cell {
        // One character, or a base and its combining marks; a blank for a
        // cell never written.
        std::u32string Chars;
        int Width = 1;  // 2 for a wide character
    };
    // The cell at (row, column), both from 0.
    Cell CellAt(int row, int column) const;
    std::u32string At(int row, int column) const { return CellAt(row, column).Chars; }
    int CursorRow() const;
    int CursorColumn() const;
    // Row `row` (from 0) as UTF-8, trailing blanks removed.
    std::string RowText(int row) const;
    // `length` cells from (row, column), from 0, as UTF-8; blanks kept.
    std::string TextAt(int row, int column, int length) const;
    // The rows numbered from 1 beside a bar, for a message.
    std::string Dump() const;
    // What the emulator reported through its callbacks so far.
    struct Events {
        bool CaretVisible = true;
        bool Alternate = false;
        int Bells = 0;
        int Moves = 0;  // a part of the screen moved (scrolled) as a block, by bytes fed
        // A character written into the bottom-right cell, which would have
        // scrolled a terminal without xenl.
        int CornerWrites = 0;
    };
    const Events& Seen() const { return seen_; }
    // Called with (row, column), from 0, for each character written, as it
    // is written: a screen can be watched for texts that are written over
    // again with the same letters.
    void WatchWrites(std::function<void(int row, int column)> written) {
        written_ = std::move(written);
    }

private:
    struct Free {
        void operator()(VTerm* vt) const;
    };
    friend struct VtermCallbacks;

    std::unique_ptr<VTerm, Free> vt_;
    TerminalSize size_;
    Events seen_;
    std::function<void(int, int)> written_;
};

}  // namespace sqx
