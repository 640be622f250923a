#include "GlyphTable.h"

#include <cstdint>
#include <cwchar>

#include "Utf8.h"

namespace sqx {

namespace {

// Cells 32-126 and 160-255 are characters; the rest show as blanks.
bool IsCharacter(int b) { return (b >= 0x20 && b < 0x7f) || b >= 0xa0; }

// Whether the terminal gives the character one column. Windows has no
// wcwidth; its console gives every Latin-1 character one.
bool OneColumn(wchar_t wide) {
#ifdef _WIN32
    (void)wide;
    return true;
#else
    return wcwidth(wide) == 1;
#endif
}

}  // namespace

GlyphTable GlyphTable::FromLocale() {
    GlyphTable table;
    for (int b = 0; b < 256; ++b) {
        const wchar_t wide = IsCharacter(b) ? static_cast<wchar_t>(b) : L' ';
        std::mbstate_t state{};
        std::size_t n = std::wcrtomb(table.bytes_[b].data(), wide, &state);
        if (n == static_cast<std::size_t>(-1) || !OneColumn(wide)) {
            // Not in this locale's character set: something plain instead.
            table.bytes_[b][0] = (b == 0xaf) ? '-' : '?';
            n = 1;
        }
        table.length_[b] = static_cast<unsigned char>(n);
    }
    return table;
}

GlyphTable GlyphTable::Utf8() {
    GlyphTable table;
    for (int b = 0; b < 256; ++b) {
        const auto codePoint = static_cast<std::uint32_t>(IsCharacter(b) ? b : ' ');
        table.length_[b] =
            static_cast<unsigned char>(EncodeUtf8(codePoint, table.bytes_[b].data()));
    }
    return table;
}

}  // namespace sqx
