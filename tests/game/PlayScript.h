// Helpers for playing the game on the scripted console: a console that also
// keeps the screen at every pause, expected screens built cell by cell, the
// room maps read back through LevelPart, and a key responder that plays
// whole games with the one room solver (tests/support/Rooms.h).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Rooms.h"
#include "SQX.h"
#include "ScriptedConsole.h"
#include "StoryCopy.h"
#include "Text.h"

namespace sqxtest {

inline constexpr const char* KeyPrompt = "Press any key to continue";

// What the console showed when the program began a pause (a Delay, or the
// wait for the next byte of an Escape).
struct Pause {
    std::int64_t FromMs;
    std::optional<std::int64_t> UntilMs;
    sqx::Snapshot Screen;
};

// The scripted console, keeping the screen at every pause as well as at
// every key read.
class WatchedConsole : public sqx::ScriptedConsole {
public:
    const std::vector<Pause>& Pauses() const { return pauses_; }

protected:
    void AwaitInput(std::optional<std::int64_t> deadlineMs) override {
        pauses_.push_back({Now(), deadlineMs, Capture()});
        ScriptedConsole::AwaitInput(deadlineMs);
    }

private:
    std::vector<Pause> pauses_;
};

// An expected view: 25 rows of 80 blanks, written into like the console.
class Expected {
public:
    Expected() { Rows.fill(std::string(80, ' ')); }
    // Writes text from (x, y); "\n" goes to column 1 of the next row.
    Expected& Put(int x, int y, const std::string& text) {
        for (char c : text) {
            if (c == '\n') {
                x = 1;
                ++y;
                continue;
            }
            Rows[static_cast<std::size_t>(y - 1)][static_cast<std::size_t>(x - 1)] = c;
            ++x;
        }
        return *this;
    }
    // Row r (1..25) with trailing blanks removed, as Snapshot::Row gives it.
    std::string Row(int r) const {
        return support::TrimmedRight(Rows[static_cast<std::size_t>(r - 1)]);
    }
    std::array<std::string, 25> Rows;
};

// Compares the view row by row, naming the rows that differ.
inline testing::AssertionResult SameScreen(const sqx::Snapshot& Shot, const Expected& Want) {
    std::string Faults;
    for (int Row = 1; Row <= 25; ++Row) {
        if (Shot.Row(Row) != Want.Row(Row)) {
            Faults += "\n  row " + std::to_string(Row) + ": got  \"" + Shot.Row(Row) + "\"\n  " +
                      std::string(std::to_string(Row).size() + 5, ' ') + "want \"" + Want.Row(Row) +
                      "\"";
        }
    }
    if (Faults.empty()) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "at " << Shot.TimeMs << " ms:" << Faults;
}

// The screen DisplayTitle draws on a cleared console.
sqx::Snapshot TitleScreen();

// Whether the view is the menu (its first choice on row 17), and whether it
// waits under the key prompt (on row 25).
bool ShowsMenu(const sqx::Snapshot& Shot);
bool ShowsKeyPrompt(const sqx::Snapshot& Shot);

// The codec frame on rows 2-16 and nothing else (StoryCopy.h holds the frame).
Expected CodecScreen();

// A room, cell (X, Y) at [Y][X], read through LevelPart; its rules and the
// one solver are support's (Rooms.h).
using RoomCells = support::RoomCells;
RoomCells Room(int CurrentLevel);
// The room screen as DisplayMap draws it, without the player symbol.
Expected RoomScreen(int CurrentLevel);

// The room shown on a room screen (0 when the screen is not one), and the
// cells and the player's place read from it.
int ShownRoom(const sqx::Snapshot& Shot);
RoomCells ShownCells(const sqx::Snapshot& Shot);
bool FindDorvan(const sqx::Snapshot& Shot, int& X, int& Y);

// How the solver plays: the keys it gives the menu one by one (then "3"),
// the key for every prompt, and, for the game started by MenuKeys[k], the
// room EscapeInRoom[k] where it presses Escape on entry (0, or no entry:
// it walks every room's shortest way).
struct Plan {
    std::vector<std::string> MenuKeys{"1", "3"};
    std::string PromptKey = " ";
    std::vector<int> EscapeInRoom;
};

// A key responder that plays the game by the plan, finding "!" on the
// screen and walking a shortest way to the exit of the room shown.
sqx::ScriptedConsole::Responder Solver(Plan How = {});

}  // namespace sqxtest
