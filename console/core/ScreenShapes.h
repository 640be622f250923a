// What screen the view shows, told by its shapes alone, as the game draws
// them: a room (its "Life" and "Current Level", its number on row 2, the
// map from column 30, row 8), the codec's call sign ("|CALL|" on row 11),
// the codec frame on row 2, the title's rule of 79 underscores on row 15.
// Pure; the announcer and the recordings' chapters both read screens so.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "ScreenModel.h"

namespace sqx {

// The 25 rows of the view, each without its trailing blanks.
using ViewLines = std::array<std::string, ViewRows>;
ViewLines ViewLinesOf(const ScreenModel& model);

enum class ScreenKind { Blank, CallSign, Codec, Title, Room, Text };
ScreenKind KindOf(const ViewLines& rows);

// A room is 20 x 10 cells from column 30, row 8.
inline constexpr int RoomWidth = 20;
inline constexpr int RoomHeight = 10;

struct RoomPlace {
    int x;
    int y;
    bool operator==(const RoomPlace&) const = default;
};

// The cell (x, y) of the room, 0-based; a blank past a row's end.
char RoomCell(const ViewLines& rows, int x, int y);
// Where `glyph` first stands in the room, row by row.
std::optional<RoomPlace> FindInRoom(const ViewLines& rows, char glyph);
// The number that ends row 2, its last nine digits at most, so any row fits
// an int; 0 when the row ends in no digit.
int RoomNumber(const ViewLines& rows);

}  // namespace sqx
