/*
 * Turns a terminal's output stream into a grid of characters that can be read back as text. Feed
 * runs the bytes through a state machine whose state, partial UTF-8 character and CSI parameters
 * persist between calls, so a sequence may be split across two reads. Characters go to Print,
 * control bytes to Control and finished CSI sequences to FinishCsi; these three move the shared
 * cursor and change the cells. The cursor is 0-based inside, while the reading methods count from
 * 1.
 */
#include "TermScreen.h"

#include <algorithm>
#include <cstdlib>

namespace bench {

namespace {
constexpr std::string_view Prompt = "Press any key to continue";
constexpr int PromptColumn = 25;
constexpr int PromptRow = 25;
}  // namespace

TermScreen::TermScreen(int columns, int rows)
    : columns_(columns),
      rows_(rows),
      cells_(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), U' ') {}

void TermScreen::Feed(std::string_view bytes) {
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        switch (state_) {
        case State::Ground:
            // A multi-byte character is built six bits at a time: 0xC3 leaves 3 with one byte to
            // come, and 0xA9 makes 3 * 64 + 0x29 = 0xE9. If another kind of byte comes first, the
            // unfinished character is dropped and that byte is handled afresh.
            if (utf8Left_ > 0 && (b & 0xc0) == 0x80) {
                utf8_ = (utf8_ << 6) | (b & 0x3f);
                if (--utf8Left_ == 0) Print(utf8_);
                continue;
            }
            utf8Left_ = 0;
            if (b == 0x1b) {
                state_ = State::Escape;
            } else if (b < 0x20 || b == 0x7f) {
                Control(b);
            } else if (b < 0x80) {
                Print(b);
            } else if ((b & 0xe0) == 0xc0) {
                utf8_ = b & 0x1f;
                utf8Left_ = 1;
            } else if ((b & 0xf0) == 0xe0) {
                utf8_ = b & 0x0f;
                utf8Left_ = 2;
            } else if ((b & 0xf8) == 0xf0) {
                utf8_ = b & 0x07;
                utf8Left_ = 3;
            } else {
                Print(U'?');
            }
            break;
        case State::Escape:
            if (b == '[') {
                params_.clear();
                state_ = State::Csi;
            } else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
                // These open strings such as window titles, whose text must not reach the grid; it
                // is swallowed until BEL or ESC \.
                state_ = State::String;
            } else if (b >= 0x20 && b <= 0x2f) {
                state_ = State::EscapeIntermediate;  // ESC ( B and the like
            } else {
                state_ = State::Ground;  // ESC 7, ESC =, ...
            }
            break;
        case State::EscapeIntermediate:
            if (b < 0x20 || b > 0x2f) state_ = State::Ground;
            break;
        case State::Csi:
            if (b >= 0x40 && b <= 0x7e) {
                FinishCsi(b);
                state_ = State::Ground;
            } else {
                params_.push_back(static_cast<char>(b));
            }
            break;
        case State::String:
            if (b == 0x07) state_ = State::Ground;
            if (b == 0x1b) state_ = State::StringEscape;
            break;
        case State::StringEscape:
            state_ = (b == '\\') ? State::Ground : State::String;
            break;
        }
    }
}

void TermScreen::Print(char32_t c) {
    // Once the last column is filled the cursor stays there, and the wrap waits for another
    // character. Writing the bottom right cell therefore scrolls nothing, and a control byte or
    // cursor move cancels the wrap.
    if (wrapPending_) {
        wrapPending_ = false;
        column_ = 0;
        if (row_ + 1 < rows_) ++row_;
    }
    cells_[Index(column_, row_)] = c;
    // Compares the line only when its last letter lands: the prompt has 25 letters from column 25,
    // so its final e falls in column 49, index 48. Writing that letter again over a complete
    // prompt counts once more.
    if (c == U'e' && row_ == PromptRow - 1 &&
        column_ == PromptColumn - 1 + int(Prompt.size()) - 1 &&
        TextAt(PromptColumn, PromptRow, int(Prompt.size())) == Prompt) {
        ++prompts_;
    }
    if (column_ + 1 < columns_) {
        ++column_;
    } else {
        wrapPending_ = true;
    }
}

