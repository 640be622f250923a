/*
 * Builds the lines of a recording as text, each ended by a line feed. Titles, terminal names and
 * event text all pass through JsonString, which walks the bytes one UTF-8 sequence at a time and
 * hands single bytes and C1 controls to AppendLatin1. Event lines share one builder and differ
 * only in their code letter. Nothing is kept between calls, so the caller sets the order of the
 * lines.
 */
#include "CastFormat.h"

#include <algorithm>
#include <charconv>

#include "Utf8.h"

namespace sqx {

namespace {

void AppendUnicodeEscape(std::string& out, unsigned code) {
    constexpr char Hex[] = "0123456789abcdef";
    out += "\\u00";
    out += Hex[(code >> 4) & 0xf];
    out += Hex[code & 0xf];
}

// A character below U+0100: short escapes where JSON has them, \u00XX for
// the other controls (C0, DEL and C1), the character itself otherwise.
void AppendLatin1(std::string& out, unsigned code) {
    switch (code) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        break;
    }
    if (code < 0x20 || (code >= 0x7f && code < 0xa0)) {
        AppendUnicodeEscape(out, code);
    } else {
        AppendUtf8(out, code);
    }
}

// Seconds with six decimals, from whole microseconds: no floating point and
// no locale, so the decimal mark is always a point.
std::string Seconds(std::chrono::microseconds at) {
    // A negative time counts as zero, which also keeps a minus sign out of the remainder below.
    const long long us = std::max<long long>(0, at.count());
    char whole[24];
    char* end = std::to_chars(whole, whole + sizeof whole, us / 1'000'000).ptr;
    std::string text(whole, end);
    const std::string fraction = std::to_string(us % 1'000'000);
    text += '.';
    // The remainder has one to six digits, so the padding count can't go below zero: 1,000,042
    // microseconds leave "42", which takes four zeros and gives "1.000042".
    text.append(6 - fraction.size(), '0');
    text += fraction;
    return text;
}

}  // namespace

std::string JsonString(std::string_view bytes) {
    std::string out = "\"";
    out.reserve(bytes.size() + bytes.size() / 4 + 2);
    while (!bytes.empty()) {
        const std::size_t length = Utf8SequenceAt(bytes);
        const auto lead = static_cast<unsigned char>(bytes[0]);
        // A length of 0 is handled as one Latin-1 byte; removing 0 bytes instead would loop
        // forever.
        if (length == 1 || length == 0) {
            AppendLatin1(out, lead);
            bytes.remove_prefix(1);
            continue;
        }
        if (IsControlCharacter(bytes.substr(0, length), true)) {
            // a C1 control, escaped like the others
            AppendLatin1(out, static_cast<unsigned char>(bytes[1]));
        } else {
            out.append(bytes.substr(0, length));
        }
        bytes.remove_prefix(length);
    }
    out += '"';
    return out;
}

std::string CastHeaderLine(const CastHeader& header) {
    std::string line = "{\"version\": 2, \"width\": " + std::to_string(header.Width) +
                       ", \"height\": " + std::to_string(header.Height) +
                       ", \"timestamp\": " + std::to_string(header.Timestamp) +
                       ", \"title\": " + JsonString(header.Title);
    if (!header.Term.empty()) line += ", \"env\": {\"TERM\": " + JsonString(header.Term) + "}";
    return line + "}\n";
}

namespace {

// `code` goes between the quotes unescaped, so it must hold nothing that JSON would escape.
std::string EventLine(std::chrono::microseconds at, std::string_view code, std::string_view text) {
    std::string line = "[";
    line += Seconds(at);
    line += ", \"";
    line += code;
    line += "\", ";
    line += JsonString(text);
    line += "]\n";
    return line;
}

}  // namespace

std::string CastEventLine(std::chrono::microseconds at, std::string_view bytes) {
    return EventLine(at, "o", bytes);
}

std::string CastMarkerLine(std::chrono::microseconds at, std::string_view label) {
    return EventLine(at, "m", label);
}

}  // namespace sqx
