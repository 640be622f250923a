/*
 * Checks rendered frames by feeding their bytes to a libvterm terminal and comparing what it shows
 * with the screen model. FrameChecker::Render draws a frame from the model and from what was shown
 * before, feeds it in, and returns the first difference as text, or an empty string if there is
 * none. Libvterm's callbacks count bells, scrolls and writes to the bottom-right cell, which the
 * final cells alone would not reveal. Rows and columns count from 0 here, while the model's cursor
 * and view rows count from 1.
 */
#include "EmulatedTerminal.h"

#include <vterm.h>

#include <cstdio>
#include <utility>

namespace sqx {

namespace {

// Cells 32-126 and 160-255 are characters; the renderer shows the rest as blanks.
char32_t ShownAs(unsigned char b) {
    return (b >= 0x20 && b < 0x7f) || b >= 0xa0 ? char32_t{b} : U' ';
}

// Lists code points, such as "U+0041 U+0301", since a cell may hold combining marks and a blank
// would not show in a message. The longest entry, " U+10FFFF", fits the buffer with room to spare.
std::string Describe(const std::u32string& chars) {
    std::string text;
    for (char32_t c : chars) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%sU+%04X", text.empty() ? "" : " ",
                      static_cast<unsigned>(c));
        text += hex;
    }
    return text;
}

std::string Place(int row, int column) {
    return "(row " + std::to_string(row + 1) + ", column " + std::to_string(column + 1) + ")";
}

// Empty when the caret is as expected. A negative row skips the position check, for a caret that
// is hidden or may stand anywhere.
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
// A terminal without an alternate screen has nothing to switch back to, so its screen is cleared
// instead.
std::string LeavingBytes(const TerminalCaps& caps) {
    return caps.Plain + (caps.LeaveAlternate.empty() ? caps.Clear : caps.LeaveAlternate) +
           caps.CaretOn;
}

// The emulator made to wrap at the right margin or not, as the terminal would.
std::string MarginMode(const TerminalCaps& caps) {
    // Sets or resets the terminal's auto-wrap mode, DEC private mode 7.
    return caps.AutoMargins ? "\x1b[?7h" : "\x1b[?7l";
}

std::string ScrollDifference(const EmulatedTerminal& term, const TerminalCaps& caps) {
    if (term.Seen().Moves != 0) return "the screen scrolled";
    // The alternate screen must be on exactly when the capabilities have a sequence for entering
    // it.
    if (term.Seen().Alternate != !caps.EnterAlternate.empty()) {
        return "the alternate screen is " + std::string(term.Seen().Alternate ? "on" : "off");
    }
    return {};
}

}  // namespace

// Libvterm calls plain functions with a user pointer, here the EmulatedTerminal given at
// registration; each callback casts it back and records into that terminal's own events. Returning
// 1 tells libvterm that the event was handled.
struct VtermCallbacks {
    static EmulatedTerminal::Events& Seen(void* term) {
        return static_cast<EmulatedTerminal*>(term)->seen_;
    }

    static int OnTermProp(VTermProp prop, VTermValue* value, void* term) {
        if (prop == VTERM_PROP_CURSORVISIBLE) Seen(term).CaretVisible = value->boolean != 0;
        if (prop == VTERM_PROP_ALTSCREEN) Seen(term).Alternate = value->boolean != 0;
        return 1;
    }

    static int OnBell(void* term) {
        ++Seen(term).Bells;
        return 1;
    }

    // Listening also keeps the screen from reporting the move as damage; its
    // cells are moved either way.
    static int OnMoveRect(VTermRect, VTermRect, void* term) {
        ++Seen(term).Moves;
        return 1;
    }

    // Without merging, a character written is damage to its one cell; a
    // clear damages the whole screen (which on a 1 x 1 screen looks the same).
    static int OnDamage(VTermRect rect, void* term) {
        const TerminalSize size = static_cast<EmulatedTerminal*>(term)->size_;
        // The end row and column are exclusive: on 80 x 25, the corner alone is rows 24 to 25,
        // columns 79 to 80. A 1 x 1 screen is left out, as a clear would count as a write there.
        if (size.Lines * size.Columns > 1 && rect.start_row == size.Lines - 1 &&
            rect.end_row == size.Lines && rect.start_col == size.Columns - 1 &&
            rect.end_col == size.Columns) {
            ++Seen(term).CornerWrites;
        }
        return 1;
    }

