// What a terminal can do, as plain values: the sequences the console sends
// and the margin flags that decide how the last cell is drawn. Read once from
// terminfo for the real terminal (Terminfo.h), or built by hand for an xterm
// (the browser) and in tests, so nothing but Terminfo.cpp needs the terminal
// library.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace sqx {

struct TerminalCaps {
    std::string Clear;           // clear: blank screen, cursor home
    std::string EnterAlternate;  // smcup: alternate screen on ("" if none)
    std::string LeaveAlternate;  // rmcup
    std::string CaretOn;         // cnorm
    std::string CaretOff;        // civis ("" if the caret cannot be hidden)
    std::string Bell;            // bel
    std::string Plain;           // sgr0: attributes off
    // cup: the bytes that put the cursor at (row, column), both from 0.
    std::function<std::string(int row, int column)> CursorTo;
    bool AutoMargins = true;       // am: writing the last column wraps
    bool EatNewlineGlitch = true;  // xenl: ...only at the next character
    // What opens and closes the window's title: TS or tsl and fsl, or
    // ESC ] 2 ; and BEL in a family known to take it; "" where the terminal
    // takes no title.
    std::string TitleStart;
    std::string TitleEnd;
    // BE / BD: bracketed paste on and off, or ESC [ ? 2004 h / l in a
    // family known to have it; "" where the terminal has none.
    std::string PasteOn;
    std::string PasteOff;

    // Writing the bottom-right cell would scroll the screen.
    bool LastCellScrolls() const { return AutoMargins && !EatNewlineGlitch; }
    // The bytes that title the window `text` (TitleStart, text, TitleEnd),
    // or "" where the terminal takes no title. `text` is safe to send:
    // TitleText.
    std::string TitleSequence(std::string_view text) const;
};

// The text of a window title naming `path`: every control byte (and, in
// UTF-8, every byte that is not part of a character) shown as '?', and a
// path longer than MaxTitlePathBytes shortened to "..." and its end.
inline constexpr std::size_t MaxTitlePathBytes = 256;
std::string TitleText(std::string_view path, bool utf8);

// An xterm's sequences (also what xterm.js and most emulators take).
TerminalCaps XtermCaps();

}  // namespace sqx
