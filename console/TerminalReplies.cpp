/*
 * Tries each ESC [ in turn, parsing row, semicolon, column and R by hand; the input stays
 * untouched unless a whole report matches.
 */
#include "TerminalReplies.h"

namespace sqx {

std::optional<CursorPosition> TakeCursorReport(std::string& input) {
    for (std::size_t at = input.find("\x1b["); at != std::string::npos;
         at = input.find("\x1b[", at + 1)) {
        CursorPosition position;
        int* field = &position.Row;
        std::size_t i = at + 2;
        bool digits = false;
        for (; i < input.size(); ++i) {
            const char c = input[i];
            // The limit is tested before the digit is added, so a field reaches 999999 at most and
            // cannot overflow.
            if (c >= '0' && c <= '9' && *field < 100000) {
                *field = *field * 10 + (c - '0');
                digits = true;
            } else if (c == ';' && field == &position.Row && digits) {
                field = &position.Column;
                // The column needs its own digit: ESC [ 5 ; R is no report.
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

}  // namespace sqx
