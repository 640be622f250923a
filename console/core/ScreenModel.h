// The console's picture: an 80 x 400 grid of one-byte cells, a cursor and the
// 80 x 25 view onto the grid. Pure state, no terminal: every back end and the
// tests read it the same way. Positions are 1-based (column, row).
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sqx {

inline constexpr int GridColumns = 80;
inline constexpr int GridRows = 400;
inline constexpr int ViewRows = 25;

class ScreenModel {
public:
    ScreenModel();

    // All cells blank, cursor at (1, 1), view at the top.
    void Clear();
    // Cursor to (x, y), each coordinate clamped into the grid.
    void GotoXY(int x, int y);
    // Writes one byte at the cursor with the console's control rules:
    // "\n" next row column 1, 13 column 1, 8 back one and blank, 9 to the
    // next tab stop, 7 a beep; any other byte fills the cell. The view is
    // brought up to the cursor after the byte.
    void Put(unsigned char byte);
    void Write(std::string_view bytes);
    // The view rule: the least move that shows the cursor's row, but never
    // further down than the lowest row a line feed or wrap reached.
    void FollowCursor();

    int CursorX() const { return cursorX_; }
    int CursorY() const { return cursorY_; }
    int ViewTop() const { return viewTop_; }
    bool CursorInView() const { return cursorY_ >= viewTop_ && cursorY_ < viewTop_ + ViewRows; }
    int Beeps() const { return beeps_; }
    // Bumped by every change of cells, cursor or view, so a back end can
    // tell cheaply that nothing needs presenting.
    std::uint64_t Version() const { return version_; }
    // Whether a change is halfway done: what a signal handler that
    // interrupted it would see is not a whole view.
    bool Changing() const { return changing_ != 0; }

    unsigned char Cell(int x, int y) const;
    // Row `viewRow` (1..25) of the view: 80 bytes.
    std::string_view ViewRow(int viewRow) const;
    // The 25 view rows with trailing blanks removed, joined by "\n".
    std::string ViewText() const;

private:
    void Store(unsigned char byte);
    void NewLine();
    void ScrollGrid();
    void Changed() { ++version_; }

    std::vector<unsigned char> cells_;
    int cursorX_ = 1;
    int cursorY_ = 1;
    int viewTop_ = 1;
    int lowestReached_ = 1;
    int beeps_ = 0;
    std::uint64_t version_ = 0;
    volatile std::sig_atomic_t changing_ = 0;
};

}  // namespace sqx
