// Small text helpers the tests, the fuzzers and the bench share: bytes made
// readable for a message, a character appended as UTF-8, and a row of cells
// with its trailing blanks taken off.
#pragma once

#include <string>
#include <string_view>

namespace support {

// Bytes as text: printable ASCII as it is, every other byte and the
// backslash as \xNN.
std::string Escaped(std::string_view bytes);

// Appends the character `code` in UTF-8.
void AppendUtf8(std::string& text, char32_t code);

// Text in one byte a character (Latin-1, as the game writes it) in UTF-8.
std::string Latin1ToUtf8(std::string_view text);

// The text without its trailing blanks.
std::string TrimmedRight(std::string_view text);
std::u32string TrimmedRight(std::u32string_view text);

}  // namespace support
