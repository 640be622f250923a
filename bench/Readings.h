// What the bench reads back from files its runs leave: the strace log of the
// traced game and the recorded game's asciicast.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Every write call and every wait of one whole game.
struct TraceSummary {
    std::uint64_t writes = 0;
    std::uint64_t bytes = 0;
    std::uint64_t waits = 0;
    std::uint64_t frames = 0;      // stretches between two waits that wrote something
    std::uint64_t emptyWaits = 0;  // waits with nothing written since the last one
    std::uint64_t maxWritesPerFrame = 0;
    std::uint64_t framesOverOneWrite = 0;
    std::vector<std::uint64_t> frameBytes;
    // Before the first wait: modes and title, then the first frame.
    std::uint64_t startupWrites = 0;
    std::uint64_t exitWrites = 0;  // after the last wait: the terminal handed back
    std::uint64_t exitBytes = 0;
};

TraceSummary ReadTrace(const std::string& path);

struct CastSummary {
    std::uint64_t events = 0;
    std::uint64_t bytes = 0;
    bool headerOk = false;
};

CastSummary ReadCast(const std::string& path);

}  // namespace bench
