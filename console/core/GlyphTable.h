// The glyphs of the cells: what the renderer, the last screen and the cell
// frames write for each cell value, in the user's locale or in UTF-8.
#pragma once

#include <array>
#include <climits>
#include <string_view>

namespace sqx {

// The bytes each cell value is shown as.
class GlyphTable {
public:
    // In the locale of LC_CTYPE now; a character it cannot show becomes a
    // plain one ("-" for the macron, "?" otherwise).
    static GlyphTable FromLocale();
    // In UTF-8, whatever the locale: cell bytes are ISO 8859-1.
    static GlyphTable Utf8();

    std::string_view operator[](unsigned char cell) const {
        return {bytes_[cell].data(), length_[cell]};
    }

private:
    GlyphTable() = default;
    std::array<std::array<char, MB_LEN_MAX>, 256> bytes_{};
    std::array<unsigned char, 256> length_{};
};

}  // namespace sqx
