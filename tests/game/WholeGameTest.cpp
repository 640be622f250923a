// Whole games on the scripted console, played by a solver that finds "!" on
// the screen and walks each room's shortest way: the order of the screens,
// what each one shows when it waits for a key, and when.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlayScript.h"

namespace {

using sqxtest::Expected;
using sqxtest::KeyPrompt;
using sqxtest::Plan;
using sqxtest::SameScreen;

constexpr std::int32_t CodecMs = 4797;
constexpr std::int32_t LetterMs = 50;
constexpr std::int32_t EscapeMs = 25;
const int FewestMoves[10] = {28, 30, 36, 38, 52, 40, 34, 40, 30, 30};

std::string Joined(const char* const Pieces[], int Count) {
    std::string Text;
    for (int Piece = 0; Piece < Count; ++Piece) {
        Text += Pieces[Piece];
    }
    return Text;
}

std::string FirstRow(const std::string& Text) { return Text.substr(0, Text.find('\n')); }

// What a key read is waiting on, by what the screen shows.
std::string Label(const sqx::Snapshot& Shot) {
    if (sqxtest::ShowsMenu(Shot)) {
        return "menu";
    }
    if (Shot.Row(1).rfind("        S N U R F L E", 0) == 0) {
        return "instructions";
    }
    if (const int Room = sqxtest::ShownRoom(Shot); Room != 0) {
        return "room " + std::to_string(Room);
    }
    const bool Prompt = sqxtest::ShowsKeyPrompt(Shot);
    if (Prompt && Shot.Row(2).rfind("     +------------+", 0) == 0) {
        return "codec: " + Shot.Row(18);
    }
    if (Prompt && Shot.Row(1) == FirstRow(Briefing[0])) {
        return "briefing";
    }
    if (Prompt && Shot.Row(17) == FirstRow(Joined(Teaser, TeaserPieces))) {
        return "teaser";
    }
    return "other: " + Shot.Row(1);
}

struct Read {
    std::string Label;
    std::int32_t TimeMs;
    bool operator==(const Read&) const = default;
};

std::ostream& operator<<(std::ostream& Out, const Read& R) {
    return Out << R.Label << " @" << R.TimeMs;
}

// The reads a game is expected to make, with their times, starting from a
// menu read at Now. Rooms from FirstRoom on are walked in fewest moves, up to
// Escape on entering room EscapeIn (0: none); every prompt is answered with
// a key taking PromptMs.
class Script {
public:
    explicit Script(std::int32_t Now) : Now_(Now) {}

    void Menu(std::int32_t KeyMs = 0) { Add("menu", KeyMs); }
    void Instructions() { Add("instructions", 0); }

    void Game(int EscapeIn = 0, std::int32_t PromptMs = 0) {
        Now_ += 472 * LetterMs;
        Add("briefing", PromptMs);
        for (int Room = 1; Room <= 10; ++Room) {
            if (Room == 1) {
                Call(FirstCall, FirstCallLines, PromptMs);
            }
            if (Room == 5) {
                Call(SecondCall, SecondCallLines, PromptMs);
            }
            if (Room == EscapeIn) {
                Add("room " + std::to_string(Room), EscapeMs);
                return;
            }
            for (int Move = 0; Move < FewestMoves[Room - 1]; ++Move) {
                Add("room " + std::to_string(Room), 0);
            }
        }
        Call(ClosingCall, ClosingCallLines, PromptMs);
        Now_ += 199 * LetterMs;
        Add("teaser", PromptMs);
    }

