/*
 * Plays one game, whole or cut short with Escape, over a PtySession and fills a GameRecord with
 * what each step cost. Driver takes the screens in a fixed order, and each stage leaves the game
 * where the next one expects it. Key notes the prompt count before it sends, and later waits for a
 * prompt compare against that note. Latency and byte counts run from the last Send, so they are
 * read before the next key goes out. A wait that times out throws and ends the run.
 */
#include "GameDriver.h"

#include <cctype>
#include <string_view>

#include "Rooms.h"
#include "SQX.h"

namespace bench {

namespace {

support::RoomCells RoomCells(int room) {
    support::RoomCells cells;
    for (int y = 0; y < support::RoomRows; ++y) {
        for (int x = 0; x < support::RoomColumns; ++x) {
            cells[static_cast<std::size_t>(y)] += LevelPart(room, x, y);
        }
    }
    return cells;
}

// The start cell (1, 0) is thus read at column 31, row 8, and the exit (18, 9) at column 48, row
// 17.
constexpr int RoomLeft = 30;  // cell (x, y) is drawn at (30 + x, 8 + y)
constexpr int RoomTop = 8;
constexpr double PromptTimeoutMs = 40'000;  // the briefing alone types for 23.6 s
constexpr double ScreenTimeoutMs = 10'000;
constexpr double FrameTimeoutMs = 2'000;
// Must stay below the length of room 1's path, or Room would leave by the exit and never send
// Escape.
constexpr int EscapeRunMoves = 3;

// `length` characters from (column, row), both from 1, blanks beyond the
// row's end; the rows of these screens are ASCII.
std::string TextAt(const support::Rows& rows, int column, int row, int length) {
    const std::string& text = rows[static_cast<std::size_t>(row - 1)];
    // substr throws for a start past the end, hence the test. From a row of 5 characters, column 4
    // and length 4 give 2 characters, which the resize pads to 4.
    std::string part =
        static_cast<std::size_t>(column - 1) < text.size()
            ? text.substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length))
            : std::string();
    part.resize(static_cast<std::size_t>(length), ' ');
    return part;
}

char CellAt(const support::Rows& rows, support::Cell cell) {
    return TextAt(rows, RoomLeft + cell.x, RoomTop + cell.y, 1)[0];
}

bool Contains(const support::Rows& rows, std::string_view text) {
    for (const std::string& row : rows) {
        if (row.find(text) != std::string::npos) return true;
    }
    return false;
}

bool MenuShown(const support::Rows& rows) {
    return TextAt(rows, 35, 17, 11) == "1. New Game" &&
           TextAt(rows, 35, 18, 15) == "2. Instructions" && TextAt(rows, 35, 19, 7) == "3. Quit";
}

// The number is compared padded to three places, so room 1 looks for "1  " and does not accept the
// "10 " of room 10. It may have at most three digits, as 3 - size is unsigned.
bool RoomShown(const support::Rows& rows, int room) {
    std::string number = std::to_string(room);
    return TextAt(rows, 1, 1, 4) == "Life" && TextAt(rows, 10, 1, 13) == "Current Level" &&
           TextAt(rows, 15, 2, 3) == number + std::string(3 - number.size(), ' ') &&
           CellAt(rows, support::StartCell) == '!';
}

class Driver {
public:
    Driver(PtySession& session, const PlayOptions& options, GameRecord& record)
        : s_(session), options_(options), record_(record) {}

    void Run();

private:
    void Splash();
    void Briefing();
    void Story();
    void Quit();
    void Prompt(const std::string& what, bool measureClear);
    void Call(int lines, const char* name);
    void Room(int room);
    void WallBump();
    void EscapeToMenu();
    // Without sampling both readings are zero, so the differences taken from them come out as 0
    // writes.
    ProcIo Io() const { return options_.sampleIo ? s_.Io() : ProcIo{}; }
    // With 3 prompts seen when the key goes out, the next wait for a prompt ends at the fourth,
    // not at the one this key answers.
    void Key(char key) {
        prompts_ = s_.PromptsSeen();
        s_.Send(std::string(1, key));
    }

