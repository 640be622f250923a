// The ten room maps, and Dorvan's moves inside a room.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "Console.h"
#include "PlayScript.h"

namespace {

using sqxtest::RoomCells;

// Pins each room by numbers taken over the whole grid. Walls, blanks and the exit add up to 200 in
// each row of the table (room 1: 98 + 101 + 1), so with a 20 by 10 map no other character can be
// present. Reachable counts the start and the exit too: room 1 has 102 open cells but reaches 100,
// so two are sealed off, while room 3 reaches all 73.
TEST(RoomMaps, MatchTheirCountsReachAndShortestWalk) {
    const struct {
        int Walls, Blanks, Exits, Reachable, FewestMoves;
    } Counts[10] = {{98, 101, 1, 100, 28}, {101, 98, 1, 99, 30},  {127, 72, 1, 73, 36},
                    {104, 95, 1, 95, 38},  {114, 85, 1, 85, 52},  {97, 102, 1, 103, 40},
                    {143, 56, 1, 57, 34},  {95, 104, 1, 104, 40}, {97, 102, 1, 102, 30},
                    {103, 96, 1, 81, 30}};
    for (int CurrentLevel = 1; CurrentLevel <= 10; ++CurrentLevel) {
        SCOPED_TRACE(testing::Message() << "room " << CurrentLevel);
        const RoomCells Cells = sqxtest::Room(CurrentLevel);
        int Walls = 0;
        int Blanks = 0;
        int Exits = 0;
        for (const std::string& Row : Cells) {
            Walls += static_cast<int>(std::count(Row.begin(), Row.end(), 'X'));
            Blanks += static_cast<int>(std::count(Row.begin(), Row.end(), ' '));
            Exits += static_cast<int>(std::count(Row.begin(), Row.end(), '$'));
        }
        const auto& Want = Counts[CurrentLevel - 1];
        EXPECT_EQ(Walls, Want.Walls);
        EXPECT_EQ(Blanks, Want.Blanks);
        EXPECT_EQ(Exits, Want.Exits);

        // Breadth-first from the start cell.
        int Distance[10][20];
        // -1 marks a cell not yet visited. The array is one block of 200 ints, so a single fill
        // covers all ten rows.
        std::fill(&Distance[0][0], &Distance[0][0] + 200, -1);
        std::deque<std::pair<int, int>> Queue{{1, 0}};
        Distance[0][1] = 0;
        int Reachable = 0;
        while (!Queue.empty()) {
            const auto [X, Y] = Queue.front();
            Queue.pop_front();
            // Counting on removal is exact because a cell gets its distance when it is queued, so
            // it can't be queued twice.
            ++Reachable;
            const int Moves[4][2] = {{0, -1}, {-1, 0}, {0, 1}, {1, 0}};
            for (const auto& Move : Moves) {
                const int NX = X + Move[0];
                const int NY = Y + Move[1];
                if (NX >= 0 && NX < 20 && NY >= 0 && NY < 10 && Distance[NY][NX] < 0 &&
                    Cells[NY][NX] != 'X') {
                    Distance[NY][NX] = Distance[Y][X] + 1;
                    Queue.emplace_back(NX, NY);
                }
            }
        }
        EXPECT_EQ(Reachable, Want.Reachable);
        EXPECT_EQ(Distance[9][18], Want.FewestMoves);
        // The shared solver must agree with the search above, which is written out here so that a
        // mistake in the solver can't confirm itself.
        EXPECT_EQ(static_cast<int>(support::ShortestWalk(Cells).size()), Want.FewestMoves);

        // The frame: a gap at (1, 0), the exit at (18, 9), walls elsewhere.
        EXPECT_EQ(Cells[0], "X" + std::string(" ") + std::string(18, 'X'));
        EXPECT_EQ(Cells[9], std::string(18, 'X') + "$X");
        for (int Y = 0; Y < 10; ++Y) {
            EXPECT_EQ(Cells[Y][0], 'X') << "row " << Y;
            EXPECT_EQ(Cells[Y][19], 'X') << "row " << Y;
        }
        // The cell below the start is open, so K is a possible first move in each room.
        EXPECT_EQ(Cells[1][1], ' ');
    }
    EXPECT_EQ(LevelPart(3, 3, 2), ' ');
    EXPECT_EQ(LevelPart(3, 2, 2), 'X');
}

// Each call runs in a child process that must exit with status 1, and "^$" requires that it writes
// nothing to standard error. The last case asks for (1, 0), which is open floor in rooms 1 to 10,
// so the room number alone is out of range.
TEST(RoomMapsDeathTest, ARoomOutsideOneToTenEndsTheProgramWithStatusOne) {
    EXPECT_EXIT(LevelPart(0, 0, 0), testing::ExitedWithCode(1), "^$");
    EXPECT_EXIT(LevelPart(11, 0, 0), testing::ExitedWithCode(1), "^$");
    EXPECT_EXIT(LevelPart(-1, 1, 0), testing::ExitedWithCode(1), "^$");
}

// Builds the matrix the game functions take, indexed [X][Y], whereas RoomCells is indexed [Y][X].
// Room 0 is filled here with blanks because LevelPart ends the program for that number.
apmatrix<char> Grid(int CurrentLevel) {
    apmatrix<char> Level(20, 10);
    for (int Y = 0; Y < 10; ++Y) {
        for (int X = 0; X < 20; ++X) {
            Level[X][Y] = CurrentLevel == 0 ? ' ' : LevelPart(CurrentLevel, X, Y);
        }
    }
    return Level;
}

// The outcome of one played room. Ended stays false and Last stays 0 when the keys run out before
// PlayRoom returns. X and Y begin at the start cell (1, 0) and are handed to PlayRoom, which moves
// them.
struct RoomRun {
    bool Ended = false;
    char Last = 0;
    int X = 1;
    int Y = 0;
    std::vector<sqx::Snapshot> Reads;
    sqx::Snapshot End;
};

// Draws room CurrentLevel (0: a room of bare floor) and plays it with Keys,
// one per key read; stops when the room ends or the keys run out.
RoomRun Play(int CurrentLevel, const std::vector<std::string>& Keys) {
    sqx::ScriptedConsole Console;
    for (const std::string& Key : Keys) {
        Console.Answer(Key);
    }
    RoomRun Run;
    {
        sqx::ConsoleSession Session(Console);
        const apmatrix<char> Level = Grid(CurrentLevel);
        DisplayMap(Level, CurrentLevel);
        // Running out of keys is a normal way to stop here: the exception skips the assignment to
        // Ended, and the screens recorded so far are still collected below.
        try {
            Run.Last = PlayRoom(Level, Run.X, Run.Y);
            Run.Ended = true;
        } catch (const sqx::ScriptExhausted&) {
        }
    }
    Run.Reads = Console.Reads();
    Run.End = Console.Capture();
    return Run;
}

// Splits a string into one-character answers, since each key read takes one entry: "kk" becomes
// {"k", "k"}.
std::vector<std::string> Keys(const std::string& Letters) {
    std::vector<std::string> Each;
    for (char Letter : Letters) {
        Each.emplace_back(1, Letter);
    }
    return Each;
}

// Where "!" stands on a screen, or (-1, -1); fails if it stands twice.
std::pair<int, int> Dorvan(const sqx::Snapshot& Shot) {
    std::pair<int, int> At{-1, -1};
    for (int Row = 1; Row <= 25; ++Row) {
        for (int Column = 1; Column <= 80; ++Column) {
            if (Shot.Rows[static_cast<std::size_t>(Row - 1)]
                         [static_cast<std::size_t>(Column - 1)] == '!') {
                EXPECT_EQ(At.first, -1) << "a second '!' at (" << Column << ", " << Row << ")";
                // Turns a screen position back into a cell: cell (0, 0) is drawn at column 30, row
                // 8, so a "!" at column 31, row 8 gives the start cell (1, 0).
                At = {Column - 30, Row - 8};
            }
        }
    }
    return At;
}

// All cases start at (1, 0) in room 1. In the last one, the first six keys lead through (1, 1),
// (1, 2), (2, 2), (3, 2) and (3, 3) to (3, 4), and the final J is stopped by a wall. In the case
// of nine k's, eight of them move and the ninth meets the bottom wall.
TEST(RoomPlay, MovesOneCellPerKeyStoppedByWallsAndEdges) {
    const struct {
        const char* Name;
        std::vector<std::string> Keys;
        int X, Y;
    } Cases[] = {
        {"I at the start: top edge", {"i"}, 1, 0},
        {"J at the start: wall", {"j"}, 1, 0},
        {"L at the start: wall", {"l"}, 1, 0},
        {"K at the start", {"k"}, 1, 1},
        {"upper case", {"K", "L"}, 1, 1},
        {"back up onto the start", {"k", "i"}, 1, 0},
        {"and no further", {"K", "I", "I"}, 1, 0},
        {"digit, space, Enter, other letters", {"5", " ", "\r", "x", "M"}, 1, 0},
        {"left into a wall", {"k", "j"}, 1, 1},
        {"right into a wall", {"k", "L"}, 1, 1},
        {"down into the bottom wall", Keys("kkkkkkkkk"), 1, 8},
        {"up into a wall", Keys("kkLI"), 2, 2},
        {"a walk, mixed case", Keys("kkLlKkJ"), 3, 4},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // One more key read follows the last key, with nothing left to answer.
        const RoomRun Run = Play(1, Case.Keys);
        EXPECT_FALSE(Run.Ended);
        ASSERT_EQ(Run.Reads.size(), Case.Keys.size() + 1);
        const sqx::Snapshot& Now = Run.Reads.back();
        EXPECT_EQ(Dorvan(Now), std::make_pair(Case.X, Case.Y));
        // Off the player's cell the room is as drawn: every cell left behind
        // was restored.
        sqxtest::Expected Want = sqxtest::RoomScreen(1);
        Want.Put(30 + Case.X, 8 + Case.Y, "!");
        EXPECT_TRUE(sqxtest::SameScreen(Now, Want));
        for (const sqx::Snapshot& Read : Run.Reads) {
            // The cursor waits at column 25, row 80, far below the 25 visible rows, and the view
            // must still start at row 1.
            EXPECT_EQ(Read.CursorX, 25);
            EXPECT_EQ(Read.CursorY, 80);
            EXPECT_EQ(Read.ViewTop, 1);
        }
    }
}

TEST(RoomPlay, ReachingTheExitEndsAtOnceWithTheExitShown) {
    for (int CurrentLevel = 1; CurrentLevel <= 10; ++CurrentLevel) {
        SCOPED_TRACE(testing::Message() << "room " << CurrentLevel);
        // The solver gives its walk in capital letters, which even rooms use unchanged, so both
        // cases are played to the exit.
        std::string Walk = support::ShortestWalk(sqxtest::Room(CurrentLevel));
        // Lower case in odd rooms.
        if (CurrentLevel % 2 == 1) {
            std::transform(Walk.begin(), Walk.end(), Walk.begin(),
                           [](char Key) { return static_cast<char>(Key - 'A' + 'a'); });
        }
        const RoomRun Run = Play(CurrentLevel, Keys(Walk));
        ASSERT_TRUE(Run.Ended);
        // The exit has walls to its left and right in the bottom row, so the last step is always
        // down. The result is a capital K even in odd rooms, where a small k was typed.
        EXPECT_EQ(Run.Last, 'K');
        EXPECT_EQ(Run.X, 18);
        EXPECT_EQ(Run.Y, 9);
        // One read per step and none after the last: PlayRoom returns on arrival without waiting
        // for another key.
        EXPECT_EQ(Run.Reads.size(), Walk.size());
        EXPECT_EQ(Dorvan(Run.End), std::make_pair(-1, -1));
        EXPECT_TRUE(sqxtest::SameScreen(Run.End, sqxtest::RoomScreen(CurrentLevel)));
        // The exit cell (18, 9) is drawn at column 48, row 17, which is [16][47] counted from
        // zero.
        EXPECT_EQ(Run.End.Rows[16][47], '$');
    }
}

TEST(RoomPlay, EscapeOnTheFirstTurnEndsWithTheSymbolErased) {
    const RoomRun Run = Play(4, {"\x1b"});
    ASSERT_TRUE(Run.Ended);
    EXPECT_EQ(Run.Last, 27);
    EXPECT_EQ(Run.X, 1);
    EXPECT_EQ(Run.Y, 0);
    ASSERT_EQ(Run.Reads.size(), 1u);
    EXPECT_EQ(Dorvan(Run.Reads[0]), std::make_pair(1, 0));
    EXPECT_TRUE(sqxtest::SameScreen(Run.End, sqxtest::RoomScreen(4)));

    // Escape after a move keeps the position reached, and the "k" behind it is never read, hence
    // two reads for three keys.
    const RoomRun Later = Play(4, {"k", "\x1b", "k"});
    ASSERT_TRUE(Later.Ended);
    EXPECT_EQ(Later.Last, 27);
    EXPECT_EQ(Later.Reads.size(), 2u);
    EXPECT_EQ(Later.Y, 1);
}

// From X = 1, eighteen steps right reach column 19, and from Y = 0, nine steps down reach row 9.
// Either one ends the room even though the cell there is a plain blank.
TEST(RoomPlay, EndsInTheLastColumnOrRowAndNeverStepsOffTheTopOrLeft) {
    // A room of bare floor: no walls, no exit.
    const RoomRun Right = Play(0, Keys(std::string(18, 'l')));
    ASSERT_TRUE(Right.Ended);
    EXPECT_EQ(Right.Last, 'L');
    EXPECT_EQ(std::make_pair(Right.X, Right.Y), std::make_pair(19, 0));

    const RoomRun Down = Play(0, Keys(std::string(9, 'k')));
    ASSERT_TRUE(Down.Ended);
    EXPECT_EQ(std::make_pair(Down.X, Down.Y), std::make_pair(1, 9));

    // The edges hold at X = 0 and Y = 0 without reading outside the grid.
    const RoomRun Corner = Play(0, {"j", "j", "i", "J", "I", "\x1b"});
    ASSERT_TRUE(Corner.Ended);
    // The first "j" moves to X = 0 and the next four keys are held at the edges. Column 0 and row
    // 0 don't end the room, so Escape is needed to finish.
    EXPECT_EQ(std::make_pair(Corner.X, Corner.Y), std::make_pair(0, 0));
}

}  // namespace
