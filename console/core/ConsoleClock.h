// The game's clock: milliseconds of a back end's monotonic clock, less the
// time it stood still. It stands still while the window is too small and
// while the process is stopped by the shell, so that no pause of the game
// runs out unseen, and goes on with the time that was left.
//
// Pure: the back end reads its own clock (ticks since it started, at a rate
// of its own) and hands the readings in.
#pragma once

#include <cstdint>
#include <optional>

namespace sqx {

class ConsoleClock {
public:
    // What holds the clock; it runs again once nothing does.
    enum class Hold : unsigned { SmallWindow = 1, Stopped = 2 };

    // Readings of the source come in ticks since it started, ticksPerSecond
    // of them a second.
    explicit ConsoleClock(std::int64_t ticksPerSecond) : rate_(ticksPerSecond) {}

    // The game's milliseconds at the source's reading `now`.
    std::int64_t Ms(std::int64_t now) const;
    // The first reading of the source at which Ms() reaches `ms`: none while
    // the clock is held, as no reading is sure to get there.
    std::optional<std::int64_t> ReadingAt(std::int64_t ms) const;

    // Holds the clock for `why`, or lets go of it, at the reading `now`.
    void Set(Hold why, bool held, std::int64_t now);
    bool Held() const { return holds_ != 0; }

private:
    std::int64_t rate_;
    std::int64_t stood_ = 0;      // ticks the clock stood still before the current hold
    std::int64_t heldSince_ = 0;  // the reading at which the current hold began
    unsigned holds_ = 0;
};

}  // namespace sqx