    PtySession& s_;
    const PlayOptions& options_;
    GameRecord& record_;
    int prompts_ = 0;
};

void Driver::Run() {
    Splash();
    record_.gameStart = s_.Cpu();
    Briefing();
    Story();
    record_.gameEnd = s_.Cpu();
    // Read before Quit, because a process that has exited no longer has a peak resident set in
    // /proc.
    record_.vmHwmKb = s_.PeakRssKb();
    Quit();
}

// The first byte, the two splash screens and the menu after them.
void Driver::Splash() {
    s_.WaitFor([&] { return s_.FirstByteAt().has_value(); }, ScreenTimeoutMs, "first byte");
    record_.execToFirstByteMs = ToMs(*s_.FirstByteAt() - s_.ExecAt());
    s_.WaitForScreen(
        [](const support::Rows& rows) {
            return Contains(rows, "Snurfle Industries of America Presents");
        },
        ScreenTimeoutMs, "publisher's splash screen");
    record_.execToFirstFrameMs = ToMs(s_.LastReadAt() - s_.ExecAt());
    record_.splash1At = s_.LastReadAt();
    record_.splashStart = s_.Cpu();
    s_.WaitForScreen(
        [](const support::Rows& rows) { return Contains(rows, "An Ulvin Brackle Game"); },
        ScreenTimeoutMs, "author's splash screen");
    record_.splash2At = s_.LastReadAt();
    s_.WaitForScreen(MenuShown, ScreenTimeoutMs, "main menu");
    record_.menuAt = s_.LastReadAt();
    record_.splashEnd = s_.Cpu();
}

void Driver::Briefing() {
    Key('1');
    s_.AwaitAnswer(FrameTimeoutMs, "briefing's first letter");
    // Has a value once AwaitAnswer has returned, and must be copied before the next Send starts a
    // new measurement.
    const Clock::time_point typingStart = *s_.FirstByteSinceSend();
    s_.WaitFor([&] { return s_.PromptsSeen() > prompts_; }, PromptTimeoutMs,
               "briefing's key prompt");
    record_.briefingTypingS = ToMs(s_.LastReadAt() - typingStart) / 1000.0;
    Key(' ');
}

// The calls and the rooms to the menu after the teaser, or into room 1 and
// back to the menu with Escape.
void Driver::Story() {
    Call(FirstCallLines, "first call");
    if (!options_.wholeGame) {
        Room(1);
        s_.WaitForScreen(MenuShown, ScreenTimeoutMs, "main menu after Escape");
    } else {
        for (int room = 1; room <= 4; ++room) Room(room);
        Call(SecondCallLines, "second call");
        for (int room = 5; room <= 10; ++room) Room(room);
        Call(ClosingCallLines, "closing call");
        s_.WaitFor([&] { return s_.PromptsSeen() > prompts_; }, PromptTimeoutMs,
                   "teaser's key prompt");
        Key(' ');
        s_.WaitForScreen(MenuShown, ScreenTimeoutMs, "main menu after the game");
    }
}

void Driver::Quit() {
    Key('3');
    record_.exit = s_.AwaitExit(ScreenTimeoutMs);
    record_.bytesRead = s_.BytesRead();
    if (record_.exit.status != 0) {
        throw BenchError("sqx ended with status " + std::to_string(record_.exit.status) +
                         " after 3. Quit");
    }
}

