#include "ConsoleClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "WindowState.h"

namespace sqx {
namespace {

using Hold = ConsoleClock::Hold;

// The rates the back ends' clocks tick at: the scripted console's and the
// page's milliseconds, the steady clock's nanoseconds, a common performance
// counter's rate, and one that divides no millisecond evenly.
class ClockAtRate : public testing::TestWithParam<std::int64_t> {
protected:
    std::int64_t Rate() const { return GetParam(); }
    std::int64_t Seconds(std::int64_t s) const { return s * Rate(); }
};

TEST_P(ClockAtRate, TheDeadlineReadingIsTheFirstThatReadsTheDeadline) {
    ConsoleClock clock(Rate());
    clock.Set(Hold::SmallWindow, true, Seconds(1));
    clock.Set(Hold::SmallWindow, false, Seconds(3));  // stood 2 s
    for (const std::int64_t ms : {1, 49, 50, 999, 1000, 1001, 23600, 86'400'000}) {
        const auto at = clock.ReadingAt(ms);
        ASSERT_TRUE(at) << ms;
        // Exactly the deadline where a tick is no longer than a millisecond.
        if (Rate() >= 1000) {
            EXPECT_EQ(clock.Ms(*at), ms) << ms;
        }
        EXPECT_GE(clock.Ms(*at), ms) << ms;
        EXPECT_LT(clock.Ms(*at - 1), ms) << ms;
    }
}

TEST_P(ClockAtRate, StandsStillWhileAnythingHoldsItAndGoesOnWithTheTimeLeft) {
    ConsoleClock clock(Rate());
    EXPECT_EQ(clock.Ms(Seconds(2)), 2000);
    // A stop of the process while the window is small: the clock runs again
    // only once both are over.
    clock.Set(Hold::SmallWindow, true, Seconds(2));
    clock.Set(Hold::Stopped, true, Seconds(3));
    EXPECT_EQ(clock.Ms(Seconds(4)), 2000);
    EXPECT_FALSE(clock.ReadingAt(2500));
    clock.Set(Hold::SmallWindow, false, Seconds(5));
    EXPECT_TRUE(clock.Held());
    EXPECT_EQ(clock.Ms(Seconds(6)), 2000);
    clock.Set(Hold::Stopped, false, Seconds(7));
    EXPECT_FALSE(clock.Held());
    EXPECT_EQ(clock.Ms(Seconds(8)), 3000);
    // A pause of 2 s begun at 2 s ends 2 s of running later, the 5 s held left out.
    EXPECT_EQ(clock.ReadingAt(4000), Seconds(9));
    // Holding what holds it already, or letting go of what does not, changes nothing.
    clock.Set(Hold::Stopped, false, Seconds(8));
    clock.Set(Hold::SmallWindow, true, Seconds(8));
    clock.Set(Hold::SmallWindow, true, Seconds(9));
    clock.Set(Hold::SmallWindow, false, Seconds(10));
    EXPECT_EQ(clock.Ms(Seconds(10)), 3000);
}

INSTANTIATE_TEST_SUITE_P(Rates, ClockAtRate,
                         testing::Values(1000, 1'000'000'000, 10'000'000, 3'579'545, 3));

TEST(ConsoleClock, ReadsMonthsOfNanosecondsWithoutOverflow) {
    ConsoleClock clock(1'000'000'000);
    const std::int64_t ninetyDays = std::int64_t{90} * 24 * 3600 * 1'000'000'000;
    EXPECT_EQ(clock.Ms(ninetyDays + 999'999), std::int64_t{90} * 24 * 3600 * 1000);
    EXPECT_EQ(clock.ReadingAt(std::int64_t{90} * 24 * 3600 * 1000), ninetyDays);
}

TEST(WindowState, TheNoticeDropsTypedKeysButCtrlC) {
    WindowState window;
    EXPECT_EQ(window.Type("a", 0, true), WindowState::Typed::ForTheGame);
    window.Resize({20, 44});
    ASSERT_TRUE(window.TooSmall());
    EXPECT_EQ(window.Type("a\r\x1b[A", 0, true), WindowState::Typed::Dropped);
    EXPECT_EQ(window.Type("q\x03", 10, true), WindowState::Typed::Break);
    window.Resize({25, 80});
    EXPECT_EQ(window.Size().Lines, 25);
    EXPECT_EQ(window.Type("a", 20, true), WindowState::Typed::ForTheGame);
}

// A sequence the notice saw begin is forgotten when the window is large
// again: the next time the notice shows, its first byte starts afresh.
TEST(WindowState, ASequenceCutByTheNoticesEndIsForgotten) {
    WindowState window;
    window.Resize({24, 80});
    EXPECT_EQ(window.Type("\x1b[", 0, true), WindowState::Typed::Dropped);
    window.Resize({25, 80});
    window.Resize({24, 80});
    // Inside a CSI, byte 3 would be taken as part of it; afresh it is Ctrl+C.
    EXPECT_EQ(window.Type("\x03", 10, true), WindowState::Typed::Break);
}

}  // namespace
}  // namespace sqx
