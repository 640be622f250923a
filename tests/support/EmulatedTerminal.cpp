/*
 * Runs the bytes a program sends through libvterm and answers questions about the resulting
 * screen. Feed parses them, and while it runs libvterm calls back into VtermCallbacks, which
 * updates seen_ and calls the watcher in written_. The readers keep no copy of the screen: they
 * ask libvterm for cells and cursor at each call. size_ is the one thing held twice, and the row
 * loops and the corner test need it to match libvterm's own size.
 */
#include "EmulatedTerminal.h"

#include <vterm.h>

#include <utility>

#include "Text.h"

namespace sqx {

// The void* each callback gets is the `this` that the constructor registered, so an
// EmulatedTerminal must stay at one address for its whole life.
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
        auto* self = static_cast<EmulatedTerminal*>(term);
        const TerminalSize size = self->size_;
        // End rows and columns are exclusive: a character at row 4, column 7 arrives as rows 4 to
        // 5, columns 7 to 8.
        if (self->written_ && rect.end_row == rect.start_row + 1 &&
            rect.end_col == rect.start_col + 1) {
            self->written_(rect.start_row, rect.start_col);
        }
        if (size.Lines * size.Columns > 1 && rect.start_row == size.Lines - 1 &&
            rect.end_row == size.Lines && rect.start_col == size.Columns - 1 &&
            rect.end_col == size.Columns) {
            ++Seen(term).CornerWrites;
        }
        return 1;
    }

    // libvterm keeps the pointer to this table, not a copy, so it has to outlive every screen.
    // Events with a null entry are not listened to.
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

// The screen and the state obtained from a VTerm belong to it and go with it; they are not freed
// separately.
void EmulatedTerminal::Free::operator()(VTerm* vt) const { vterm_free(vt); }

EmulatedTerminal::EmulatedTerminal(TerminalSize size)
    : vt_(vterm_new(size.Lines, size.Columns)), size_(size) {
    vterm_set_utf8(vt_.get(), 1);
    VTermScreen* screen = vterm_obtain_screen(vt_.get());
    // Without this libvterm refuses a program's switch to the alternate screen, and Alternate
    // would stay false.
    vterm_screen_enable_altscreen(screen, 1);
    // Registered before the reset, so that the properties the reset sets already reach seen_.
    vterm_screen_set_callbacks(screen, &VtermCallbacks::Table, this);
    vterm_screen_reset(screen, 1);
}

EmulatedTerminal::~EmulatedTerminal() = default;

void EmulatedTerminal::Feed(std::string_view bytes) {
    vterm_input_write(vt_.get(), bytes.data(), bytes.size());
    vterm_screen_flush_damage(vterm_obtain_screen(vt_.get()));
}

// The two counts are put back because rows moved or cells redrawn by the resize were not sent by
// the program. Callbacks during vterm_set_size still see the old size_; what they add to
// CornerWrites is dropped with the rest.
void EmulatedTerminal::Resize(TerminalSize size) {
    // Shrinking may push rows up to keep the cursor in sight: the terminal's doing.
    const Events seen = seen_;
    vterm_set_size(vt_.get(), size.Lines, size.Columns);
    size_ = size;
    seen_.Moves = seen.Moves;
    seen_.CornerWrites = seen.CornerWrites;
}

EmulatedTerminal::Cell EmulatedTerminal::CellAt(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(vterm_obtain_screen(vt_.get()), VTermPos{row, column}, &cell);
    // The characters end at a zero only if the array is not full, hence the bound. An e with a
    // combining accent gives 2; a cell never written gives 0 and is returned as a blank.
    int count = 0;
    while (count < VTERM_MAX_CHARS_PER_CELL && cell.chars[count] != 0) ++count;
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
    std::string utf8;
    for (char32_t ch : support::TrimmedRight(text)) support::AppendUtf8(utf8, ch);
    return utf8;
}

// `length` counts cells, not bytes, and is cut at the right edge: on 80 columns, 5 cells from
// column 78 give columns 78 and 79 only.
std::string EmulatedTerminal::TextAt(int row, int column, int length) const {
    std::string utf8;
    for (int c = column; c < column + length && c < size_.Columns; ++c) {
        for (char32_t ch : At(row, c)) support::AppendUtf8(utf8, ch);
    }
    return utf8;
}

std::string EmulatedTerminal::Dump() const {
    std::string out;
    for (int r = 0; r < size_.Lines; ++r) {
        // Rows 1 to 9 get a space in front, so the bars line up down to row 99.
        if (r < 9) out += ' ';
        out += std::to_string(r + 1);
        out += '|';
        out += RowText(r);
        out += '\n';
    }
    return out;
}

}  // namespace sqx