// One conversation: each line is typed, waited on with the prompt, and wiped
// by the key that ends the wait, along with the next line's first letter.
void Driver::Call(int lines, const char* name) {
    for (int line = 1; line <= lines; ++line) {
        const std::string what = std::string(name) + ", line " + std::to_string(line);
        s_.WaitFor([&] { return s_.PromptsSeen() > prompts_; }, PromptTimeoutMs,
                   what + " key prompt");
        const bool last = line == lines;
        const ProcIo before = Io();
        Key(' ');
        // The last line's key brings on a room or the teaser instead of another line, so it is
        // sent but not counted as a band clearing.
        if (!last) {
            FrameCost cost;
            cost.latencyMs = s_.AwaitAnswer(FrameTimeoutMs, what + ", band wiped");
            // Long enough to gather the rest of the wipe after its first byte, short enough to
            // keep the second letter out of the byte count.
            s_.Drain(25);  // the next letter follows 50 ms after
            cost.bytes = s_.BytesSinceSend();
            cost.writes = Io().writeCalls - before.writeCalls;
            record_.lineClears.push_back(cost);
        }
    }
}

void Driver::Room(int room) {
    s_.WaitForScreen([room](const support::Rows& rows) { return RoomShown(rows, room); },
                     PromptTimeoutMs, "room " + std::to_string(room));

    WallBump();
    const std::string path = RoomPath(room);
    const support::RoomCells cells = RoomCells(room);
    support::Cell at = support::StartCell;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const std::string what = "room " + std::to_string(room) + " move " + std::to_string(i + 1);
        // Tested before the key is sent: moves 0, 1 and 2 are made, and Escape takes the place of
        // move 3.
        if (!options_.wholeGame && i == EscapeRunMoves) return EscapeToMenu();
        const support::Cell next = support::Step(cells, at, path[i]);
        const ProcIo before = Io();
        Key(path[i]);
        FrameCost cost;
        cost.latencyMs = s_.AwaitAnswer(FrameTimeoutMs, what);
        // The exit move leads to another screen, so there is no cell to check; only its latency is
        // recorded, and bytes and writes stay 0.
        if (i + 1 == path.size()) {
            record_.exitMoves.push_back(cost);
            return;
        }
        // AwaitAnswer returns at the first byte, and the rest of the frame may come in a later
        // read, so the costs are taken once the move is on the screen. For a step from (1, 0) to
        // (1, 1) that means '!' at column 31, row 9 and a blank above it.
        s_.WaitForScreen(
            [&](const support::Rows& rows) {
                return CellAt(rows, next) == '!' && CellAt(rows, at) == ' ';
            },
            FrameTimeoutMs, what + " drawn");
        cost.bytes = s_.BytesSinceSend();
        cost.writes = Io().writeCalls - before.writeCalls;
        record_.moves.push_back(cost);
        at = next;
    }
}

// Up from the gap in the top wall: the move is refused and the redraw
// changes nothing, so nothing should be sent.
void Driver::WallBump() {
    const ProcIo before = Io();
    Key('i');
    // AwaitAnswer would throw here when no byte comes, so this reads for a fixed time and leaves
    // the latency at 0. The walk in Room still starts from StartCell, which relies on the move
    // being refused.
    s_.Drain(40);
    FrameCost cost;
    cost.bytes = s_.BytesSinceSend();
    cost.writes = Io().writeCalls - before.writeCalls;
    record_.wallBumps.push_back(cost);
}

void Driver::EscapeToMenu() {
    // Does by hand what Key does, since Key sends a single character and the protocol's Escape
    // takes five.
    prompts_ = s_.PromptsSeen();
    s_.Send(options_.keyboardProtocol ? "\x1b[27u" : "\x1b");
    record_.escapeToMenuMs = s_.AwaitAnswer(FrameTimeoutMs, "menu after Escape");
}

}  // namespace

std::string RoomPath(int room) {
    std::string keys = support::ShortestWalk(RoomCells(room));
    if (keys.empty()) throw BenchError("room " + std::to_string(room) + " has no way out");
    // Room gives these lower-case keys both to the game and to support::Step. The cast is needed
    // because tolower is undefined for negative char values.
    for (char& key : keys) key = static_cast<char>(std::tolower(static_cast<unsigned char>(key)));
    return keys;
}

GameRecord PlayGame(PtySession& session, const PlayOptions& options) {
    GameRecord record;
    Driver(session, options, record).Run();
    return record;
}

}  // namespace bench