    // Libvterm keeps the pointer to this table rather than a copy, so it must be static. The null
    // entries are events nobody here needs.
    static constexpr VTermScreenCallbacks Table = {
        .damage = OnDamage,
        .moverect = OnMoveRect,
        .movecursor = nullptr,
        .settermprop = OnTermProp,
        .bell = OnBell,
        .resize = nullptr,
        .sb_pushline = nullptr,
        .sb_popline = nullptr,
    };
};

// The screen and state obtained from a VTerm belong to it and are freed with it, so they need no
// release of their own.
void EmulatedTerminal::Free::operator()(VTerm* vt) const { vterm_free(vt); }

EmulatedTerminal::EmulatedTerminal(TerminalSize size)
    : vt_(vterm_new(size.Lines, size.Columns)), size_(size) {
    vterm_set_utf8(vt_.get(), 1);
    VTermScreen* screen = vterm_obtain_screen(vt_.get());
    // Without this libvterm has no alternate buffer, and a program's switch to it would not be
    // reported.
    vterm_screen_enable_altscreen(screen, 1);
    // Registered before the reset, so that the initial caret state reported by the reset reaches
    // seen_. Libvterm keeps this pointer, so the object must not change its address afterwards.
    vterm_screen_set_callbacks(screen, &VtermCallbacks::Table, this);
    vterm_screen_reset(screen, 1);
}

EmulatedTerminal::~EmulatedTerminal() = default;

void EmulatedTerminal::Feed(std::string_view bytes) {
    vterm_input_write(vt_.get(), bytes.data(), bytes.size());
    // Delivers any damage still pending, so the counts are complete when Feed returns.
    vterm_screen_flush_damage(vterm_obtain_screen(vt_.get()));
}

void EmulatedTerminal::Resize(TerminalSize size) {
    // Shrinking may push rows up to keep the cursor in sight: the terminal's doing.
    const Events seen = seen_;
    vterm_set_size(vt_.get(), size.Lines, size.Columns);
    size_ = size;
    // Only these two counts are put back; the other events keep whatever the resize reported.
    seen_.Moves = seen.Moves;
    seen_.CornerWrites = seen.CornerWrites;
}

EmulatedTerminal::Cell EmulatedTerminal::CellAt(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(vterm_obtain_screen(vt_.get()), VTermPos{row, column}, &cell);
    int count = 0;
    while (count < VTERM_MAX_CHARS_PER_CELL && cell.chars[count] != 0) ++count;
    // An erased cell holds no characters while a written blank holds a space. Returning a space
    // for both makes them compare equal.
    if (count == 0) return {U" ", cell.width};
    return {std::u32string(cell.chars, cell.chars + count), cell.width};
}

int EmulatedTerminal::CursorRow() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
    return pos.row;
}

int EmulatedTerminal::CursorColumn() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
    return pos.col;
}

std::string EmulatedTerminal::RowText(int row) const {
    std::u32string text;
    for (int c = 0; c < size_.Columns; ++c) text += At(row, c);
    // On a row of blanks the search gives npos, and npos + 1 is 0, so the whole text is erased.
    text.erase(text.find_last_not_of(U' ') + 1);
    std::string utf8;
    for (char32_t ch : text) {
        if (ch < 0x80) {
            utf8 += static_cast<char>(ch);
        } else if (ch < 0x800) {
            // Two-byte UTF-8: U+00E9 gives 0xc3 (0xc0 | 3) and then 0xa9 (0x80 | 0x29).
            utf8 += static_cast<char>(0xc0 | (ch >> 6));
            utf8 += static_cast<char>(0x80 | (ch & 0x3f));
        } else {
            utf8 += "?";  // the renderer sends nothing beyond U+00FF
        }
    }
    return utf8;
}

