// The timed pause of conio.h.
#include <cstdint>
#include <limits>

#include "Console.h"
#include "conio.h"

namespace {

// The pause in whole milliseconds, formed in double precision and truncated:
// Delay(0.7) lasts 699 ms, as 0.7f is just under 0.7. A length the clock
// cannot time is cut to what it can: none for a negative one or no number
// at all, 2^31 - 1 ms (24.8 days) for a longer one.
std::int32_t PauseTicks(float Seconds) {
    constexpr std::int32_t Longest = std::numeric_limits<std::int32_t>::max();
    const double Ms = static_cast<double>(Seconds) * 1000.0;
    if (!(Ms > 0.0)) return 0;
    if (Ms >= static_cast<double>(Longest)) return Longest;
    return static_cast<std::int32_t>(Ms);
}

}  // namespace

void Delay(float Seconds) {
    const std::int32_t Start = conio::clock();
    // The end as the clock will read it, wrapping as the clock does.
    const std::int32_t LastLoop = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(Start) + static_cast<std::uint32_t>(PauseTicks(Seconds)));
    // Sleeps between readings instead of spinning; keys arriving meanwhile
    // are queued for the next key read. The reading is compared as a
    // distance from LastLoop, which holds across the clock's wrap.
    while (sqx::ClockDifference(LastLoop, conio::clock()) > 0) {
        sqx::CurrentConsole()->WaitUntil(LastLoop);
    }
}
