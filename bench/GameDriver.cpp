#include "GameDriver.h"

#include <array>
#include <deque>

#include "SQX.h"

namespace bench {

namespace {

constexpr int RoomColumns = 20;
constexpr int RoomRows = 10;
constexpr int RoomLeft = 30;  // cell (x, y) is drawn at (30 + x, 8 + y)
constexpr int RoomTop = 8;
constexpr double PromptTimeoutMs = 40'000;  // the briefing alone types for 23.6 s
constexpr double ScreenTimeoutMs = 10'000;
constexpr double FrameTimeoutMs = 2'000;
constexpr int EscapeRunMoves = 3;

struct Step {
    int dx, dy;
    char key;
};
constexpr std::array<Step, 4> Steps = {{{0, -1, 'i'}, {-1, 0, 'j'}, {0, 1, 'k'}, {1, 0, 'l'}}};

bool MenuShown(const TermScreen& screen) {
    return screen.TextAt(35, 17, 11) == "1. New Game" &&
           screen.TextAt(35, 18, 15) == "2. Instructions" && screen.TextAt(35, 19, 7) == "3. Quit";
}

bool RoomShown(const TermScreen& screen, int room) {
    std::string number = std::to_string(room);
    return screen.TextAt(1, 1, 4) == "Life" && screen.TextAt(10, 1, 13) == "Current Level" &&
           screen.TextAt(15, 2, 3) == number + std::string(3 - number.size(), ' ') &&
           screen.CellAt(RoomLeft + 1, RoomTop) == '!';
}

class Driver {
public:
    Driver(PtySession& session, const PlayOptions& options, GameRecord& record)
        : s_(session), options_(options), record_(record) {}

    void Run();

private:
    void Prompt(const std::string& what, bool measureClear);
    void Call(int lines, const char* name);
    void Room(int room);
    ProcIo Io() const { return options_.sampleIo ? s_.Io() : ProcIo{}; }
    void Key(char key) {
        prompts_ = s_.Screen().PromptsSeen();
        s_.Send(std::string(1, key));
    }

