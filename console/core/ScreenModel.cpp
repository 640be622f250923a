/*
 * Keeps the grid, the cursor and the view in step as bytes are written. Write hands its bytes to
 * Put one by one; Put changes cells through Store and NewLine, bumps the version and ends with
 * FollowCursor, so the view settles once a byte. The lowest row reached, raised by NewLine and
 * reset by Clear, bounds how far down the view may go. The public methods that change state hold a
 * ChangeScope, so a signal handler can ask Changing() before it reads the view.
 */
#include "ScreenModel.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace sqx {

namespace {
constexpr unsigned char Blank = ' ';
constexpr int TabWidth = 8;
// Marks the model as being changed while alive. The fences keep the
// compiler from moving the change outside the mark, as a signal handler in
// this thread sees it.
class ChangeScope {
public:
    explicit ChangeScope(volatile std::sig_atomic_t& changing) : changing_(changing) {
        // A count, not a flag, because scopes nest: Write, Put and FollowCursor together bring it
        // to 3, and Changing() turns false only when the outermost ends.
        changing_ = changing_ + 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;
    ~ChangeScope() {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        changing_ = changing_ - 1;
    }

private:
    volatile std::sig_atomic_t& changing_;
};

}  // namespace

ScreenModel::ScreenModel() : cells_(static_cast<std::size_t>(GridColumns) * GridRows, Blank) {}

void ScreenModel::Clear() {
    const ChangeScope changing(changing_);
    std::fill(cells_.begin(), cells_.end(), Blank);
    cursorX_ = 1;
    cursorY_ = 1;
    viewTop_ = 1;
    lowestReached_ = 1;
    Changed();
}

// The view and the lowest row reached stay as they are; the view catches up at the next Put or
// FollowCursor.
void ScreenModel::GotoXY(int x, int y) {
    const ChangeScope changing(changing_);
    cursorX_ = std::clamp(x, 1, GridColumns);
    cursorY_ = std::clamp(y, 1, GridRows);
    Changed();
}

unsigned char ScreenModel::Cell(int x, int y) const {
    return cells_[static_cast<std::size_t>(y - 1) * GridColumns + static_cast<std::size_t>(x - 1)];
}

std::string_view ScreenModel::ViewRow(int viewRow) const {
    // Both rows count from 1, hence the 2: view top 6 and view row 1 start at grid row index 5.
    // The result points into the grid, so later writes show through it.
    const auto* start =
        cells_.data() + static_cast<std::size_t>(viewTop_ + viewRow - 2) * GridColumns;
    return {reinterpret_cast<const char*>(start), GridColumns};
}

std::string ScreenModel::ViewText() const {
    std::string text;
    for (int r = 1; r <= ViewRows; ++r) {
        std::string_view row = ViewRow(r);
        // In a blank row the search gives npos, and npos + 1 wraps to 0, which leaves an empty
        // row.
        row = row.substr(0, row.find_last_not_of(' ') + 1);
        text.append(row);
        if (r < ViewRows) text += '\n';
    }
    return text;
}

// The grid has no row 401: a line feed or wrap there moves every row up one.
void ScreenModel::ScrollGrid() {
    std::memmove(cells_.data(), cells_.data() + GridColumns, cells_.size() - GridColumns);
    std::fill(cells_.end() - GridColumns, cells_.end(), Blank);
}

void ScreenModel::NewLine() {
    cursorX_ = 1;
    if (cursorY_ == GridRows) {
        ScrollGrid();
    } else {
        ++cursorY_;
    }
    lowestReached_ = std::max(lowestReached_, cursorY_);
}

// Fills the cell under the cursor and moves on, wrapping after column 80.
void ScreenModel::Store(unsigned char byte) {
    cells_[static_cast<std::size_t>(cursorY_ - 1) * GridColumns + cursorX_ - 1] = byte;
    if (cursorX_ == GridColumns) {
        NewLine();
    } else {
        ++cursorX_;
    }
}

void ScreenModel::Put(unsigned char byte) {
    const ChangeScope changing(changing_);
    switch (byte) {
    case '\n':
        NewLine();
        break;
    case '\r':
        cursorX_ = 1;
        break;
    case '\b':
        if (cursorX_ > 1) --cursorX_;
        // In column 1 the cursor stays put, and that cell is still blanked.
        cells_[static_cast<std::size_t>(cursorY_ - 1) * GridColumns + cursorX_ - 1] = Blank;
        break;
    case '\t':
        // One write: the view follows once, after the whole tab.
        do {
            // At least one cell is blanked: from column 1 the cursor lands on 9, from 9 on 17, and
            // from 80 it wraps to column 1 and stops there.
            Store(Blank);
        } while ((cursorX_ - 1) % TabWidth != 0);
        break;
    case '\a':
        ++beeps_;
        break;
    default:
        Store(byte);
        break;
    }
    Changed();
    FollowCursor();
}

void ScreenModel::Write(std::string_view bytes) {
    const ChangeScope changing(changing_);
    for (char c : bytes) Put(static_cast<unsigned char>(c));
}

void ScreenModel::FollowCursor() {
    const ChangeScope changing(changing_);
    const int lowestTop = std::max(1, lowestReached_ - (ViewRows - 1));
    int top = viewTop_;
    if (cursorY_ < top) {
        top = cursorY_;
    } else if (cursorY_ > top + ViewRows - 1) {
        // With row 30 the lowest reached, lowestTop is 6: a cursor sent to row 100 moves the view
        // to 6 at most and stays out of sight. The outer max keeps this branch from moving the
        // view up.
        top = std::max(top, std::min(cursorY_ - (ViewRows - 1), lowestTop));
    }
    if (top != viewTop_) {
        viewTop_ = top;
        Changed();
    }
}

}  // namespace sqx
