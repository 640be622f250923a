// The screen in words: whole games played on the scripted console, with the
// announcer listening at every frame as the terminal's reader mode does, and
// a table of screens built by hand for the cases a game does not reach.
#include "Announcer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PlayScript.h"

namespace {

using sqx::Announcer;
using sqx::ScreenModel;
using sqx::Words;

// The scripted console, with the announcer told of each frame that the
// terminal would present: at every pause and every key read (the scripted
// console answers a key read before it would present).
class ListeningConsole : public sqx::ScriptedConsole {
public:
    const Words& Heard() const { return heard_; }

protected:
    void Present() override {
        for (std::string& words : announcer_.Next(Screen())) heard_.push_back(std::move(words));
    }
    void OnKeyRead() override {
        ScriptedConsole::OnKeyRead();
        Present();
    }

private:
    Announcer announcer_;
    Words heard_;
};

Words Play(sqxtest::Plan How) {
    ListeningConsole Console;
    Console.OnKeyWait(sqxtest::Solver(std::move(How)));
    EXPECT_EQ(sqx::RunScripted(Console, ProgramMain), 0);
    return Console.Heard();
}

// A text as it is told: one announcement a row (runs of blanks as one, blank
// rows left out), the key prompt with the last.
Words Told(const std::string& Text) {
    Words Rows;
    std::size_t Start = 0;
    while (Start <= Text.size()) {
        const std::size_t End = std::min(Text.find('\n', Start), Text.size());
        std::string Row;
        for (char C : Text.substr(Start, End - Start)) {
            if (C != ' ' || (!Row.empty() && Row.back() != ' ')) Row += C;
        }
        if (!Row.empty()) Rows.push_back(Row);
        Start = End + 1;
    }
    Rows.back() += " Press any key to continue.";
    return Rows;
}

void Add(Words& To, const Words& More) { To.insert(To.end(), More.begin(), More.end()); }

void AddCall(Words& To, const std::vector<std::string>& Lines) {
    To.push_back("Codec call.");
    for (const std::string& Line : Lines) Add(To, Told(Line));
}

const std::string Menu = "Snurfle Quandrivex. Menu: 1. New Game. 2. Instructions. 3. Quit.";

bool IsRoomWords(const std::string& Words) {
    return Words.starts_with("Room ") || Words.starts_with("open: ") || Words.starts_with("wall; ");
}

// Every text of a whole game, told once and whole, in order; the rooms in
// order, each entered once and told after every move but the one that leaves it.
TEST(Announcer, TellsAWholeGameOnceAndWhole) {
    const Words Heard = Play({});

    Words Story = {"Snurfle Industries of America Presents", "An Ulvin Brackle Game", Menu};
    Add(Story, Told(sqxtest::BriefingCopy));
    AddCall(Story, sqxtest::FirstCallCopy);
    AddCall(Story, sqxtest::SecondCallCopy);
    AddCall(Story, sqxtest::ClosingCallCopy);
    Story.push_back("Snurfle Quandrivex.");
    Add(Story, Told(sqxtest::TeaserCopy));
    Story.push_back(Menu);

    Words NotRooms;
    std::vector<int> Entered;
    std::vector<int> Moves;
    for (const std::string& Words : Heard) {
        if (!IsRoomWords(Words)) {
            NotRooms.push_back(Words);
        } else if (Words.starts_with("Room ")) {
            Entered.push_back(std::stoi(Words.substr(5)));
            Moves.push_back(0);
        } else {
            ASSERT_FALSE(Moves.empty()) << Words;
            ASSERT_FALSE(Words.starts_with("wall")) << "the shortest walk met a wall";
            ++Moves.back();
        }
    }
    for (std::size_t I = 0; I < std::max(NotRooms.size(), Story.size()); ++I) {
        ASSERT_LT(I, NotRooms.size()) << "missing: " << Story[I];
        ASSERT_LT(I, Story.size()) << "more: " << NotRooms[I];
        ASSERT_EQ(NotRooms[I], Story[I]) << "announcement " << I;
    }
    EXPECT_EQ(Entered, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    const std::vector<int> FewestMovesButTheLast = {27, 29, 35, 37, 51, 39, 33, 39, 29, 29};
    EXPECT_EQ(Moves, FewestMovesButTheLast);
    // Room 1 on entry: Dorvan in the gap of the top wall, the exit in the bottom one.
    const auto First = std::find_if(Heard.begin(), Heard.end(), IsRoomWords);
    ASSERT_NE(First, Heard.end());
    EXPECT_EQ(*First, "Room 1. open: down; exit: 9 down, 17 right");
}

TEST(Announcer, TellsTheInstructionsAndEscapeBackToTheMenu) {
    const Words Instructions = Play({.MenuKeys = {"2", "3"}, .EscapeInRoom = {}});
    ASSERT_EQ(Instructions.size(), 5u);
    EXPECT_EQ(Instructions[2], Menu);
    EXPECT_TRUE(Instructions[3].starts_with("SNURFLE QUANDRIVEX INSTRUCTIONS What better way"))
        << Instructions[3];
    EXPECT_TRUE(
        Instructions[3].ends_with("Press 'ESC' to quit at any time. "
                                  "Press any key to continue."))
        << Instructions[3];
    EXPECT_EQ(Instructions[4], Menu);

    // A key that is no choice: the menu again, as the game draws it again.
    EXPECT_EQ(
        Play({.MenuKeys = {"5", "3"}, .EscapeInRoom = {}}),
        (Words{"Snurfle Industries of America Presents", "An Ulvin Brackle Game", Menu, Menu}));

    const Words Escaped = Play({.MenuKeys = {"1", "3"}, .EscapeInRoom = {2}});
    const auto Room2 = std::find_if(Escaped.begin(), Escaped.end(),
                                    [](const std::string& W) { return W.starts_with("Room 2."); });
    ASSERT_NE(Room2, Escaped.end());
    ASSERT_NE(Room2 + 1, Escaped.end());
    EXPECT_EQ(*(Room2 + 1), Menu);
}

// Screens the game does not reach, or reaches too seldom to be sure of: each
// scene's steps change the model, and each step's words are as given.
struct Step {
    std::function<void(ScreenModel&)> Change;
    Words Said;
};

void Room(ScreenModel& Screen, const char* Number, const std::vector<std::string>& Cells) {
    Screen.Clear();
    Screen.Write("Life\n======\n");
    Screen.GotoXY(10, 1);
    Screen.Write("Current Level\n");
    Screen.GotoXY(15, 2);
    Screen.Write(Number);
    for (std::size_t Y = 0; Y < Cells.size(); ++Y) {
        Screen.GotoXY(30, 8 + static_cast<int>(Y));
        Screen.Write(Cells[Y]);
    }
    Screen.GotoXY(25, 80);
}

const std::vector<std::string> Corner = {
    "X!XXXXXXXXXXXXXXXXXX", "X  XXXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXXXXXX",
    "XXXXXXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXXXXXX",
    "XXXXXXXXXXXXXXXXXXXX", "XXXXXXXXXXXXXXXXXX$X"};

TEST(Announcer, TellsEachScreenAsItStands) {
    const auto Put = [](int X, int Y, const std::string& Text) {
        return [=](ScreenModel& S) {
            S.GotoXY(X, Y);
            S.Write(Text);
        };
    };
    const auto Clear = [](ScreenModel& S) { S.Clear(); };
    const auto Prompt = [](ScreenModel& S) {
        S.GotoXY(25, 25);
        S.Write("Press any key to continue");
        S.GotoXY(1, 26);
    };
    const auto CallSign = [](ScreenModel& S) {
        S.Clear();
        S.GotoXY(35, 11);
        S.Write("|CALL|");
    };
    std::vector<std::string> Moved = Corner;
    Moved[0][1] = ' ';
    Moved[1][1] = '!';
    const struct {
        const char* Name;
        std::vector<Step> Steps;
    } Scenes[] = {
        {"a row typed from column 1 is told once it is left",
         {{Put(1, 1, "Dorv"), {}},
          {Put(5, 1, "an.\n"), {"Dorvan."}},
          {Put(1, 2, "Go"), {}},
          {Prompt, {"Go Press any key to continue."}}}},
        {"a line placed elsewhere stands whole at once",
         {{Put(19, 12, "Snurfle Industries"), {"Snurfle Industries"}}}},
        {"nothing changed: nothing said",
         {{Put(1, 3, "Hello  there\n"), {"Hello there"}}, {[](ScreenModel&) {}, {}}}},
        {"the call sign's flashes are one call",
         {{CallSign, {"Codec call."}}, {Clear, {}}, {CallSign, {}}}},
        {"the same line twice is told twice",
         {{Put(1, 5, "...\n"), {"..."}},
          {Put(1, 5, "   "), {}},
          {Put(1, 5, "..."), {}},
          {Put(1, 6, ""), {"..."}}}},
        {"rules and macrons are no words",
         {{Put(1, 1, "____ \xAF\xAF\xAF ----\nS N U R F L E   G O\n"), {"SNURFLE GO"}}}},
        {"a room: entry, a bump, a move",
         {{[&](ScreenModel& S) { Room(S, "7", Corner); },
           {"Room 7. open: down; exit: 9 down, 17 right"}},
          {[](ScreenModel& S) {
               S.GotoXY(31, 8);
               S.Write("!");
           },
           {"wall; open: down; exit: 9 down, 17 right"}},
          {[&](ScreenModel& S) { Room(S, "7", Moved); },
           {"open: up, right; exit: 8 down, 17 right"}}}},
        {"a room number too long for an int: its last nine digits",
         {{[&](ScreenModel& S) { Room(S, "12345678901234567890", Corner); },
           {"Room 234567890. open: down; exit: 9 down, 17 right"}}}},
        {"a room without Dorvan yet says nothing",
         {{[](ScreenModel& S) { Room(S, "3", {"X XXXXXXXXXXXXXXXXXX"}); }, {}}}},
    };
    for (const auto& Scene : Scenes) {
        SCOPED_TRACE(Scene.Name);
        ScreenModel Screen;
        Announcer Listener;
        for (std::size_t I = 0; I < Scene.Steps.size(); ++I) {
            Scene.Steps[I].Change(Screen);
            EXPECT_EQ(Listener.Next(Screen), Scene.Steps[I].Said) << "step " << I;
        }
    }
}

// The room row by row gives back every cell: enough to steer by.
TEST(Announcer, ReadsTheRoomRowByRow) {
    ScreenModel Screen;
    Room(Screen, "1", Corner);
    const Words Rows = Announcer::RoomRows(Screen);
    ASSERT_EQ(Rows.size(), 11u);
    EXPECT_EQ(Rows[0], "row 1: wall, you, 18 wall");
    EXPECT_EQ(Rows[1], "row 2: wall, 2 open, 17 wall");
    EXPECT_EQ(Rows[9], "row 10: 18 wall, exit, wall");
    EXPECT_EQ(Rows[10], "you: column 2, row 1; exit: column 19, row 10");

    ScreenModel Text;
    Text.Write("Life is short\n");
    EXPECT_TRUE(Announcer::RoomRows(Text).empty());
}

}  // namespace
