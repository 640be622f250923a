// Text from outside the program (a file name, an argument) as a message on
// the terminal may show it.
#pragma once

#include <string>
#include <string_view>

namespace sqx {

// `text` with every byte that would act on the terminal written as an
// escape: \n, \t, \r and \\ (so that the escapes are unambiguous), \xHH for
// the other controls (C0, DEL and C1, also in UTF-8) and for bytes that are
// not well-formed UTF-8. Everything else is kept as it is.
std::string Printable(std::string_view text);

}  // namespace sqx
