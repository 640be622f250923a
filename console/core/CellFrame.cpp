#include "CellFrame.h"

#include <algorithm>

namespace sqx {

namespace {

std::size_t CellIndex(int row, int column) {
    return static_cast<std::size_t>(row) * GridColumns + static_cast<std::size_t>(column);
}

// The cells of `row` from `first` up to `end` of the picture, as glyphs.
std::string Glyphs(const ShownScreen& shown, const GlyphTable& glyphs, int row, int first,
                   int end) {
    std::string text;
    for (int c = first; c < end; ++c) text += glyphs[shown.Cells[CellIndex(row, c)]];
    return text;
}

}  // namespace

CellFrame CellChanges(const ShownScreen& before, const ShownScreen& after, const GlyphTable& glyphs,
                      TerminalSize size) {
    CellFrame frame;
    frame.Bell = after.BeepsRung != before.BeepsRung;
    if (size.TooSmall()) {
        // The notice is drawn once, on a blank window, with no caret.
        frame.Clear = true;
        for (std::size_t row = 0; row < after.Notice.size(); ++row) {
            frame.Writes.push_back({static_cast<int>(row), 0, after.Notice[row]});
        }
        return frame;
    }
    // After a picture unknown or a notice the window is drawn afresh.
    const bool whole = before.Stale || !before.Notice.empty();
    frame.Clear = whole;
    const int rows = std::min(ViewRows, size.Lines);
    const int columns = std::min(GridColumns, size.Columns);
    for (int r = 0; r < rows; ++r) {
        int first = 0;
        int end = columns;
        const auto blank = [&](int c) { return after.Cells[CellIndex(r, c)] == ' '; };
        const auto same = [&](int c) {
            return after.Cells[CellIndex(r, c)] == before.Cells[CellIndex(r, c)];
        };
        // A blanked window needs only what is not blank; a drawn one what changed.
        const auto skip = [&](int c) { return whole ? blank(c) : same(c); };
        while (first < end && skip(first)) ++first;
        while (end > first && skip(end - 1)) --end;
        if (first < end) frame.Writes.push_back({r, first, Glyphs(after, glyphs, r, first, end)});
    }
    frame.CaretShown = after.CaretShown;
    frame.CaretRow = std::max(after.Row, 0);
    frame.CaretColumn = std::max(after.Column, 0);
    return frame;
}

CellScreen::CellScreen(TerminalSize size) { Resize(size); }

void CellScreen::Resize(TerminalSize size) {
    size_ = size;
    cells_.assign(
        static_cast<std::size_t>(std::max(size.Lines, 0)),
        std::vector<std::string>(static_cast<std::size_t>(std::max(size.Columns, 0)), " "));
}

void CellScreen::Apply(const CellFrame& frame) {
    if (frame.Clear) Resize(size_);
    for (const CellWrite& write : frame.Writes) {
        if (write.Row < 0 || write.Row >= size_.Lines) continue;
        auto& row = cells_[static_cast<std::size_t>(write.Row)];
        int column = write.Column;
        // One glyph a cell: a UTF-8 character's bytes stay together.
        for (std::size_t at = 0; at < write.Text.size() && column < size_.Columns; ++column) {
            std::size_t length = 1;
            while (at + length < write.Text.size() &&
                   (static_cast<unsigned char>(write.Text[at + length]) & 0xc0) == 0x80) {
                ++length;
            }
            row[static_cast<std::size_t>(column)] = write.Text.substr(at, length);
            at += length;
        }
    }
    caretShown_ = frame.CaretShown;
    caretRow_ = frame.CaretRow;
    caretColumn_ = frame.CaretColumn;
    if (frame.Bell) ++bells_;
}

std::string CellScreen::Row(int row) const {
    std::string text;
    for (const std::string& cell : cells_[static_cast<std::size_t>(row)]) text += cell;
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace sqx