    std::vector<Read> Reads;

private:
    void Add(const std::string& Label, std::int32_t KeyMs) {
        Reads.push_back({Label, Now_});
        Now_ += KeyMs;
    }
    void Call(const char* const Lines[], int Count, std::int32_t PromptMs) {
        Now_ += CodecMs;
        for (int Line = 0; Line < Count; ++Line) {
            Now_ += static_cast<std::int32_t>(std::string(Lines[Line]).size()) * LetterMs;
            Add("codec: " + FirstRow(Lines[Line]), PromptMs);
        }
    }
    std::int32_t Now_;
};

std::vector<Read> ReadsOf(const sqx::ScriptedConsole& Console) {
    std::vector<Read> Seen;
    for (const sqx::Snapshot& Shot : Console.Reads()) {
        Seen.push_back({Label(Shot), Shot.TimeMs});
    }
    return Seen;
}

// Runs the program with the solver; the run must end on the goodbye screen.
std::vector<Read> PlayThrough(sqx::ScriptedConsole& Console, Plan How) {
    Console.OnKeyWait(sqxtest::Solver(std::move(How)));
    EXPECT_EQ(sqx::RunScripted(Console, ProgramMain), 0);
    EXPECT_EQ(Console.Capture().Row(12).substr(18), "Thank you for playing Snurfle Quandrivex");
    return ReadsOf(Console);
}

TEST(WholeGame, BriefingCallsTenRoomsClosingCallAndTeaserInOrderAndOnTime) {
    sqx::ScriptedConsole Console;
    const std::vector<Read> Seen = PlayThrough(Console, {});

    Script Want(10000);
    Want.Menu();
    Want.Game();
    Want.Menu();
    ASSERT_EQ(Seen, Want.Reads);

    // Every screen at the moment it waits for a key.
    const std::vector<sqx::Snapshot>& Shots = Console.Reads();
    std::size_t At = 1;
    EXPECT_TRUE(
        SameScreen(Shots[At++],
                   Expected().Put(1, 1, Joined(Briefing, BriefingPieces)).Put(25, 25, KeyPrompt)));
    auto ExpectCall = [&](const char* const Lines[], int Count) {
        for (int Line = 0; Line < Count; ++Line) {
            SCOPED_TRACE(Lines[Line]);
            const sqx::Snapshot& Shot = Shots[At++];
            EXPECT_TRUE(SameScreen(
                Shot, sqxtest::CodecScreen().Put(1, 18, Lines[Line]).Put(25, 25, KeyPrompt)));
            EXPECT_EQ(Shot.CursorX, 1);
            EXPECT_EQ(Shot.CursorY, 26);
            EXPECT_EQ(Shot.ViewTop, 1);
        }
    };
    for (int Room = 1; Room <= 10; ++Room) {
        SCOPED_TRACE(testing::Message() << "room " << Room);
        if (Room == 1) {
            ExpectCall(FirstCall, FirstCallLines);
        }
        if (Room == 5) {
            ExpectCall(SecondCall, SecondCallLines);
        }
        EXPECT_TRUE(SameScreen(Shots[At], sqxtest::RoomScreen(Room).Put(31, 8, "!")));
        At += static_cast<std::size_t>(FewestMoves[Room - 1]);
    }
    ExpectCall(ClosingCall, ClosingCallLines);

    Expected Teased;
    const sqx::Snapshot Title = sqxtest::TitleScreen();
    for (int Row = 1; Row <= 16; ++Row) {
        Teased.Rows[static_cast<std::size_t>(Row - 1)] =
            Title.Rows[static_cast<std::size_t>(Row - 1)];
    }
    Teased.Put(1, 17, Joined(Teaser, TeaserPieces)).Put(25, 25, KeyPrompt);
    EXPECT_TRUE(SameScreen(Shots[At++], Teased));
    EXPECT_EQ(Label(Shots[At]), "menu");
}

TEST(WholeGame, EscapeInARoomReturnsStraightToTheMenu) {
    for (int Room : {1, 4, 7, 10}) {
        SCOPED_TRACE(testing::Message() << "Escape in room " << Room);
        sqx::ScriptedConsole Console;
        const std::vector<Read> Seen = PlayThrough(Console, {.EscapeInRoom = {Room}});
        Script Want(10000);
        Want.Menu();
        Want.Game(Room);
        Want.Menu();
        EXPECT_EQ(Seen, Want.Reads);
    }
}

TEST(WholeGame, EscapeAtAPromptCountsAsAnyKey) {
    sqx::ScriptedConsole Console;
    const std::vector<Read> Seen = PlayThrough(Console, {.PromptKey = "\x1b", .EscapeInRoom = {6}});
    Script Want(10000);
    Want.Menu();
    Want.Game(6, EscapeMs);
    Want.Menu();
    EXPECT_EQ(Seen, Want.Reads);
}

TEST(WholeGame, ASecondGameStartsAfresh) {
    // The first game is left in room 3, the second played to the end, the
    // third left at once; the instructions come between.
    sqx::ScriptedConsole Console;
    const std::vector<Read> Seen =
        PlayThrough(Console, {.MenuKeys = {"1", "1", "2", "1"}, .EscapeInRoom = {3, 0, 0, 1}});
    Script Want(10000);
    Want.Menu();
    Want.Game(3);
    Want.Menu();
    Want.Game();
    Want.Menu();
    Want.Instructions();
    Want.Menu();
    Want.Game(1);
    Want.Menu();
    EXPECT_EQ(Seen, Want.Reads);
}

TEST(WholeGame, KeysTypedAheadEndLaterPromptsOneEach) {
    // "1" reaches the menu; "x" comes while the briefing is typed, "y" and
    // "z" during the codec animation. They end the briefing and the call's
    // first two lines; the third line waits, and the script has no key left.
    sqx::ScriptedConsole Console;
    Console.At(10000, "1").At(10100, "x").At(10000 + 472 * 50 + 1000, "yz");
    try {
        sqx::RunScripted(Console, ProgramMain);
        ADD_FAILURE() << "the third line did not wait for a key";
    } catch (const sqx::ScriptExhausted& Exhausted) {
        EXPECT_EQ(Label(Exhausted.Last), "codec: " + std::string(FirstCall[2]));
    }
    Script Want(10000);
    Want.Menu();
    Want.Game();
    Want.Reads.resize(5);
    EXPECT_EQ(ReadsOf(Console), Want.Reads);
}

}  // namespace
