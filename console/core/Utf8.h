// UTF-8, written once: the encoding of a character, and the reading of one
// that the key decoder, the window title and the recording share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sqx {

// Whether a continuation byte of a UTF-8 sequence.
constexpr bool IsUtf8Continuation(unsigned char b) { return (b & 0xc0) == 0x80; }

// What the first byte of a character of two to four bytes says.
struct Utf8Lead {
    int More;             // continuation bytes to follow
    std::uint32_t Bits;   // its share of the code point
    std::uint32_t Least;  // the smallest code point of that length (no overlong forms)
};

// The lead byte `b` read, or nothing for an ASCII, continuation or unusable byte.
constexpr std::optional<Utf8Lead> Utf8LeadOf(unsigned char b) {
    if (b >= 0xc2 && b <= 0xdf) return Utf8Lead{1, b & 0x1fu, 0x80};
    if (b >= 0xe0 && b <= 0xef) return Utf8Lead{2, b & 0x0fu, 0x800};
    if (b >= 0xf0 && b <= 0xf4) return Utf8Lead{3, b & 0x07u, 0x10000};
    return std::nullopt;
}

// A code point gathered from a lead and its continuation bytes is one
// UTF-8 may carry: not overlong, no surrogate, nothing past U+10FFFF.
constexpr bool WellFormedUtf8(std::uint32_t codePoint, std::uint32_t least) {
    return codePoint >= least && codePoint <= 0x10ffff &&
           !(codePoint >= 0xd800 && codePoint <= 0xdfff);
}

// The length of the well-formed UTF-8 sequence that `bytes` starts with, or
// 0. An ASCII byte is a sequence of 1.
constexpr std::size_t Utf8SequenceAt(std::string_view bytes) {
    if (bytes.empty()) return 0;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return 1;
    const std::optional<Utf8Lead> start = Utf8LeadOf(lead);
    const auto length = static_cast<std::size_t>(start ? start->More + 1 : 0);
    if (!start || bytes.size() < length) return 0;
    std::uint32_t codePoint = start->Bits;
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (!IsUtf8Continuation(b)) return 0;
        codePoint = (codePoint << 6) | (b & 0x3fu);
    }
    return WellFormedUtf8(codePoint, start->Least) ? length : 0;
}

// The bytes of `codePoint` (at most U+10FFFF) into `out`, which has room for
// four; returns how many.
constexpr std::size_t EncodeUtf8(std::uint32_t codePoint, char* out) {
    if (codePoint < 0x80) {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    std::size_t length = codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
    constexpr unsigned char Marks[] = {0, 0, 0xc0, 0xe0, 0xf0};
    for (std::size_t i = length - 1; i > 0; --i) {
        out[i] = static_cast<char>(0x80 | (codePoint & 0x3f));
        codePoint >>= 6;
    }
    out[0] = static_cast<char>(Marks[length] | codePoint);
    return length;
}

inline void AppendUtf8(std::string& text, std::uint32_t codePoint) {
    char bytes[4];
    text.append(bytes, EncodeUtf8(codePoint, bytes));
}

// Whether `character` (one byte, or one well-formed UTF-8 sequence) is a
// control: C0, DEL or C1 (U+0080 to U+009F, or the bytes 0x80 to 0x9F
// where the text is not UTF-8).
constexpr bool IsControlCharacter(std::string_view character, bool utf8) {
    const auto b = static_cast<unsigned char>(character[0]);
    if (b < 0x20 || b == 0x7f) return true;
    if (!utf8) return b >= 0x80 && b < 0xa0;
    return b == 0xc2 && character.size() > 1 && static_cast<unsigned char>(character[1]) < 0xa0;
}

}  // namespace sqx
