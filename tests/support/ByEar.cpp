#include "ByEar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "PtyProgram.h"
#include "Rooms.h"

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Sequences a terminal acts on without showing anything: the title, CSI,
// charsets, the keypad, cursor save and restore, CAN.
const std::regex& SilentSequences() {
    static const std::regex silent{
        "\x1b\\][^\x07]*\x07|\x1b\\[[0-9;?<>=]*[A-Za-z]|\x1b[()][A-Z0-9]|\x1b[78=>]|\x18"};
    return silent;
}

// A tmux command run on the terminal's server.
ProcessResult TmuxOf(const TmuxTerminal& term, std::vector<std::string> args) {
    ProcessSetup setup;
    setup.argv = {"tmux", "-L", term.ServerName()};
    setup.argv.insert(setup.argv.end(), args.begin(), args.end());
    return RunProcess(setup);
}

bool IsBlank(const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; }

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

// A room, from its number's line: read row by row, then walked by its
// shortest way, one move at a time, each told as the rows say it must be.
void WalkARoomByEar(Ear& ear, int room) {
    ear.Type("\t");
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
    ASSERT_FALSE(walk.empty()) << "room " << room;
    support::Cell at = *start;
    for (std::size_t move = 0; move + 1 < walk.size(); ++move) {
        ear.Type(std::string(1, walk[move]));
        at = support::Step(cells, at, walk[move]);
        const std::string told = ear.Next();
        ASSERT_TRUE(told.starts_with(OpenWays(cells, at) + "; exit: ")) << told;
    }
    ear.Type(walk.substr(walk.size() - 1));
}

}  // namespace

// ---- the ear ---------------------------------------------------------------

std::string Ear::Next(Millis timeout) {
    const auto end = Clock::now() + timeout;
    while (unheard_.empty()) {
        if (Clock::now() > end) return "";
        Listen(10ms);
    }
    std::string line = std::move(unheard_.front());
    unheard_.pop_front();
    heard_.push_back(line);
    return line;
}

std::string Ear::BeforeLast() const { return heard_.size() > 1 ? heard_.end()[-2] : std::string(); }

void Ear::Hear(std::string line) {
    if (!IsBlank(line)) unheard_.push_back(std::move(line));
}

void BytesEar::Type(std::string_view keys) { program_.Type(keys); }

void BytesEar::Listen(Millis wait) {
    program_.ReadFor(wait);
    const std::string& out = program_.Output();
    for (std::size_t eol = out.find("\r\n", read_); eol != std::string::npos;
         eol = out.find("\r\n", read_)) {
        std::string line = out.substr(read_, eol - read_);
        read_ = eol + 2;
        // "\r\n" goes out as "\r\r\n" where the terminal adds a return.
        while (line.ends_with('\r')) line.pop_back();
        Hear(std::regex_replace(line, SilentSequences(), ""));
    }
}

// The pane's history and screen, a row each, the blanks a program wrote at a
// row's end kept: a long line wrapped at a blank fills its row all the same.
std::vector<std::string> PaneEar::Rows() const {
    const ProcessResult capture =
        TmuxOf(term_, {"capture-pane", "-p", "-N", "-S", "-", "-E", "-", "-t", "e2e"});
    std::vector<std::string> rows;
    std::istringstream in(capture.out);
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    return rows;
}

bool PaneEar::HistoryWhole() const {
    const ProcessResult limit = TmuxOf(term_, {"show-options", "-gv", "history-limit"});
    const auto height = static_cast<std::size_t>(term_.Size().second);
    return limit.status == 0 && Rows().size() - height < std::stoul(limit.out);
}

void PaneEar::Listen(Millis wait) {
    std::this_thread::sleep_for(wait);
    // The rows and the caret of one moment: the pane the same before and
    // after the caret is read.
    const std::vector<std::string> rows = Rows();
    const Caret caret = term_.GetCaret();
    if (Rows() != rows) return;
    const auto [width, height] = term_.Size();
    if (rows.size() < static_cast<std::size_t>(height)) return;
    const std::size_t caretRow =
        rows.size() - static_cast<std::size_t>(height) + static_cast<std::size_t>(caret.row - 1);
    while (rowsRead_ < caretRow) {
        const std::string& row = rows[rowsRead_];
        const bool full = Utf8Length(row) >= static_cast<std::size_t>(width);
        // A line that runs on is whole once the caret has left its last row.
        if (full && rowsRead_ + 1 == caretRow) break;
        wrapped_ += row;
        ++rowsRead_;
        if (!full) Hear(std::exchange(wrapped_, {}));
    }
}

// ---- the player ------------------------------------------------------------

void ListenToRoomOne(Ear& ear) {
    for (std::string line = ear.Next(); !line.starts_with("Room 1."); line = ear.Next(60s)) {
        ASSERT_FALSE(line.empty()) << testing::PrintToString(ear.Heard());
        if (line.starts_with("Snurfle Quandrivex. Menu:")) ear.Type("1");
        if (line.ends_with("Press any key to continue.")) ear.Type(" ");
    }
}

void PlayAWholeGameByEar(Ear& ear, GameHeard& game) {
    int menus = 0;
    for (;;) {
        const std::string line = ear.Next();
        ASSERT_FALSE(line.empty()) << "nothing more after: " << ear.BeforeLast();
        ASSERT_EQ(line.find('\x1b'), std::string::npos) << line;
        if (line.starts_with("Snurfle Quandrivex. Menu: 1. New Game.")) {
            ear.Type(menus++ == 0 ? "1" : "3");
            if (menus == 2) return;
        } else if (line.ends_with("Press any key to continue.")) {
            ++game.prompts;
            ear.Type(" ");
        } else if (line == "Codec call.") {
            ++game.calls;
        } else if (line.starts_with("Room ")) {
            game.rooms.push_back(std::stoi(line.substr(5)));
            WalkARoomByEar(ear, game.rooms.back());
            if (testing::Test::HasFatalFailure()) return;
        } else {
            // Nothing is said twice in a row but at a read-back key.
            ASSERT_TRUE(ear.Heard().size() <= 2 || ear.BeforeLast() != line) << line;
        }
    }
}

void ExpectTheWholeGameHeard(Ear& ear, const GameHeard& game) {
    // The goodbye screen, which the end prints again, as its lines.
    EXPECT_EQ(ear.Next(), "Thank you for playing Snurfle Quandrivex");
    EXPECT_EQ(ear.Next(), "www.snurfle.example");
    EXPECT_EQ(game.calls, 3);
    EXPECT_EQ(game.rooms, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The briefing, the 14, 8 and 13 lines of the calls and the teaser.
    EXPECT_EQ(game.prompts, 1 + 14 + 8 + 13 + 1);
    // The splash's first line first of the game's, and once.
    const std::vector<std::string>& heard = ear.Heard();
    const auto splash =
        std::find(heard.begin(), heard.end(), "Snurfle Industries of America Presents");
    ASSERT_NE(splash, heard.end());
    EXPECT_EQ(std::count(heard.begin(), heard.end(), *splash), 1);
    ASSERT_NE(splash + 1, heard.end());
    EXPECT_EQ(splash[1], "An Ulvin Brackle Game");
}

}  // namespace e2e
