/*
 * Builds the screens the game is expected to draw, reads rooms back off captured screens, and
 * plays the game by answering each screen with keys. Drawing and reading share one layout, with
 * the room's 20 by 10 cells starting at column 30, row 8, so a change to one needs the other
 * changed too. Solver ties the readers together: it tells menu, prompt and room apart in that
 * order, and keeps its progress between screens.
 */
#include "PlayScript.h"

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

// The whole row must match, so the item has to start at column 35 with nothing else beside it.
bool ShowsMenu(const sqx::Snapshot& Shot) {
    return Shot.Row(17) == std::string(34, ' ') + "1. New Game";
}

bool ShowsKeyPrompt(const sqx::Snapshot& Shot) {
    return Shot.Row(25) == std::string(24, ' ') + KeyPrompt;
}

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

// Returns 0 when the top row isn't a room's. The level number starts at column 15, which is index
// 14, and stoi throws if no number is there.
int ShownRoom(const sqx::Snapshot& Shot) {
    if (Shot.Row(1).rfind("Life     Current Level", 0) != 0) {
        return 0;
    }
    return std::stoi(Shot.Row(2).substr(14));
}

RoomCells ShownCells(const sqx::Snapshot& Shot) {
    RoomCells Cells;
    for (int Y = 0; Y < 10; ++Y) {
        // Rows counts from 0 while Row counts from 1, so row 8 and column 30 become indexes 7 and
        // 29.
        Cells[static_cast<std::size_t>(Y)] =
            Shot.Rows[7 + static_cast<std::size_t>(Y)].substr(29, 20);
    }
    return Cells;
}

// X and Y are left as they were when the result is false.
bool FindDorvan(const sqx::Snapshot& Shot, int& X, int& Y) {
    const std::optional<support::Cell> At = support::FindDorvan(ShownCells(Shot));
    if (!At) {
        return false;
    }
    X = At->x;
    Y = At->y;
    return true;
}

sqx::ScriptedConsole::Responder Solver(Plan How) {
    struct State {
        Plan How;
        std::size_t MenusSeen = 0;
        int LastRoom = 0;
    };
    // Copies of the returned responder share this state, so the menu count carries on whichever
    // copy is called.
    auto Game = std::make_shared<State>(State{std::move(How)});
    return [Game](const sqx::Snapshot& Shot) -> std::string {
        if (ShowsMenu(Shot)) {
            const std::size_t Menu = Game->MenusSeen++;
            // Forgetting the room makes the next game's first room count as newly entered, even if
            // it has the same number.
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
        // The count has already moved past the current menu, so play after the first menu has
        // index 0. Each menu shown uses up an index, whatever key answered it. With no menu seen
        // yet the subtraction wraps to a huge value, and the size check below then rules out
        // Escape.
        const std::size_t ThisGame = Game->MenusSeen - 1;
        const bool Entering = CurrentLevel != Game->LastRoom;
        Game->LastRoom = CurrentLevel;
        if (Entering && ThisGame < Game->How.EscapeInRoom.size() &&
            Game->How.EscapeInRoom[ThisGame] == CurrentLevel) {
            return "\x1b";
        }
        // Only the first step is sent, and the walk is worked out afresh from the next screen. An
        // empty walk gives no key.
        return support::ShortestWalk(ShownCells(Shot), {X, Y}).substr(0, 1);
    };
}

}  // namespace sqxtest
