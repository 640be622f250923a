/*
 * Tells screens apart by fixed text at fixed places. ViewLinesOf copies the view out of the model
 * with trailing blanks cut, and the other functions work on that copy alone, so they agree with
 * each other even if the model changes meanwhile.
 */
#include "ScreenShapes.h"

#include <algorithm>
#include <string_view>

namespace sqx {

namespace {

// Counted from 0: index 29 is column 30, and index 7 is row 8.
constexpr int RoomLeft = 29;
constexpr int RoomTop = 7;

std::string_view Trimmed(std::string_view row) {
    const std::size_t first = row.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return row.substr(first, row.find_last_not_of(' ') + 1 - first);
}

}  // namespace

ViewLines ViewLinesOf(const ScreenModel& model) {
    ViewLines rows;
    for (int r = 0; r < ViewRows; ++r) {
        const std::string_view row = model.ViewRow(r + 1);
        const std::size_t end = row.find_last_not_of(' ');
        rows[static_cast<std::size_t>(r)] =
            end == std::string_view::npos ? std::string() : std::string(row.substr(0, end + 1));
    }
    return rows;
}

// The first match wins, so a screen that fits two shapes takes the earlier kind; Text is what
// remains.
ScreenKind KindOf(const ViewLines& rows) {
    if (std::all_of(rows.begin(), rows.end(), [](const std::string& r) { return r.empty(); })) {
        return ScreenKind::Blank;
    }
    if (rows[0].starts_with("Life") && rows[0].find("Current Level") != std::string::npos) {
        return ScreenKind::Room;
    }
    if (Trimmed(rows[10]) == "|CALL|") return ScreenKind::CallSign;
    if (Trimmed(rows[1]).starts_with("+------------+----------------+---+")) {
        return ScreenKind::Codec;
    }
    if (rows[14] == std::string(79, '_')) return ScreenKind::Title;
    return ScreenKind::Text;
}

char RoomCell(const ViewLines& rows, int x, int y) {
    // The row is not checked: y must lie in 0 to 9, which reaches rows 7 to 16. A short row is
    // normal, since its trailing blanks were cut.
    const std::string& row = rows[static_cast<std::size_t>(RoomTop) + static_cast<std::size_t>(y)];
    const auto column = static_cast<std::size_t>(RoomLeft) + static_cast<std::size_t>(x);
    return column < row.size() ? row[column] : ' ';
}

std::optional<RoomPlace> FindInRoom(const ViewLines& rows, char glyph) {
    for (int y = 0; y < RoomHeight; ++y) {
        for (int x = 0; x < RoomWidth; ++x) {
            if (RoomCell(rows, x, y) == glyph) return RoomPlace{x, y};
        }
    }
    return std::nullopt;
}

int RoomNumber(const ViewLines& rows) {
    const std::string& row = rows[1];
    const std::size_t digits = row.find_last_not_of("0123456789");
    std::size_t from = digits == std::string::npos ? 0 : digits + 1;
    // Keeps nine digits at most: a 40-byte row is read from index 31 at the earliest, so the
    // result stays within 999999999. When the last byte is no digit, from equals the size and the
    // loop adds nothing.
    from = std::max(from, row.size() - std::min<std::size_t>(row.size(), 9));
    int room = 0;
    for (std::size_t i = from; i < row.size(); ++i) room = room * 10 + (row[i] - '0');
    return room;
}

}  // namespace sqx