void TermScreen::Control(unsigned char b) {
    wrapPending_ = false;
    if (b == '\r') column_ = 0;
    // A line feed keeps the column, so starting at the left edge takes a CR as well. On the bottom
    // row the top row is rotated to the end and blanked.
    if (b == '\n') {
        if (row_ + 1 < rows_) {
            ++row_;
        } else {
            std::rotate(cells_.begin(), cells_.begin() + columns_, cells_.end());
            std::fill(cells_.end() - columns_, cells_.end(), U' ');
        }
    }
    if (b == '\b' && column_ > 0) --column_;
}

void TermScreen::FinishCsi(unsigned char final) {
    if (!params_.empty() && (params_[0] == '?' || params_[0] == '>' || params_[0] == '=')) return;
    std::vector<int> numbers;
    std::size_t at = 0;
    // The <= lets an empty parameter string or a trailing semicolon yield a 0, which param turns
    // into the fallback: H alone means 1;1, and 5; means 5;1.
    while (at <= params_.size()) {
        const std::size_t end = std::min(params_.find(';', at), params_.size());
        numbers.push_back(std::atoi(params_.substr(at, end - at).c_str()));
        at = end + 1;
    }
    auto param = [&](std::size_t i, int fallback) {
        return (i < numbers.size() && numbers[i] > 0) ? numbers[i] : fallback;
    };
    wrapPending_ = false;
    auto blank = [&](int from, int to) {  // cell indices, end exclusive
        std::fill(cells_.begin() + from, cells_.begin() + to, U' ');
    };
    const int here = row_ * columns_ + column_;
    switch (final) {
    case 'H':
    case 'f':
        // Clamping keeps the cursor inside the grid, which Print relies on when it writes a cell.
        row_ = std::clamp(param(0, 1), 1, rows_) - 1;
        column_ = std::clamp(param(1, 1), 1, columns_) - 1;
        break;
    case 'J': {
        const int mode = numbers.empty() ? 0 : numbers[0];
        if (mode == 0) blank(here, columns_ * rows_);
        if (mode == 1) blank(0, here + 1);
        if (mode == 2 || mode == 3) blank(0, columns_ * rows_);
        break;
    }
    case 'K': {
        const int mode = numbers.empty() ? 0 : numbers[0];
        const int start = row_ * columns_;
        if (mode == 0) blank(here, start + columns_);
        if (mode == 1) blank(start, here + 1);
        if (mode == 2) blank(start, start + columns_);
        break;
    }
    case 'A':
        row_ = std::max(0, row_ - param(0, 1));
        break;
    case 'B':
        row_ = std::min(rows_ - 1, row_ + param(0, 1));
        break;
    case 'C':
        column_ = std::min(columns_ - 1, column_ + param(0, 1));
        break;
    case 'D':
        column_ = std::max(0, column_ - param(0, 1));
        break;
    case 'G':
        column_ = std::clamp(param(0, 1), 1, columns_) - 1;
        break;
    case 'd':
        row_ = std::clamp(param(0, 1), 1, rows_) - 1;
        break;
    default:
        break;  // attributes, modes, window reports
    }
}

std::string TermScreen::TextAt(int column, int row, int length) const {
    std::string text;
    for (int c = column; c < column + length; ++c) text.push_back(CellAt(c, row));
    return text;
}

char TermScreen::CellAt(int column, int row) const {
    if (column < 1 || column > columns_ || row < 1 || row > rows_) return ' ';
    const char32_t c = cells_[Index(column - 1, row - 1)];
    return c < 0x80 ? static_cast<char>(c) : '?';
}

bool TermScreen::Contains(std::string_view text) const {
    for (int r = 1; r <= rows_; ++r) {
        if (Row(r).find(text) != std::string::npos) return true;
    }
    return false;
}

std::string TermScreen::Dump() const {
    std::string out;
    for (int r = 1; r <= rows_; ++r) {
        std::string row = Row(r);
        // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row
        // is erased.
        row.erase(row.find_last_not_of(' ') + 1);
        if (r < 10) out += ' ';
        out += std::to_string(r);
        out += '|';
        out += row;
        out += '\n';
    }
    return out;
}

}  // namespace bench
