/*
 * Rewrites text so that control characters and bytes that form no UTF-8 character show as
 * backslash escapes, one character per turn of the loop. A backslash is doubled, so typed text
 * can't pass for an escape.
 */
#include "Printable.h"

#include "Utf8.h"

namespace sqx {

std::string Printable(std::string_view text) {
    constexpr char Hex[] = "0123456789abcdef";
    auto escape = [&](std::string& out, unsigned char byte) {
        out += "\\x";
        out += Hex[byte >> 4];
        out += Hex[byte & 0xf];
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t taken = 0; !text.empty();) {
        const auto lead = static_cast<unsigned char>(text[0]);
        std::size_t length = Utf8SequenceAt(text);
        // U+0080 to U+009F are controls even when well formed; cut to one byte at a time, c2 85
        // comes out as \xc2\x85.
        const bool c1 = length == 2 && lead == 0xc2 && static_cast<unsigned char>(text[1]) < 0xa0;
        if (length == 0 || c1) length = 1;
        taken += length;
        // The limit counts input bytes, and a character that would cross it is left out whole.
        if (taken > MaxPrintableBytes) {
            out += "...";
            break;
        }
        if (lead == '\n') {
            out += "\\n";
        } else if (lead == '\t') {
            out += "\\t";
        } else if (lead == '\r') {
            out += "\\r";
        } else if (lead == '\\') {
            out += "\\\\";
        } else if (lead < 0x20 || lead == 0x7f || (lead >= 0x80 && length == 1)) {
            escape(out, lead);
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

}  // namespace sqx
