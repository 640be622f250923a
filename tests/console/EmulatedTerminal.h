// A terminal emulator nobody here wrote (libvterm) to show the renderer's
// frames on, and the checks that what it shows is the model's view. Shared by
// the renderer's oracle tests and its fuzz harness.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "FrameRenderer.h"
#include "ScreenModel.h"
#include "TerminalCaps.h"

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
    // Row `row` as UTF-8, trailing blanks removed.
    std::string RowText(int row) const;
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

private:
    struct Free {
        void operator()(VTerm* vt) const;
    };
    friend struct VtermCallbacks;

    std::unique_ptr<VTerm, Free> vt_;
    TerminalSize size_;
    Events seen_;
};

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

// Bytes as text, control bytes and backslashes as \xNN.
std::string Printable(std::string_view bytes);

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
