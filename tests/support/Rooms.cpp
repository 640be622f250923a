/*
 * Finds shortest walks by flooding backwards from the goal cells, then following the recorded keys
 * forwards from the start. One table gives each key its offset: Step adds it and the search
 * subtracts it, so the two cannot disagree about a key. IsFloor guards the lookups, because At
 * checks no bounds.
 */
#include "Rooms.h"

#include <cctype>
#include <deque>

namespace support {

namespace {

struct Move {
    int dx, dy;
    char key;
};
constexpr Move Moves[4] = {{0, -1, 'I'}, {-1, 0, 'J'}, {0, 1, 'K'}, {1, 0, 'L'}};

char& At(std::array<std::array<char, RoomColumns>, RoomRows>& grid, Cell cell) {
    return grid[static_cast<std::size_t>(cell.y)][static_cast<std::size_t>(cell.x)];
}

}  // namespace

// Rows must hold RoomColumns characters: x is checked against that constant, not the string's
// length.
bool IsFloor(const RoomCells& cells, Cell cell) {
    return cell.x >= 0 && cell.x < RoomColumns && cell.y >= 0 && cell.y < RoomRows &&
           cells[static_cast<std::size_t>(cell.y)][static_cast<std::size_t>(cell.x)] != 'X';
}

Cell Step(const RoomCells& cells, Cell from, char key) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
    for (const Move& move : Moves) {
        const Cell to{from.x + move.dx, from.y + move.dy};
        if (move.key == upper && IsFloor(cells, to)) return to;
    }
    return from;
}

bool EndsRoom(Cell at) { return at.x == RoomColumns - 1 || at.y == RoomRows - 1; }

std::optional<Walk> ShortestWalkTo(const RoomCells& cells, Cell from,
                                   const std::function<bool(Cell)>& goal) {
    // Breadth-first from the goal cells back towards the start, so each cell
    // knows its first move on a shortest way to the nearest goal.
    std::array<std::array<char, RoomColumns>, RoomRows> toward{};
    std::deque<Cell> queue;
    for (int y = 0; y < RoomRows; ++y) {
        for (int x = 0; x < RoomColumns; ++x) {
            if (IsFloor(cells, {x, y}) && goal({x, y})) {
                At(toward, {x, y}) = '$';
                queue.push_back({x, y});
            }
        }
    }
    while (!queue.empty()) {
        const Cell to = queue.front();
        queue.pop_front();
        for (const Move& move : Moves) {
            const Cell before{to.x - move.dx, to.y - move.dy};
            // A cell where play ends gets no move onwards, though it may be a goal. From a goal at
            // (18, 9) the search takes (18, 8) but not (17, 9), which is in the last row. The
            // first mark stays, since later ones come by ways no shorter.
            if (!IsFloor(cells, before) || EndsRoom(before) || At(toward, before) != 0) continue;
            At(toward, before) = move.key;
            queue.push_back(before);
        }
    }
    if (!IsFloor(cells, from) || At(toward, from) == 0) return std::nullopt;
    Walk walk{"", from};
    // Each key leads one move nearer a goal, so this ends; starting on a goal gives no keys.
    while (At(toward, walk.end) != '$') {
        const char key = At(toward, walk.end);
        walk.keys += key;
        walk.end = Step(cells, walk.end, key);
    }
    return walk;
}

std::string ShortestWalk(const RoomCells& cells, Cell from) {
    auto toExit = ShortestWalkTo(cells, from, [](Cell cell) { return cell == ExitCell; });
    // Empty as well when `from` is already the exit.
    return toExit ? toExit->keys : std::string();
}

std::optional<Cell> FindDorvan(const RoomCells& cells) {
    for (int y = 0; y < RoomRows; ++y) {
        const std::size_t x = cells[static_cast<std::size_t>(y)].find('!');
        if (x != std::string::npos) return Cell{static_cast<int>(x), y};
    }
    return std::nullopt;
}

}  // namespace support
