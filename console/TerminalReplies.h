// The terminal's replies to the console's questions, picked out of what it
// sends: pure, beside the key decoder that reads the rest.
//
//   ESC [ row ; column R      the cursor position report, the answer to ESC [ 6 n
#pragma once

#include <optional>
#include <string>

namespace sqx {

struct CursorPosition {
    int Row = 0;
    int Column = 0;
    bool operator==(const CursorPosition&) const = default;
};

// The first cursor position report in `input`, taken out of it; nothing
// while none has come whole.
std::optional<CursorPosition> TakeCursorReport(std::string& input);

}  // namespace sqx
