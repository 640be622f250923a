// The screen in words, for a player who listens or reads braille: read off
// the 25 rows of the view and the cursor, as the game draws them, never from
// the game itself. Pure: no I/O, no clock, so a test can feed it screens.
//
// Each call to Next gives what is new since the last: the splash lines, the
// title and the menu's choices (not the banner's letters), the instructions,
// a typed text one row at a time once the row is whole, the key prompt, the
// codec's call sign and each line of a call, and in a room its number on
// entry, then after each move the ways open and the way to the exit, or that
// a wall stopped the move.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ScreenModel.h"
#include "ScreenShapes.h"

namespace sqx {

// One announcement each, to be given whole, in order.
using Words = std::vector<std::string>;

class Announcer {
public:
    // What the screen says now that it did not say at the last call; none
    // while nothing has changed.
    Words Next(const ScreenModel& model);
    // The room row by row, one announcement a row ("row 1: wall, you, 18
    // wall"), then where Dorvan and the exit stand; none outside a room.
    static Words RoomRows(const ScreenModel& model);

private:
    using Rows = ViewLines;

    // The rows of `rows` from `first` (0-based) that are whole and not yet
    // told, as one announcement (empty if none).
    std::string TypedRows(const Rows& rows, int first, int cursorRow);
    std::string RoomWords(const Rows& rows);

    std::optional<ScreenKind> kind_;
    std::optional<std::uint64_t> version_;
    Rows told_;  // each row as it was when told ("" if not told)
    int room_ = 0;
    std::optional<RoomPlace> dorvan_;
};

}  // namespace sqx
