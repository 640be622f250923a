// The rooms as the tests know them, written here apart from the game's code
// so that it can be held against it: a room is 20 x 10 cells, Dorvan enters
// at (1, 0) and leaves by the exit at (18, 9). I, J, K and L, in either case,
// move him up, left, down and right onto any cell but a wall ('X'); any
// other key leaves him where he is. Room play ends once he stands in the
// last column or row, where the exit is. The one solver walks by these
// rules; the game's tests, the end-to-end and browser players and the bench
// all walk with it.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace support {

inline constexpr int RoomColumns = 20;
inline constexpr int RoomRows = 10;

// A room's cells, cell (x, y) at [y][x]; a room read off a screen may hold
// Dorvan's "!", which stands on floor.
using RoomCells = std::array<std::string, RoomRows>;

struct Cell {
    int x = 0;
    int y = 0;
    bool operator==(const Cell&) const = default;
};

inline constexpr Cell StartCell{1, 0};
inline constexpr Cell ExitCell{18, 9};

// Inside the room and not a wall.
bool IsFloor(const RoomCells& cells, Cell cell);
// Where `key` takes Dorvan from `from`.
Cell Step(const RoomCells& cells, Cell from, char key);
// Whether room play ends with Dorvan on `at`.
bool EndsRoom(Cell at);

// A walk through a room: its keys, one a move ("I", "J", "K", "L"), and the
// cell it ends on.
struct Walk {
    std::string keys;
    Cell end;
};

// A shortest walk from `from` to the nearest floor cell that `goal`
// accepts; nullopt when none can be reached. No walk goes on from a cell
// where room play ends.
std::optional<Walk> ShortestWalkTo(const RoomCells& cells, Cell from,
                                   const std::function<bool(Cell)>& goal);
// The keys of a shortest walk from `from` to the exit; "" when there is none.
std::string ShortestWalk(const RoomCells& cells, Cell from = StartCell);

// Dorvan's cell in a room read off a screen, if he is in it.
std::optional<Cell> FindDorvan(const RoomCells& cells);

}  // namespace support
