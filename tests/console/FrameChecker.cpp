/*
 * Judges each frame by its effect: bytes from RenderFrame go to an emulated terminal, whose cells,
 * caret and event counts are then compared with what the model or the small-terminal notice calls
 * for. Render() ties this together, choosing the view or the notice by the terminal's size. The
 * shown screen returned by one frame is the input to the next, so the frames form a chain. Both
 * comparisons return text for the first mismatch found, and an empty string means a match.
 */
#include "FrameChecker.h"

#include <cstdio>
#include <utility>

namespace sqx {

namespace {

// Cells 32-126 and 160-255 are characters; the renderer shows the rest as blanks.
char32_t ShownAs(unsigned char b) {
    // Latin-1 bytes equal their code points, so 0xe9 becomes U+00E9, while 0x7f and 0x80-0x9f
    // become blanks.
    return (b >= 0x20 && b < 0x7f) || b >= 0xa0 ? char32_t{b} : U' ';
}

std::string Describe(const std::u32string& chars) {
    std::string text;
    for (char32_t c : chars) {
        char hex[16];
        // At most a space, "U+", eight hex digits and the terminator: 12 of the 16 bytes.
        std::snprintf(hex, sizeof hex, "%sU+%04X", text.empty() ? "" : " ",
                      static_cast<unsigned>(c));
        text += hex;
    }
    return text;
}

// Takes positions from 0 and prints them from 1, so (0, 79) reads "row 1, column 80".
std::string Place(int row, int column) {
    return "(row " + std::to_string(row + 1) + ", column " + std::to_string(column + 1) + ")";
}

// A negative row means that the cursor may be anywhere; only its visibility is compared then.
std::string CaretDifference(const EmulatedTerminal& term, bool shown, int row, int column) {
    if (term.Seen().CaretVisible != shown) {
        return std::string("the caret is ") + (shown ? "hidden" : "shown");
    }
    if (row >= 0 && (term.CursorRow() != row || term.CursorColumn() != column)) {
        return "the cursor is at " + Place(term.CursorRow(), term.CursorColumn()) +
               ", the model's at " + Place(row, column);
    }
    return {};
}

// What the guard sends on entering and leaving the program's screen.
std::string EnteringBytes(const TerminalCaps& caps) { return caps.EnterAlternate + caps.Plain; }
// Without an alternate screen to leave, the screen is cleared instead.
std::string LeavingBytes(const TerminalCaps& caps) {
    return caps.Plain + (caps.LeaveAlternate.empty() ? caps.Clear : caps.LeaveAlternate) +
           caps.CaretOn;
}

// The emulator made to wrap at the right margin or not, as the terminal would.
std::string MarginMode(const TerminalCaps& caps) {
    return caps.AutoMargins ? "\x1b[?7h" : "\x1b[?7l";
}

std::string ScrollDifference(const EmulatedTerminal& term, const TerminalCaps& caps) {
    // Moves is a running count that is not reset here, so one scroll also fails the frames after
    // it.
    if (term.Seen().Moves != 0) return "the screen scrolled";
    if (term.Seen().Alternate != !caps.EnterAlternate.empty()) {
        return "the alternate screen is " + std::string(term.Seen().Alternate ? "on" : "off");
    }
    return {};
}

}  // namespace

std::string ViewDifference(const EmulatedTerminal& term, const ScreenModel& model,
                           const TerminalCaps& caps) {
    const TerminalSize size = term.Size();
    for (int r = 0; r < size.Lines; ++r) {
        // The model counts rows from 1. Rows below the view get an empty string, which inView
        // keeps from being indexed.
        const std::string_view row = r < ViewRows ? model.ViewRow(r + 1) : std::string_view{};
        for (int c = 0; c < size.Columns; ++c) {
            const bool lastCell = r == size.Lines - 1 && c == size.Columns - 1;
            if (lastCell && caps.LastCellScrolls()) continue;  // never written, on purpose
            const bool inView = r < ViewRows && c < GridColumns;
            const std::u32string want(
                1, inView ? ShownAs(static_cast<unsigned char>(row[static_cast<std::size_t>(c)]))
                          : U' ');
            const EmulatedTerminal::Cell shows = term.CellAt(r, c);
            if (shows.Chars != want || shows.Width != 1) {
                return Place(r, c) + " shows " + Describe(shows.Chars) + " of width " +
                       std::to_string(shows.Width) + ", the view has " + Describe(want);
            }
        }
    }
    std::string difference = ScrollDifference(term, caps);
    if (!difference.empty()) return difference;
    if (model.CursorInView()) {
        // Converts to the emulator's count from 0: a cursor on row ViewTop() is on row 0, and
        // CursorX() 1 is column 0.
        return CaretDifference(term, true, model.CursorY() - model.ViewTop(), model.CursorX() - 1);
    }
    if (caps.CaretOff.empty()) {
        // Nothing hides it: it waits in the corner.
        return CaretDifference(term, true, size.Lines - 1, size.Columns - 1);
    }
    return CaretDifference(term, false, -1, -1);
}

std::string NoticeDifference(const EmulatedTerminal& term, const TerminalCaps& caps,
                             std::string_view gameName) {
    const TerminalSize size = term.Size();
    std::string want;
    // Spaces are dropped on both sides, so the row at which a word wraps makes no difference.
    for (const std::string& line : SmallTerminalNotice(size, gameName)) {
        for (char ch : line) {
            if (ch != ' ') want += ch;
        }
    }
    std::string shows;
    // An empty row means there was still room, so missing text cannot be excused as cut short.
    bool everyRowUsed = true;
    // Only the last cell is left out where writing it scrolls: a last row of one.
    const bool lastRowUnusable = caps.LastCellScrolls() && size.Columns == 1;
    for (int r = 0; r < size.Lines; ++r) {
        const std::string text = term.RowText(r);
        if (text.empty() && !(lastRowUnusable && r == size.Lines - 1)) everyRowUsed = false;
        for (char ch : text) {
            if (ch != ' ') shows += ch;
        }
    }
    // Cut short only when the rows ran out.
    const bool cutShort = shows.size() < want.size() && everyRowUsed;
    // A prefix passes only with the rows used up: "abcd" for "abcdef" is accepted if no usable row
    // is empty, otherwise reported.
    if (shows != want && !(cutShort && want.compare(0, shows.size(), shows) == 0)) {
        return "the notice reads \"" + shows + "\", spaces aside; it should read \"" + want + "\"";
    }
    std::string difference = ScrollDifference(term, caps);
    if (!difference.empty()) return difference;
    return CaretDifference(term, caps.CaretOff.empty(), -1, -1);
}

FrameChecker::FrameChecker(TerminalCaps caps, TerminalSize size)
    : caps_(std::move(caps)), size_(size), term_(size) {
    // The margin mode comes first, so it is already in force for any frame.
    term_.Feed(MarginMode(caps_));
    term_.Feed(EnteringBytes(caps_));
}

void FrameChecker::Resize(TerminalSize size) {
    term_.Resize(size);
    // RenderFrame draws for size_ while the checks read the emulator's size, so the two must
    // change together.
    size_ = size;
    shown_.Stale = true;
}

void FrameChecker::SwitchCaps(TerminalCaps caps) {
    // Leaving needs the old capabilities, so this goes before they are replaced.
    term_.Feed(LeavingBytes(caps_));
    caps_ = std::move(caps);
    term_.Feed(MarginMode(caps_));
    term_.Feed(EnteringBytes(caps_));
    shown_.Stale = true;
}

std::string FrameChecker::Render() {
    Frame frame = RenderFrame(model_, shown_, caps_, glyphs_, size_, GameName);
    // A copy, because Seen() refers to counters that Feed() changes; this frame's bells and corner
    // writes are the differences.
    const EmulatedTerminal::Events before = term_.Seen();
    bytes_ = std::move(frame.Bytes);
    shown_ = std::move(frame.Shown);
    term_.Feed(bytes_);
    ++frames_;
    if (!bytes_.empty()) ++framesWithBytes_;
    const int bells = term_.Seen().Bells - before.Bells;
    // ViewDifference skips this cell on such terminals, so a write there is caught here.
    if (caps_.LastCellScrolls() && term_.Seen().CornerWrites != before.CornerWrites) {
        return "the frame wrote the bottom-right cell, which scrolls this terminal";
    }
    if (size_.TooSmall()) {
        // Returns before beepsRung_ is updated, so beeps made during the notice are still due in
        // the next view frame.
        if (bells != 0) return "the notice rang the bell";
        return NoticeDifference(term_, caps_, GameName);
    }
    // Once a frame, however many beeps came since the last frame of the view.
    const int wantBells = model_.Beeps() != beepsRung_ ? 1 : 0;
    // Updated before the comparison, so a wrong bell count is not carried into the next frame. If
    // Beeps() went from 2 to 5, one ring is expected now and none next time.
    beepsRung_ = model_.Beeps();
    if (bells != wantBells) {
        return "the bell rang " + std::to_string(bells) + " times, not " +
               std::to_string(wantBells);
    }
    return ViewDifference(term_, model_, caps_);
}

}  // namespace sqx
