// The wake-up is a timer armed at the deadline itself: a poll time-out may
// fire late by a thousandth of its length, 5 ms on a 5 s pause.
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>

#include "ConsoleError.h"
#include "Wait.h"

namespace sqx {

DeadlineWait::DeadlineWait() : timer_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {
    if (timer_.Get() < 0) throw SystemError("cannot make a timer");
}

int DeadlineWait::Wait(std::optional<Clock::time_point> deadline, pollfd (&fds)[Polled]) {
    itimerspec wake{};
    if (deadline) {
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(deadline->time_since_epoch())
                .count();
        wake.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        wake.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        if (wake.it_value.tv_sec == 0 && wake.it_value.tv_nsec == 0) wake.it_value.tv_nsec = 1;
    }
    // All zero disarms it.
    if (timerfd_settime(timer_.Get(), TFD_TIMER_ABSTIME, &wake, nullptr) != 0) return -1;
    fds[3] = {timer_.Get(), POLLIN, 0};
    const int ready = ::poll(fds, Polled, -1);
    if (ready > 0 && (fds[3].revents & POLLIN)) {
        std::uint64_t expirations = 0;
        [[maybe_unused]] ssize_t n = ::read(timer_.Get(), &expirations, sizeof expirations);
    }
    return ready;
}

}  // namespace sqx
