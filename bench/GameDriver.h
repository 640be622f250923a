// Plays the real sqx on a PtySession the way a player would, one key at a
// time, and records what each step cost: the game's order of screens is
// known (briefing, first call, rooms 1-4, second call, rooms 5-10, closing
// call, teaser, menu), rooms are walked along a shortest path by the rooms'
// rules the tests hold, and a key is only sent once the screen it answers
// has arrived.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PtySession.h"

namespace bench {

// A shortest walk through a room from (1, 0) to the exit (18, 9), as the
// keys that make it (i, j, k, l): the tests' solver (tests/support/Rooms.h)
// on the game's own room maps.
std::string RoomPath(int room);

struct FrameCost {
    double latencyMs = 0;      // key written to first byte back
    std::uint64_t bytes = 0;   // bytes of the answer
    std::uint64_t writes = 0;  // write calls the game made for it (0 if not sampled)
};

struct GameRecord {
    double execToFirstByteMs = 0;
    double execToFirstFrameMs = 0;  // the first splash screen readable
    CpuSample splashStart, splashEnd;
    // When the two splash screens and then the menu arrived: each stands for
    // a Delay(5).
    Clock::time_point splash1At, splash2At, menuAt;
    CpuSample gameStart, gameEnd;
    double briefingTypingS = 0;
    std::vector<FrameCost> moves;       // moves inside a room
    std::vector<FrameCost> exitMoves;   // the move onto a room's exit
    std::vector<FrameCost> wallBumps;   // a move into a wall: nothing changes
    std::vector<FrameCost> lineClears;  // key after a conversation line: band wiped
    std::optional<double> escapeToMenuMs;
    long vmHwmKb = 0;
    std::uint64_t bytesRead = 0;
    ExitReport exit;
};

struct PlayOptions {
    bool wholeGame = true;  // false: into room 1, a few moves, then Escape
    bool sampleIo = true;   // /proc/<pid>/io is the game's own (not a tracer's)
    // The terminal has the kitty keyboard protocol: Escape is sent as the
    // protocol's ESC [ 27 u, as kitty sends it once the flags are pushed.
    bool keyboardProtocol = false;
};

// Runs the session's program from its start to its exit, through one game.
GameRecord PlayGame(PtySession& session, const PlayOptions& options);

}  // namespace bench
