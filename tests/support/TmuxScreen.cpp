/*
 * Turns captured or expected terminal text into screens a test can compare. UTF-8 is decoded to
 * code points wherever a column matters, so one code point counts as one cell, and is encoded
 * again for the result. A ScreenLayout gathers placed texts in a grid of blanks and passes its
 * rows to Screen, whose constructor trims them just as it trims captured rows, so the two kinds
 * can be compared with ==.
 */
#include "TmuxScreen.h"

#include <sstream>
#include <utility>

#include "Text.h"

namespace e2e {

namespace {

// The lead byte gives the number of continuation bytes, and each of those adds six bits: C3 A9
// gives 3, then (3 << 6) | 0x29 = 0xE9. Input is not validated: a stray continuation byte becomes
// a character of its own, and a sequence cut off by the end of the text yields what was read so
// far.
std::u32string DecodeUtf8(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
        char32_t cp = extra == 0 ? byte : byte & (0x3F >> extra);
        std::size_t j = i + 1;
        for (; j < text.size() && j <= i + extra; ++j) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
        }
        out.push_back(cp);
        i = j;
    }
    return out;
}

std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    for (char32_t cp : text) support::AppendUtf8(out, cp);
    return out;
}

}  // namespace

std::size_t Utf8Length(std::string_view text) { return DecodeUtf8(text).size(); }

Screen::Screen(std::vector<std::string> rows, int width) : rows_(std::move(rows)), width_(width) {
    for (auto& row : rows_) {
        row = support::TrimmedRight(row);
    }
}

const std::string& Screen::Row(int row) const {
    // Static, because the function returns a reference that must outlive the call.
    static const std::string none;
    return row >= 1 && row <= Height() ? rows_[static_cast<std::size_t>(row - 1)] : none;
}

std::string Screen::TextAt(int col, int row, int length) const {
    std::u32string cells = DecodeUtf8(Row(row));
    std::u32string out;
    for (int c = col; c < col + length; ++c) {
        auto index = static_cast<std::size_t>(c - 1);
        // For c below 1 the index has wrapped to a huge value; testing c first makes such cells
        // blank. Columns 3 to 6 of "abcd" read as "cd" and two blanks.
        out.push_back(c >= 1 && index < cells.size() ? cells[index] : U' ');
    }
    return EncodeUtf8(out);
}

bool Screen::HasTextAt(int col, int row, std::string_view text) const {
    // The length is in characters, not bytes, to match TextAt's columns. Blanks at the end of the
    // text match the trimmed part of a row.
    return TextAt(col, row, static_cast<int>(Utf8Length(text))) == text;
}

bool Screen::Contains(std::string_view text) const { return FindRow(text) != 0; }

int Screen::FindRow(std::string_view text) const {
    for (int row = 1; row <= Height(); ++row) {
        // Rows are trimmed, so a text ending in a blank is not found at the end of a row.
        if (Row(row).find(text) != std::string::npos) {
            return row;
        }
    }
    return 0;
}

bool Screen::IsBlank() const {
    for (const auto& row : rows_) {
        if (!row.empty()) {
            return false;
        }
    }
    return true;
}

std::string Screen::Dump() const {
    std::ostringstream out;
    std::string ruler = "    +";
    for (int c = 1; c <= width_; ++c) {
        // Every tenth column shows its tens digit: 1 at column 10, 2 at column 20.
        ruler += c % 10 == 0 ? static_cast<char>('0' + (c / 10) % 10) : '-';
    }
    out << ruler << "+\n";
    for (int row = 1; row <= Height(); ++row) {
        const std::string& text = Row(row);
        std::size_t length = Utf8Length(text);
        out << (row < 10 ? "   " : "  ") << row << '|' << text;
        // Without this test the unsigned subtraction would wrap for a row longer than the width.
        if (length < static_cast<std::size_t>(width_)) {
            out << std::string(static_cast<std::size_t>(width_) - length, ' ');
        }
        out << "|\n";
    }
    out << ruler << "+\n";
    return out.str();
}

std::ostream& operator<<(std::ostream& out, const Screen& screen) {
    return out << '\n' << screen.Dump();
}

ScreenLayout::ScreenLayout(int width, int height)
    : width_(width),
      cells_(static_cast<std::size_t>(height),
             std::u32string(static_cast<std::size_t>(width), U' ')) {}

ScreenLayout& ScreenLayout::Put(int col, int row, std::string_view text) {
    std::u32string chars = DecodeUtf8(text);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        // A column or row below 1 wraps to a huge index and fails the bounds test, so text is
        // clipped at each edge: with col 0 the first character is dropped and the second lands in
        // column 1.
        auto c = static_cast<std::size_t>(col - 1) + i;
        auto r = static_cast<std::size_t>(row - 1);
        if (r < cells_.size() && c < static_cast<std::size_t>(width_)) {
            cells_[r][c] = chars[i];
        }
    }
    return *this;
}

Screen ScreenLayout::Build() const {
    std::vector<std::string> rows;
    for (const auto& row : cells_) {
        rows.push_back(EncodeUtf8(row));
    }
    return Screen(std::move(rows), width_);
}

TerminalModes TerminalModes::Fresh(int height) {
    TerminalModes modes;
    // The region's last row is 0-based: 24 for a terminal of 25 rows.
    modes.scrollBottom = height - 1;
    return modes;
}

std::ostream& operator<<(std::ostream& out, const TerminalModes& m) {
    return out << "{caret " << (m.caretVisible ? "visible" : "hidden") << ", alternate screen "
               << m.alternateScreen << ", insert " << m.insert << ", keypad " << m.keypad
               << ", application cursor keys " << m.applicationCursorKeys << ", mouse " << m.mouse
               << ", origin " << m.origin << ", auto-wrap " << m.autoWrap << ", scroll region "
               << m.scrollTop << ".." << m.scrollBottom << "}";
}

}  // namespace e2e
