/*
 * Builds the xterm sequences and prepares window titles. A path goes through TitleText first,
 * which replaces controls, and then through TitleSequence, which adds the terminal's opening and
 * closing bytes.
 */
#include "TerminalCaps.h"

#include "Utf8.h"

namespace sqx {

std::string TerminalCaps::TitleSequence(std::string_view text) const {
    if (TitleStart.empty()) return {};
    return TitleStart + std::string(text) + TitleEnd;
}

std::string TitleText(std::string_view path, bool utf8) {
    std::string text;
    for (std::size_t i = 0; i < path.size();) {
        // A length of 0 means no well-formed character starts here; one byte is then replaced and
        // reading resumes at the next, so a broken sequence cannot swallow what follows.
        const std::size_t length = utf8 ? Utf8SequenceAt(path.substr(i)) : 1;
        if (length == 0) {
            text += '?';
            ++i;
            continue;
        }
        const std::string_view character = path.substr(i, length);
        if (IsControlCharacter(character, utf8)) {
            text += '?';
        } else {
            text += character;
        }
        i += length;
    }
    if (text.size() <= MaxTitlePathBytes) return text;
    // Keeps the last 253 bytes, which with the dots make 256. In UTF-8 the start then moves past
    // continuation bytes, so the cut never leaves half a character.
    std::size_t from = text.size() - (MaxTitlePathBytes - 3);
    while (utf8 && from < text.size() &&
           IsUtf8Continuation(static_cast<unsigned char>(text[from]))) {
        ++from;
    }
    return "..." + text.substr(from);
}

TerminalCaps XtermCaps() {
    TerminalCaps caps;
    caps.Clear = "\x1b[H\x1b[2J";
    caps.EnterAlternate = "\x1b[?1049h";
    caps.LeaveAlternate = "\x1b[?1049l";
    caps.CaretOn = "\x1b[?25h";
    caps.CaretOff = "\x1b[?25l";
    // One-letter strings built whole: GCC 12 at -O3 warns falsely (-Wrestrict)
    // when one is assigned from a literal.
    caps.Bell = std::string(1, '\a');
    caps.Plain = "\x1b[m";
    // Callers count from 0 and the sequence from 1: (0, 0) gives row 1, column 1.
    caps.CursorTo = [](int row, int column) {
        return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
    };
    caps.AutoMargins = true;
    caps.EatNewlineGlitch = true;
    caps.TitleStart = "\x1b]2;";
    caps.TitleEnd = std::string(1, '\a');
    caps.PasteOn = "\x1b[?2004h";
    caps.PasteOff = "\x1b[?2004l";
    return caps;
}

}  // namespace sqx
