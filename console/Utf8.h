// Reading UTF-8 for what goes out to the terminal and into recordings.
#pragma once

#include <cstddef>
#include <string_view>

namespace sqx {

// The length of the well-formed UTF-8 sequence that `bytes` starts with, or
// 0: no overlong forms, no surrogates, nothing past U+10FFFF. An ASCII byte
// is a sequence of 1.
inline std::size_t Utf8SequenceAt(std::string_view bytes) {
    if (bytes.empty()) return 0;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    if (bytes.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
    }
    return length;
}

// Whether a continuation byte of a UTF-8 sequence.
constexpr bool IsUtf8Continuation(unsigned char b) { return (b & 0xc0) == 0x80; }

}  // namespace sqx
