// Text from outside the program (a file name, an argument) as a message on
// the terminal may show it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sqx {

// `text` with every byte that would act on the terminal written as an
// escape: \n, \t, \r and \\ (so that the escapes are unambiguous), \xHH for
// the other controls (C0, DEL and C1, also in UTF-8) and for bytes that are
// not well-formed UTF-8. Everything else is kept as it is. A text longer
// than MaxPrintableBytes is cut there, at a character's start, and "..."
// shows the cut, so that no outside value can flood a message.
inline constexpr std::size_t MaxPrintableBytes = 256;
std::string Printable(std::string_view text);

}  // namespace sqx
