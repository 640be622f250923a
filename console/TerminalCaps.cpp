/*
 * Fills in a fixed set of xterm control sequences and behaviour flags, with no terminfo lookup.
 */
#include "TerminalCaps.h"

namespace sqx {

TerminalCaps XtermCaps() {
    TerminalCaps caps;
    caps.Clear = "\x1b[H\x1b[2J";
    caps.EnterAlternate = "\x1b[?1049h";
    caps.LeaveAlternate = "\x1b[?1049l";
    caps.CaretOn = "\x1b[?25h";
    caps.CaretOff = "\x1b[?25l";
    caps.Bell = "\a";
    caps.Plain = "\x1b[m";
    // Rows and columns count from 0 here but from 1 in the sequence: (0, 4) gives ESC [ 1 ; 5 H.
    caps.CursorTo = [](int row, int column) {
        return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
    };
    caps.AutoMargins = true;
    caps.EatNewlineGlitch = true;
    caps.Titles = true;
    return caps;
}

}  // namespace sqx
