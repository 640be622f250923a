/*
 * Builds printable, UTF-8 or trimmed text from raw input; AppendUtf8 extends the caller's string,
 * while the others return new ones.
 */
#include "Text.h"

#include <cstdio>

namespace support {

std::string Escaped(std::string_view bytes) {
    std::string text;
    // Unsigned, so that 0xff prints as \xff and is not sign-extended.
    for (unsigned char b : bytes) {
        if (b >= 0x20 && b < 0x7f && b != '\\') {
            text += static_cast<char>(b);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            text += hex;
        }
    }
    return text;
}

void AppendUtf8(std::string& text, char32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        // The lead byte takes the high bits, each later byte six more: 0xAF gives 0xC0 | 2 and
        // 0x80 | 0x2F, so C2 AF.
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string Latin1ToUtf8(std::string_view text) {
    std::string utf8;
    // Without the cast, a signed char above 0x7F would become a huge code.
    for (char c : text) AppendUtf8(utf8, static_cast<unsigned char>(c));
    return utf8;
}

std::string TrimmedRight(std::string_view text) {
    // For blank or empty text the search gives npos, and npos + 1 wraps to 0, leaving nothing.
    return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
}

std::u32string TrimmedRight(std::u32string_view text) {
    return std::u32string(text.substr(0, text.find_last_not_of(U' ') + 1));
}

}  // namespace support
