/*
 * Copies a model's view into fixed cells, then writes that copy into the caller's buffer, as
 * glyphs cut to the window or as trimmed ASCII lines. Both renderers take the screen from the copy
 * alone, so Take comes first; a copy still all blanks gives 0 bytes. No terminator is written: the
 * returned length is the only mark of the end.
 */
#include "LastScreen.h"

#include <algorithm>
#include <cstring>

namespace sqx {

void ViewCopy::Take(const ScreenModel& model) {
    for (int r = 0; r < ViewRows; ++r) {
        const std::string_view row = model.ViewRow(r + 1);
        std::copy(row.begin(), row.end(),
                  Cells.begin() + static_cast<std::ptrdiff_t>(r) * GridColumns);
    }
}

std::size_t RenderLastScreen(const ViewCopy& view, const GlyphTable& glyphs, int width,
                             bool lastColumnWraps, char* out) {
    std::size_t columns = GridColumns;
    if (width > 0 && static_cast<std::size_t>(width) <= columns) {
        // A wrapping window of 80 gives 79 columns, one of 100 keeps all 80, and a wrapping one of
        // 1 gives 0, which leaves bare line feeds.
        columns = static_cast<std::size_t>(width) - (lastColumnWraps ? 1 : 0);
    }
    int lastRow = -1;
    for (int r = 0; r < ViewRows; ++r) {
        if (view.Row(r).find_last_not_of(' ') != std::string_view::npos) lastRow = r;
    }
    std::size_t length = 0;
    for (int r = 0; r <= lastRow; ++r) {
        const std::string_view row = view.Row(r).substr(0, columns);
        const std::size_t end = row.find_last_not_of(' ') + 1;  // 0 for a blank row
        for (std::size_t c = 0; c < end; ++c) {
            const std::string_view glyph = glyphs[static_cast<unsigned char>(row[c])];
            std::memcpy(out + length, glyph.data(), glyph.size());
            length += glyph.size();
        }
        out[length++] = '\n';
    }
    return length;
}

std::size_t RenderLastLines(const ViewCopy& view, char* out) {
    std::size_t length = 0;
    for (int r = 0; r < ViewRows; ++r) {
        const std::string_view row = view.Row(r);
        const std::size_t first = row.find_first_not_of(' ');
        if (first == std::string_view::npos) continue;
        const std::size_t end = row.find_last_not_of(' ') + 1;
        for (std::size_t c = first; c < end; ++c) {
            const auto cell = static_cast<unsigned char>(row[c]);
            // One byte per cell, so a row takes at most 81 bytes with its line feed.
            out[length++] = cell < 0x80 ? static_cast<char>(cell) : ' ';
        }
        out[length++] = '\n';
    }
    return length;
}

}  // namespace sqx
