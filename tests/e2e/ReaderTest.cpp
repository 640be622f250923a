// sqx --reader on a pseudo-terminal, played by a player who only reads its
// lines, never a screen: the menu, the briefing, every call, all ten rooms
// steered by the room read row by row and the ways each move tells, the
// teaser and the end. No line places the cursor or uses the alternate screen.
#include <regex>
#include <string>
#include <vector>

#include "GameScreens.h"
#include "PtyProgram.h"
#include "Rooms.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// The player's ear: what sqx wrote, one line at a time.
class Listener {
public:
    explicit Listener(PtyProgram& program) : program_(program) {}

    // The next whole line, or "" when none comes in time.
    std::string Next(std::chrono::milliseconds timeout = 15s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const std::string& out = program_.Output();
            const std::size_t eol = out.find("\r\n", read_);
            if (eol != std::string::npos) {
                std::string line = out.substr(read_, eol - read_);
                read_ = eol + 2;
                // "\r\n" goes out as "\r\r\n" where the terminal adds a return.
                while (line.ends_with('\r')) line.pop_back();
                // The modes and the window's title go ahead of the first
                // line, and the end's undoing of them ahead of the last.
                line = std::regex_replace(line, Modes, "");
                heard_.push_back(line);
                return line;
            }
            if (std::chrono::steady_clock::now() > end) return "";
            program_.ReadFor(10ms);
        }
    }
    const std::vector<std::string>& Heard() const { return heard_; }

private:
    inline static const std::regex Modes{
        "\x1b\\][^\x07]*\x07|\x1b\\[[0-9;?<>=]*[A-Za-z]|\x1b[()][A-Z0-9]|\x1b[78]|\x18"};
    PtyProgram& program_;
    std::size_t read_ = 0;
    std::vector<std::string> heard_;
};

// "row 3: wall, 3 open, you" as cells: X wall, ' ' open and Dorvan, $ exit.
std::string RowCells(const std::string& line) {
    std::string cells;
    std::size_t at = line.find(": ") + 2;
    while (at < line.size()) {
        std::size_t end = line.find(", ", at);
        if (end == std::string::npos) end = line.size();
        std::string run = line.substr(at, end - at);
        int count = 1;
        if (const std::size_t blank = run.find(' '); blank != std::string::npos) {
            count = std::stoi(run.substr(0, blank));
            run = run.substr(blank + 1);
        }
        const char cell = run == "wall" ? 'X' : run == "exit" ? '$' : run == "you" ? '!' : ' ';
        cells.append(static_cast<std::size_t>(count), cell);
        at = end + 2;
    }
    return cells;
}

// The ways open from `at`, as a move's words say them.
std::string OpenWays(const support::RoomCells& cells, support::Cell at) {
    std::string open;
    const struct {
        const char* name;
        int dx;
        int dy;
    } ways[] = {{"up", 0, -1}, {"down", 0, 1}, {"left", -1, 0}, {"right", 1, 0}};
    for (const auto& way : ways) {
        if (!support::IsFloor(cells, {at.x + way.dx, at.y + way.dy})) continue;
        if (!open.empty()) open += ", ";
        open += way.name;
    }
    return "open: " + open;
}

TEST(Reader, APlayerWhoOnlyListensFinishesAWholeGame) {
    PtyProgram program({SqxProgram(), "--reader"});
    Listener ear(program);
    int menus = 0;
    int calls = 0;
    int prompts = 0;
    std::vector<int> rooms;
    for (;;) {
        const std::string line = ear.Next();
        ASSERT_FALSE(line.empty())
            << "nothing more after: " << (ear.Heard().size() > 1 ? ear.Heard().end()[-2] : "");
        ASSERT_EQ(line.find('\x1b'), std::string::npos) << line;
        if (line.starts_with("Snurfle Quandrivex. Menu: 1. New Game.")) {
            program.Type(menus++ == 0 ? "1" : "3");
            if (menus == 2) break;
        } else if (line.ends_with("Press any key to continue.")) {
            ++prompts;
            program.Type(" ");
        } else if (line == "Codec call.") {
            ++calls;
        } else if (line.starts_with("Room ")) {
            rooms.push_back(std::stoi(line.substr(5)));
            // Read the room, then walk its shortest way, one move at a time,
            // each told as the room's rows say it must be.
            program.Type("\t");
            support::RoomCells cells;
            for (std::string& row : cells) {
                const std::string said = ear.Next();
                ASSERT_TRUE(said.starts_with("row ")) << said;
                row = RowCells(said);
                ASSERT_EQ(row.size(), 20u) << said;
            }
            const std::optional<support::Cell> start = support::FindDorvan(cells);
            ASSERT_TRUE(start.has_value());
            ASSERT_TRUE(ear.Next().starts_with("you: column "));
            const std::string walk = support::ShortestWalk(cells, *start);
            ASSERT_FALSE(walk.empty()) << "room " << rooms.back();
            support::Cell at = *start;
            for (std::size_t move = 0; move + 1 < walk.size(); ++move) {
                program.Type(std::string(1, walk[move]));
                at = support::Step(cells, at, walk[move]);
                const std::string told = ear.Next();
                ASSERT_TRUE(told.starts_with(OpenWays(cells, at) + "; exit: ")) << told;
            }
            program.Type(walk.substr(walk.size() - 1));
        } else {
            ASSERT_TRUE(ear.Heard().size() <= 2 || ear.Heard().end()[-2] != line) << line;
        }
    }
    // The goodbye screen, which the end prints again, as its lines.
    EXPECT_EQ(ear.Next(), "Thank you for playing Snurfle Quandrivex");
    EXPECT_EQ(ear.Next(), "www.snurfle.example");
    const std::optional<int> status = program.WaitForExit(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(rooms, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The briefing, the 14, 8 and 13 lines of the calls and the teaser.
    EXPECT_EQ(prompts, 1 + 14 + 8 + 13 + 1);
    EXPECT_EQ(ear.Heard().front(), "Snurfle Industries of America Presents");
    const std::string& out = program.Output();
    EXPECT_EQ(out.find("\x1b[?1049h"), std::string::npos) << "the alternate screen";
    EXPECT_FALSE(std::regex_search(out, std::regex("\x1b\\[[0-9]*;[0-9]*H"))) << "a cursor move";
}

// A bump, the read-back keys, and Escape back to the menu.
TEST(Reader, TellsABumpRepeatsAndGoesBackToTheMenu) {
    PtyProgram program({SqxProgram(), "--reader"});
    Listener ear(program);
    for (std::string line = ear.Next(); !line.starts_with("Room 1."); line = ear.Next(60s)) {
        ASSERT_FALSE(line.empty()) << testing::PrintToString(ear.Heard());
        if (line.starts_with("Snurfle Quandrivex. Menu:")) program.Type("1");
        if (line.ends_with("Press any key to continue.")) program.Type(" ");
    }
    program.Type("j");
    EXPECT_EQ(ear.Next(), "wall; open: down; exit: 9 down, 17 right");
    program.Type("?");
    EXPECT_EQ(ear.Next(), "wall; open: down; exit: 9 down, 17 right");
    program.Type("k");
    EXPECT_EQ(ear.Next(), "open: up, down; exit: 8 down, 17 right");
    program.Type("\x1b");
    EXPECT_EQ(ear.Next(), "Snurfle Quandrivex. Menu: 1. New Game. 2. Instructions. 3. Quit.");
    program.Type("3");
    const std::optional<int> status = program.WaitForExit(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace e2e