// Compares cells first, then scrolling and the alternate screen, then the caret, and stops at the
// first difference. Cells outside the model's view must be blank, so leftovers in a larger
// terminal are caught too.
std::string ViewDifference(const EmulatedTerminal& term, const ScreenModel& model,
                           const TerminalCaps& caps) {
    const TerminalSize size = term.Size();
    for (int r = 0; r < size.Lines; ++r) {
        // Below the view the row is empty; inView is false there, so it is not indexed.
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
        // Turns the model's position into the terminal's: with ViewTop 1, cursor (1, 1) becomes
        // row 0, column 0.
        return CaretDifference(term, true, model.CursorY() - model.ViewTop(), model.CursorX() - 1);
    }
    if (caps.CaretOff.empty()) {
        // Nothing hides it: it waits in the corner.
        return CaretDifference(term, true, size.Lines - 1, size.Columns - 1);
    }
    return CaretDifference(term, false, -1, -1);
}

// Compares the notice with its spaces removed, so indentation and the blanks around line breaks do
// not matter, only the characters and their order.
std::string NoticeDifference(const EmulatedTerminal& term, const TerminalCaps& caps,
                             std::string_view gameName) {
    const TerminalSize size = term.Size();
    std::string want;
    for (const std::string& line : SmallTerminalNotice(size, gameName)) {
        for (char ch : line) {
            if (ch != ' ') want += ch;
        }
    }
    std::string shows;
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
    // A shortened notice passes only as a true prefix with text on every usable row: for "abcdef",
    // "abcd" is accepted then, but "abXd" is not.
    if (shows != want && !(cutShort && want.compare(0, shows.size(), shows) == 0)) {
        return "the notice reads \"" + shows + "\", spaces aside; it should read \"" + want + "\"";
    }
    std::string difference = ScrollDifference(term, caps);
    if (!difference.empty()) return difference;
    return CaretDifference(term, caps.CaretOff.empty(), -1, -1);
}

// Escapes the backslash as well, so that a real one cannot be mistaken for the start of an escape:
// ESC [ H becomes \x1b[H.
std::string Printable(std::string_view bytes) {
    std::string text;
    for (unsigned char b : bytes) {
        if (b >= 0x20 && b < 0x7f && b != '\\') {
            text += static_cast<char>(b);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            text += hex;
        }
    }
    return text;
}

FrameChecker::FrameChecker(TerminalCaps caps, TerminalSize size)
    : caps_(std::move(caps)), size_(size), term_(size) {
    // Uses the member, because the parameter has been moved from. The margin mode is set before
    // the first program bytes, so all of them meet the right wrapping.
    term_.Feed(MarginMode(caps_));
    term_.Feed(EnteringBytes(caps_));
}

void FrameChecker::Resize(TerminalSize size) {
    term_.Resize(size);
    size_ = size;
    // The resize may have moved or cut the rows, so what was last shown is no basis for sending
    // only changes.
    shown_.Stale = true;
}

void FrameChecker::SwitchCaps(TerminalCaps caps) {
    // The old screen must be left with the old sequences, so this comes before caps_ is replaced.
    term_.Feed(LeavingBytes(caps_));
    caps_ = std::move(caps);
    term_.Feed(MarginMode(caps_));
    term_.Feed(EnteringBytes(caps_));
    shown_.Stale = true;
}

std::string FrameChecker::Render() {
    Frame frame = RenderFrame(model_, shown_, caps_, glyphs_, size_, GameName);
    // A copy, because the counts run on over the checker's life and only this frame's share is
    // judged.
    const EmulatedTerminal::Events before = term_.Seen();
    bytes_ = std::move(frame.Bytes);
    shown_ = std::move(frame.Shown);
    term_.Feed(bytes_);
    ++frames_;
    if (!bytes_.empty()) ++framesWithBytes_;
    const int bells = term_.Seen().Bells - before.Bells;
    if (caps_.LastCellScrolls() && term_.Seen().CornerWrites != before.CornerWrites) {
        return "the frame wrote the bottom-right cell, which scrolls this terminal";
    }
    // Returns without touching beepsRung_, so beeps made while the notice is up still call for one
    // bell on the next frame of the view.
    if (size_.TooSmall()) {
        if (bells != 0) return "the notice rang the bell";
        return NoticeDifference(term_, caps_, GameName);
    }
    // Once a frame, however many beeps came since the last frame of the view.
    const int wantBells = model_.Beeps() != beepsRung_ ? 1 : 0;
    beepsRung_ = model_.Beeps();
    if (bells != wantBells) {
        return "the bell rang " + std::to_string(bells) + " times, not " +
               std::to_string(wantBells);
    }
    return ViewDifference(term_, model_, caps_);
}

}  // namespace sqx
