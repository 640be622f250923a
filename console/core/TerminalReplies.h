// The terminal's replies to the console's questions, picked out of what it
// sends: pure, beside the key decoder that reads the rest.
//
//   ESC [ row ; column R      the cursor position report, the answer to ESC [ 6 n
//   ESC [ ? flags u           the kitty keyboard protocol's flags, the answer
//                             to ESC [ ? u from a terminal that has it
//   ESC [ ? params c          the primary device attributes, the answer to
//                             ESC [ c, which every terminal gives: asked last,
//                             it tells that nothing asked before is to come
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

// The first keyboard protocol flags report in `input`, taken out of it.
std::optional<int> TakeKeyboardFlags(std::string& input);

// Whether a device attributes report was in `input`; the first is taken out.
bool TakeDeviceAttributes(std::string& input);

}  // namespace sqx
