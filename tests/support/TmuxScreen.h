// What the end-to-end tests read off a terminal's pane: the screen as rows of
// text, the screen a test expects built from texts placed on it, the caret,
// and the terminal modes a program can leave changed behind it.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// One captured screen, as rows of UTF-8 text with trailing blanks removed.
// Rows and columns are 1-based, columns counted in characters.
class Screen {
public:
    Screen() = default;
    Screen(std::vector<std::string> rows, int width);

    int Width() const { return width_; }
    int Height() const { return static_cast<int>(rows_.size()); }
    const std::vector<std::string>& Rows() const { return rows_; }
    // The row's text, or "" for a row outside the screen.
    const std::string& Row(int row) const;
    // `length` characters starting at (col, row), blanks beyond the row's end.
    std::string TextAt(int col, int row, int length) const;
    bool HasTextAt(int col, int row, std::string_view text) const;
    bool Contains(std::string_view text) const;
    // The first row holding `text`, or 0.
    int FindRow(std::string_view text) const;
    bool RowIsBlank(int row) const { return Row(row).empty(); }
    bool IsBlank() const;

    // Numbered rows framed by a ruler, for failure messages.
    std::string Dump() const;

    bool operator==(const Screen& other) const = default;

private:
    std::vector<std::string> rows_;
    int width_ = 0;
};

std::ostream& operator<<(std::ostream& out, const Screen& screen);

// Builds the screen a test expects: texts placed at positions, all else blank.
class ScreenLayout {
public:
    ScreenLayout(int width, int height);
    ScreenLayout& Put(int col, int row, std::string_view text);
    Screen Build() const;

private:
    int width_;
    std::vector<std::u32string> cells_;
};

// Number of characters (code points) in UTF-8 text.
std::size_t Utf8Length(std::string_view text);

struct Caret {
    int col = 0;  // 1-based
    int row = 0;  // 1-based
    bool visible = false;
};

// The terminal modes a program can leave changed behind it.
struct TerminalModes {
    bool caretVisible = true;
    bool alternateScreen = false;
    bool insert = false;
    bool keypad = false;
    bool applicationCursorKeys = false;
    bool mouse = false;
    bool origin = false;
    bool autoWrap = true;
    int scrollTop = 0;     // 0-based, as tmux reports it
    int scrollBottom = 0;  // 0-based

    // A freshly opened terminal of `height` rows.
    static TerminalModes Fresh(int height);
    bool operator==(const TerminalModes& other) const = default;
};

std::ostream& operator<<(std::ostream& out, const TerminalModes& modes);

}  // namespace e2e
