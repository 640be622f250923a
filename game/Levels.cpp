// The ten rooms, 20 columns by 10 rows each: 'X' wall, ' ' floor, '$' exit.
// Dorvan starts in the gap of the top wall at (1, 0); the exit is (18, 9).
#include <cstdlib>

#include "SQX.h"

namespace {

// A room's cells, row Y = 0 first, X = 0 first within a row: cell (X, Y) is
// Cells[X + 20 * Y]. No terminator.
struct RoomMap {
    // The exit (18, 9) is Cells[18 + 20 * 9] = Cells[198].
    char Cells[200];
};

static_assert(sizeof(RoomMap) == 200);

// Takes the ten 20-cell rows as one literal; anything but 200 cells does not
// compile.
constexpr RoomMap Map(const char (&Rows)[201]) {
    // The braces zero the cells first; before C++20 a constexpr function may not hold an
    // uninitialised variable.
    RoomMap Room{};
    // Stops at 200, leaving out the literal's 201st character, its terminating null.
    for (int Cell = 0; Cell < 200; Cell++) {
        // Only the total is checked: one row of 19 cells and another of 21 still compile, but
        // every cell between the two errors shifts.
        Room.Cells[Cell] = Rows[Cell];
    }
    return Room;
}

// clang-format off
constexpr RoomMap Level1 = Map(
    "X XXXXXXXXXXXXXXXXXX"
    "X X  X  XX X       X"
    "X   X X      X  X  X"
    "X X     X X X X  X X"
    "X X XX X XX  X XX  X"
    "X   X X X  X     X X"
    "X XX  X   X   X  XXX"
    "X      X   X X X   X"
    "X  X X   X      X  X"
    "XXXXXXXXXXXXXXXXXX$X");

// The walled border is a rule for each room: PlayRoom reads right and down without a bounds check,
// and ends the room on reaching column 19 or row 9. The '$' itself is never tested.
constexpr RoomMap Level2 = Map(
    "X XXXXXXXXXXXXXXXXXX"
    "X      X   XXX     X"
    "X XXXX XXX         X"
    "X   X  X  XX XXXX  X"
    "X   X           X  X"
    "X   X  XXX  X   X  X"
    "X XXX  X  XXXXX XX X"
    "X     XXX      X   X"
    "X  XX     XX   X   X"
    "XXXXXXXXXXXXXXXXXX$X");

// The shaft down from (3, 2) is a dead end that stops at (15, 4); the way out goes through (7, 1).
constexpr RoomMap Level3 = Map(
    "X XXXXXXXXXXXXXXXXXX"
    "X   XXX     X     XX"
    "XXX     XXX X XXX  X"
    "XXX XXXXXXX X XXXX X"
    "XXX XX    X   X XX X"
    "XX  XX X  X XX  X  X"
    "XX XXX XXXXXXX  X XX"
    "XX        X     X XX"
    "XX XXXXXX   XXXXX  X"
    "XXXXXXXXXXXXXXXXXX$X");

constexpr RoomMap Level4 = Map(
    "X XXXXXXXXXXXXXXXXXX"
    "X XXX    X   X   X X"
    "X   X   X  X XX    X"
    "X X   XXX    X  XXXX"
    "X  XXX X  X  X  XX X"
    "X  X X X X  X      X"
    "X    X    X   XX  XX"
    "X XX X  X  X   XX  X"
    "X      XX X   X XX X"
    "XXXXXXXXXXXXXXXXXX$X");

// One forced winding route: 52 moves, where a straight walk would take 26.
constexpr RoomMap Level5 = Map(
    "X XXXXXXXXXXXXXXXXXX"
    "X X   X   X        X"
    "X X X X X X X XXXX X"
    "X X X X X X X    X X"
    "X X X   X   X XX X X"
    "X X X XXXXXXXXXXXX X"
    "X X X X X   X  X X X"
    "X X X XX  X X XX X X"
    "X   X     X      X X"
    "XXXXXXXXXXXXXXXXXX$X");

// The gap at (8, 2) is the only way up from the lower left to row 1, so walling it makes the room
// unsolvable.
constexpr RoomMap Level6 = Map(
    "X XXXXXXXXXXXXXXXXXX"
    "X X                X"
    "X X   XX XXX   XXX X"
    "X X  X      X  XXX X"
    "X X  X      X  XXX X"
    "X X  X      X  XXX X"
    "X X  X  XX  X      X"
    "X  XX   XX   XXX   X"
    "X       XX      X  X"
    "XXXXXXXXXXXXXXXXXX$X");

// (18, 6) looks close to the exit, but (18, 7) is wall; the route comes along row 8.
constexpr RoomMap Level7 = Map(
    "X XXXXXXXXXXXXXXXXXX"
    "X XXXXXXXXXXXXXXXXXX"
    "X XXX X     XXXXXXXX"
    "X XXX   XXX      XXX"
    "X XXX XXXX   XXX XXX"
    "X     XXXX XXXXX   X"
    "XXX XXXXXX XXXXXXX X"
    "XXX XXXXXX XXX  XXXX"
    "XXX      X         X"
    "XXXXXXXXXXXXXXXXXX$X");

constexpr RoomMap Level8 = Map(
    "X XXXXXXXXXXXXXXXXXX"
    "X X  X  X  X  X  X X"
    "X  X  X           XX"
    "X      X  X  X  X  X"
    "X X  XX X  X  X  X X"
    "X  X     X  XX X  XX"
    "X   X  X  X  X  X  X"
    "X X  X  X        X X"
    "X  X  X  X  X  X X X"
    "XXXXXXXXXXXXXXXXXX$X");

constexpr RoomMap Level9 = Map(
    "X XXXXXXXXXXXXXXXXXX"
    "X X   X   X   X    X"
    "X   X   X   X   X  X"
    "X XX X   XX   X   XX"
    "X   X X X  X   XX  X"
    "X X   X X   XXX  XXX"
    "X   X  X  X X   X  X"
    "X XX  X       X   XX"
    "X   X   X   X   X  X"
    "XXXXXXXXXXXXXXXXXX$X");

// The last room NewGame plays; another needs its own case below and a higher limit in that loop.
constexpr RoomMap Level10 = Map(
    "X XXXXXXXXXXXXXXXXXX"
    "X X X X X     X X XX"
    "X    X X   X X   X X"
    "X X       X     X XX"
    "XX X X X X X X     X"
    "X X X   X X X X X XX"
    "XX X X X     X X X X"
    "X X X     X X X    X"
    "XX X X X X       X X"
    "XXXXXXXXXXXXXXXXXX$X");
// clang-format on
}  // namespace

// Returns one cell by value; NewGame calls it 200 times to fill its board.
char LevelPart(int CurrentLevel, int X, int Y) {
    char Copy;
    const RoomMap* Room;

    switch (CurrentLevel) {
    case 1:
        Room = &Level1;
        break;
    case 2:
        Room = &Level2;
        break;
    case 3:
        Room = &Level3;
        break;
    case 4:
        Room = &Level4;
        break;
    case 5:
        Room = &Level5;
        break;
    case 6:
        Room = &Level6;
        break;
    case 7:
        Room = &Level7;
        break;
    case 8:
        Room = &Level8;
        break;
    case 9:
        Room = &Level9;
        break;
    case 10:
        Room = &Level10;
        break;
    default:
        // Ends the whole program with status 1; as exit does not return, Room is set whenever the
        // lookup below is reached.
        std::exit(1);
    }
    // X must be 0-19 and Y 0-9, unchecked: (20, 0) would quietly read index 20, which is cell (0,
    // 1).
    Copy = Room->Cells[X + 20 * Y];
    return Copy;
}
