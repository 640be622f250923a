// The last screen, printed on the normal screen when the program ends so
// that the game's last view stays above the shell's prompt: rows up to the
// last one with anything on it, trailing blanks left out, each cut to the
// window's width. Pure and allocation-free, so a signal handler may print it,
// from a copy of the view taken while the model was whole.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <string_view>

#include "FrameRenderer.h"
#include "ScreenModel.h"

namespace sqx {

// The 25 rows of a view, copied.
struct ViewCopy {
    std::array<unsigned char, static_cast<std::size_t>(GridColumns) * ViewRows> Cells;

    ViewCopy() { Cells.fill(' '); }
    explicit ViewCopy(const ScreenModel& model) { Take(model); }
    void Take(const ScreenModel& model);
    // Row `row` (0..24), 80 bytes.
    std::string_view Row(int row) const {
        return {reinterpret_cast<const char*>(Cells.data()) +
                    static_cast<std::size_t>(row) * GridColumns,
                static_cast<std::size_t>(GridColumns)};
    }
};

// Room enough for any last screen.
inline constexpr std::size_t LastScreenBytes =
    static_cast<std::size_t>(GridColumns) * ViewRows * MB_LEN_MAX + ViewRows;

// Writes the last screen of `view` into `out` (LastScreenBytes at least) and
// returns how many bytes it took. `width` is the window's, 0 when unknown;
// where writing the last column moves the cursor on (`lastColumnWraps`),
// that column is left out, as the line feed after it would leave a blank row.
std::size_t RenderLastScreen(const ViewCopy& view, const GlyphTable& glyphs, int width,
                             bool lastColumnWraps, char* out);
// Reader mode's last screen: each row with anything on it as a line of its
// own, its blanks at both ends left out, blank rows too; what is not ASCII
// (the macrons) becomes a blank. Into `out` as above.
std::size_t RenderLastLines(const ViewCopy& view, char* out);

}  // namespace sqx
