// A small reader of what the game sends to its terminal: enough of an xterm
// to follow cursor addressing, clears and plain text into an 80 x 25 grid,
// so the bench can tell which screen is showing. Every other sequence (modes,
// titles, character sets, attributes) is recognised and passed over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

class TermScreen {
public:
    TermScreen(int columns = 80, int rows = 25);

    void Feed(std::string_view bytes);

    // `length` cells from (column, row), 1-based; non-ASCII cells read as '?'.
    std::string TextAt(int column, int row, int length) const;
    std::string Row(int row) const { return TextAt(1, row, columns_); }
    bool Contains(std::string_view text) const;
    char CellAt(int column, int row) const;
    // How many times "Press any key to continue" has been completed at
    // (25, 25) so far.
    int PromptsSeen() const { return prompts_; }
    std::string Dump() const;

private:
    void Print(char32_t c);
    void Control(unsigned char b);
    void FinishCsi(unsigned char final);
    // The cell at 0-based (column, row).
    std::size_t Index(int column, int row) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(column);
    }

    enum class State { Ground, Escape, EscapeIntermediate, Csi, String, StringEscape };

    int columns_;
    int rows_;
    std::vector<char32_t> cells_;
    int row_ = 0;
    int column_ = 0;
    bool wrapPending_ = false;
    State state_ = State::Ground;
    std::string params_;
    char32_t utf8_ = 0;
    int utf8Left_ = 0;
    int prompts_ = 0;
};

}  // namespace bench