    PtySession& s_;
    const PlayOptions& options_;
    GameRecord& record_;
    int prompts_ = 0;
};

void Driver::Run() {
    const TermScreen& screen = s_.Screen();
    s_.WaitFor([&] { return s_.FirstByteAt().has_value(); }, ScreenTimeoutMs, "first byte");
    record_.execToFirstByteMs = ToMs(*s_.FirstByteAt() - s_.ExecAt());
    s_.WaitFor([&] { return screen.Contains("Snurfle Industries of America Presents"); },
               ScreenTimeoutMs, "publisher's splash screen");
    record_.execToFirstFrameMs = ToMs(s_.LastReadAt() - s_.ExecAt());
    record_.splash1At = s_.LastReadAt();
    record_.splashStart = s_.Cpu();
    s_.WaitFor([&] { return screen.Contains("An Ulvin Brackle Game"); }, ScreenTimeoutMs,
               "author's splash screen");
    record_.splash2At = s_.LastReadAt();
    s_.WaitFor([&] { return MenuShown(screen); }, ScreenTimeoutMs, "main menu");
    record_.menuAt = s_.LastReadAt();
    record_.splashEnd = s_.Cpu();

    record_.gameStart = s_.Cpu();
    Key('1');
    s_.AwaitAnswer(FrameTimeoutMs, "briefing's first letter");
    const Clock::time_point typingStart = *s_.FirstByteSinceSend();
    s_.WaitFor([&] { return screen.PromptsSeen() > prompts_; }, PromptTimeoutMs,
               "briefing's key prompt");
    record_.briefingTypingS = ToMs(s_.LastReadAt() - typingStart) / 1000.0;
    Key(' ');

    Call(FirstCallLines, "first call");
    if (!options_.wholeGame) {
        Room(1);
        s_.WaitFor([&] { return MenuShown(screen); }, ScreenTimeoutMs, "main menu after Escape");
    } else {
        for (int room = 1; room <= 4; ++room) Room(room);
        Call(SecondCallLines, "second call");
        for (int room = 5; room <= 10; ++room) Room(room);
        Call(ClosingCallLines, "closing call");
        s_.WaitFor([&] { return screen.PromptsSeen() > prompts_; }, PromptTimeoutMs,
                   "teaser's key prompt");
        Key(' ');
        s_.WaitFor([&] { return MenuShown(screen); }, ScreenTimeoutMs, "main menu after the game");
    }
    record_.gameEnd = s_.Cpu();
    record_.vmHwmKb = s_.PeakRssKb();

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
        s_.WaitFor([&] { return s_.Screen().PromptsSeen() > prompts_; }, PromptTimeoutMs,
                   what + " key prompt");
        const bool last = line == lines;
        const ProcIo before = Io();
        Key(' ');
        if (!last) {
            FrameCost cost;
            cost.latencyMs = s_.AwaitAnswer(FrameTimeoutMs, what + ", band wiped");
            s_.Drain(25);  // the next letter follows 50 ms after
            cost.bytes = s_.BytesSinceSend();
            cost.writes = Io().writeCalls - before.writeCalls;
            record_.lineClears.push_back(cost);
        }
    }
}

void Driver::Room(int room) {
    const TermScreen& screen = s_.Screen();
    s_.WaitFor([&] { return RoomShown(screen, room); }, PromptTimeoutMs,
               "room " + std::to_string(room));

    // Up from the gap in the top wall: the move is refused and the redraw
    // changes nothing, so nothing should be sent.
    {
        const ProcIo before = Io();
        Key('i');
        s_.Drain(40);
        FrameCost cost;
        cost.bytes = s_.BytesSinceSend();
        cost.writes = Io().writeCalls - before.writeCalls;
        record_.wallBumps.push_back(cost);
    }

    const std::string path = RoomPath(room);
    int x = 1, y = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const std::string what = "room " + std::to_string(room) + " move " + std::to_string(i + 1);
        if (!options_.wholeGame && i == EscapeRunMoves) {
            prompts_ = s_.Screen().PromptsSeen();
            s_.Send(options_.keyboardProtocol ? "\x1b[27u" : "\x1b");
            record_.escapeToMenuMs = s_.AwaitAnswer(FrameTimeoutMs, "menu after Escape");
            return;
        }
        int nx = x, ny = y;
        for (const Step& step : Steps) {
            if (step.key == path[i]) nx += step.dx, ny += step.dy;
        }
        const ProcIo before = Io();
        Key(path[i]);
        FrameCost cost;
        cost.latencyMs = s_.AwaitAnswer(FrameTimeoutMs, what);
        if (i + 1 == path.size()) {
            record_.exitMoves.push_back(cost);
            return;
        }
        s_.WaitFor(
            [&] {
                return screen.CellAt(RoomLeft + nx, RoomTop + ny) == '!' &&
                       screen.CellAt(RoomLeft + x, RoomTop + y) == ' ';
            },
            FrameTimeoutMs, what + " drawn");
        cost.bytes = s_.BytesSinceSend();
        cost.writes = Io().writeCalls - before.writeCalls;
        record_.moves.push_back(cost);
        x = nx;
        y = ny;
    }
}

}  // namespace

std::string RoomPath(int room) {
    // Breadth-first from the start; each cell remembers the step into it.
    std::array<int, std::size_t{RoomColumns} * RoomRows> from{};
    from.fill(-1);
    auto index = [](int x, int y) { return y * RoomColumns + x; };
    const int start = index(1, 0);
    const int goal = index(18, 9);
    std::deque<int> queue{start};
    from[static_cast<std::size_t>(start)] = 4;
    while (!queue.empty()) {
        const int at = queue.front();
        queue.pop_front();
        if (at == goal) break;
        const int x = at % RoomColumns, y = at / RoomColumns;
        for (int s = 0; s < 4; ++s) {
            const int nx = x + Steps[static_cast<std::size_t>(s)].dx;
            const int ny = y + Steps[static_cast<std::size_t>(s)].dy;
            if (nx < 0 || nx >= RoomColumns || ny < 0 || ny >= RoomRows) continue;
            if (LevelPart(room, nx, ny) == 'X' ||
                from[static_cast<std::size_t>(index(nx, ny))] != -1)
                continue;
            from[static_cast<std::size_t>(index(nx, ny))] = s;
            queue.push_back(index(nx, ny));
        }
    }
    if (from[static_cast<std::size_t>(goal)] == -1)
        throw BenchError("room " + std::to_string(room) + " has no way out");
    std::string keys;
    for (int at = goal; at != start;) {
        const Step& step = Steps[static_cast<std::size_t>(from[static_cast<std::size_t>(at)])];
        keys.insert(keys.begin(), step.key);
        at = index(at % RoomColumns - step.dx, at / RoomColumns - step.dy);
    }
    return keys;
}

GameRecord PlayGame(PtySession& session, const PlayOptions& options) {
    GameRecord record;
    Driver(session, options, record).Run();
    return record;
}

}  // namespace bench
