/*
 * Searches the input for whole replies and cuts out the first that fits, leaving the bytes around
 * it in order for the key decoder. A reply that has only partly arrived stays in the input, so the
 * caller can try again once more bytes are appended.
 */
#include "TerminalReplies.h"

namespace sqx {

std::optional<CursorPosition> TakeCursorReport(std::string& input) {
    for (std::size_t at = input.find("\x1b["); at != std::string::npos;
         at = input.find("\x1b[", at + 1)) {
        CursorPosition position;
        // Digits go to Row until a semicolon moves the pointer to Column: "12;40R" gives row 12,
        // column 40. Both fields need at least one digit.
        int* field = &position.Row;
        std::size_t i = at + 2;
        bool digits = false;
        for (; i < input.size(); ++i) {
            const char c = input[i];
            // The limit is tested before each digit is added, so a field never passes 999999 and
            // cannot overflow; a further digit ends this candidate.
            if (c >= '0' && c <= '9' && *field < 100000) {
                *field = *field * 10 + (c - '0');
                digits = true;
            } else if (c == ';' && field == &position.Row && digits) {
                field = &position.Column;
                digits = false;
            } else {
                break;
            }
        }
        if (i < input.size() && input[i] == 'R' && field == &position.Column && digits) {
            input.erase(at, i + 1 - at);
            return position;
        }
    }
    return std::nullopt;
}

namespace {

// The first ESC [ ? params final in `input` whose params (digits and ';')
// `fits`, taken out of it: its params, or nothing.
template <typename Fits>
std::optional<std::string> TakePrivateReply(std::string& input, char final, Fits fits) {
    for (std::size_t at = input.find("\x1b[?"); at != std::string::npos;
         at = input.find("\x1b[?", at + 1)) {
        const std::size_t end = input.find_first_not_of("0123456789;", at + 3);
        // Without an end the parameters may still be arriving; with another final byte it is a
        // different reply. Either way the search goes on behind it.
        if (end == std::string::npos || input[end] != final) continue;
        std::string params = input.substr(at + 3, end - at - 3);
        if (!fits(params)) continue;
        input.erase(at, end + 1 - at);
        return params;
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> TakeKeyboardFlags(std::string& input) {
    const std::optional<std::string> flags = TakePrivateReply(input, 'u', [](const std::string& p) {
        // One to four digits with no semicolon, so std::stoi below can neither throw nor overflow.
        return !p.empty() && p.size() <= 4 && p.find(';') == std::string::npos;
    });
    return flags ? std::optional<int>(std::stoi(*flags)) : std::nullopt;
}

bool TakeDeviceAttributes(std::string& input) {
    return TakePrivateReply(input, 'c', [](const std::string& p) { return !p.empty(); })
        .has_value();
}

}  // namespace sqx
