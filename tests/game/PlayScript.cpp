#include "PlayScript.h"

#include <deque>
#include <memory>
#include <utility>

#include "Console.h"

namespace sqxtest {

namespace {

int DrawTitle() {
    DisplayTitle();
    return 0;
}

}  // namespace

sqx::Snapshot TitleScreen() {
    sqx::ScriptedConsole Console;
    sqx::RunScripted(Console, DrawTitle);
    return Console.Capture();
}

bool ShowsMenu(const sqx::Snapshot& Shot) {
    return Shot.Row(17) == std::string(34, ' ') + "1. New Game";
}

bool ShowsKeyPrompt(const sqx::Snapshot& Shot) {
    return Shot.Row(25) == std::string(24, ' ') + KeyPrompt;
}

// The codec set, rows 2-16, as the player sees it.
// clang-format off
const char* const CodecFrame[CodecFrameRows] = {
    R"(+------------+----------------+---+-----------------+------------+)",
    R"(|            |                |PTT|                 |            |)",
    R"(|    /////   |----------------+---+-----------------|    /--\    |)",
    R"(|  ////////  |        +--------------------+        |   -\-\\-\  |)",
    R"(| ////////// |        |              ------|        | //::::\\\\ |)",
    R"(| ///      \ |        |          ---/      |        | \::::::XX| |)",
    R"(| |||  * * | |        |********-/          |        | |**-**/:|/ |)",
    R"(| ||    -| | | +----+ |******//            | +----+ | |:|-::::// |)",
    R"(| |\       / | | <= | |****//     _   _  _ | | => | | \:::::::/  |)",
    R"(|   \  )" "\xAF\xAF" R"( /  | +----+ |***//||_|_/ \ (_)|_ | +----+ |  \:)" "\xAF\xAF" R"(::/   |)",
    R"(|   /\\-//\  |        |***| |  | \_/o(_) _)|        |  /\---/\   |)",
    R"(|  /;;;;;;;\ |        +--------------------+        | /       \\ |)",
    R"(| /;;;/;;;;\ |---------------+------+---------------| /     \   \|)",
    R"(|/;;;/;;;;;;\|               |MEMORY|               |/       \   |)",
    R"(+------------+---------------+------+---------------+------------+)",
};
// clang-format on

Expected CodecScreen() {
    Expected Screen;
    for (int Row = 0; Row < CodecFrameRows; ++Row) {
        Screen.Put(6, 2 + Row, CodecFrame[Row]);
    }
    return Screen;
}

RoomCells Room(int CurrentLevel) {
    RoomCells Cells;
    for (int Y = 0; Y < 10; ++Y) {
        for (int X = 0; X < 20; ++X) {
            Cells[static_cast<std::size_t>(Y)] += LevelPart(CurrentLevel, X, Y);
        }
    }
    return Cells;
}

Expected RoomScreen(int CurrentLevel) {
    Expected Screen;
    Screen.Put(1, 1, "Life").Put(1, 2, "======").Put(10, 1, "Current Level");
    Screen.Put(15, 2, std::to_string(CurrentLevel));
    const RoomCells Cells = Room(CurrentLevel);
    for (int Y = 0; Y < 10; ++Y) {
        Screen.Put(30, 8 + Y, Cells[static_cast<std::size_t>(Y)]);
    }
    return Screen;
}

namespace {

struct Move {
    int DX, DY;
    char Key;
};
constexpr Move Moves[4] = {{0, -1, 'I'}, {-1, 0, 'J'}, {0, 1, 'K'}, {1, 0, 'L'}};

bool IsFloor(const RoomCells& Cells, int X, int Y) {
    return X >= 0 && X < 20 && Y >= 0 && Y < 10 &&
           Cells[static_cast<std::size_t>(Y)][static_cast<std::size_t>(X)] != 'X';
}

}  // namespace

std::optional<Walk> ShortestWalkTo(const RoomCells& Cells, int X, int Y,
                                   const std::function<bool(int X, int Y)>& Goal) {
    // Breadth-first from the goal cells back towards the start, so each cell
    // knows its first move on a shortest way to the nearest goal.
    std::array<std::array<char, 20>, 10> Toward{};
    std::deque<std::pair<int, int>> Queue;
    for (int GY = 0; GY < 10; ++GY) {
        for (int GX = 0; GX < 20; ++GX) {
            if (IsFloor(Cells, GX, GY) && Goal(GX, GY)) {
                Toward[GY][GX] = '$';
                Queue.emplace_back(GX, GY);
            }
        }
    }
    while (!Queue.empty()) {
        auto [CX, CY] = Queue.front();
        Queue.pop_front();
        for (const Move& M : Moves) {
            const int FX = CX - M.DX;
            const int FY = CY - M.DY;
            // Room play ends in the last column or row: no move starts there.
            if (!IsFloor(Cells, FX, FY) || FX == 19 || FY == 9 || Toward[FY][FX] != 0) {
                continue;
            }
            Toward[FY][FX] = M.Key;
            Queue.emplace_back(FX, FY);
        }
    }
    if (!IsFloor(Cells, X, Y) || Toward[Y][X] == 0) {
        return std::nullopt;
    }
    Walk Found{"", X, Y};
    while (Toward[Found.Y][Found.X] != '$') {
        const char Key = Toward[Found.Y][Found.X];
        Found.Keys += Key;
        for (const Move& M : Moves) {
            if (M.Key == Key) {
                Found.X += M.DX;
                Found.Y += M.DY;
            }
        }
    }
    return Found;
}

std::string ShortestWalk(const RoomCells& Cells, int X, int Y) {
    auto ToExit = ShortestWalkTo(Cells, X, Y, [](int GX, int GY) { return GX == 18 && GY == 9; });
    return ToExit ? ToExit->Keys : std::string();
}

int ShownRoom(const sqx::Snapshot& Shot) {
    if (Shot.Row(1).rfind("Life     Current Level", 0) != 0) {
        return 0;
    }
    return std::stoi(Shot.Row(2).substr(14));
}

RoomCells ShownCells(const sqx::Snapshot& Shot) {
    RoomCells Cells;
    for (int Y = 0; Y < 10; ++Y) {
        Cells[static_cast<std::size_t>(Y)] =
            Shot.Rows[7 + static_cast<std::size_t>(Y)].substr(29, 20);
    }
    return Cells;
}

bool FindDorvan(const sqx::Snapshot& Shot, int& X, int& Y) {
    const RoomCells Cells = ShownCells(Shot);
    for (Y = 0; Y < 10; ++Y) {
        X = static_cast<int>(Cells[static_cast<std::size_t>(Y)].find('!'));
        if (X != static_cast<int>(std::string::npos)) {
            return true;
        }
    }
    return false;
}

sqx::ScriptedConsole::Responder Solver(Plan How) {
    struct State {
        Plan How;
        std::size_t MenusSeen = 0;
        int LastRoom = 0;
    };
    auto Game = std::make_shared<State>(State{std::move(How)});
    return [Game](const sqx::Snapshot& Shot) -> std::string {
        if (ShowsMenu(Shot)) {
            const std::size_t Menu = Game->MenusSeen++;
            Game->LastRoom = 0;
            return Menu < Game->How.MenuKeys.size() ? Game->How.MenuKeys[Menu] : "3";
        }
        if (ShowsKeyPrompt(Shot)) {
            return Game->How.PromptKey;
        }
        const int CurrentLevel = ShownRoom(Shot);
        int X = 0;
        int Y = 0;
        if (CurrentLevel == 0 || !FindDorvan(Shot, X, Y)) {
            return "";
        }
        const std::size_t ThisGame = Game->MenusSeen - 1;
        const bool Entering = CurrentLevel != Game->LastRoom;
        Game->LastRoom = CurrentLevel;
        if (Entering && ThisGame < Game->How.EscapeInRoom.size() &&
            Game->How.EscapeInRoom[ThisGame] == CurrentLevel) {
            return "\x1b";
        }
        return ShortestWalk(ShownCells(Shot), X, Y).substr(0, 1);
    };
}

}  // namespace sqxtest
