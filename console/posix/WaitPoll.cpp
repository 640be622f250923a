// A poll time-out may fire late by a thousandth of its length, so a long one
// is cut short by more than that and the rest waited again: a 5 s pause
// wakes twice under strace, after about 4.99 s and then after the 5 ms left.
#include <algorithm>
#include <ctime>

#include "Wait.h"

namespace sqx {

DeadlineWait::DeadlineWait() = default;

int DeadlineWait::Wait(std::optional<Clock::time_point> deadline, pollfd (&fds)[Polled]) {
    fds[3] = {-1, 0, 0};  // no timer: poll skips a negative descriptor
    std::chrono::nanoseconds left{-1};
    if (deadline) {
        left = std::max(
            std::chrono::nanoseconds{0},
            std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - Clock::now()));
        if (left > std::chrono::milliseconds(1)) left -= left / 512;
    }
#if SQX_HAVE_PPOLL
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
    return ::ppoll(fds, Polled, left.count() < 0 ? nullptr : &timeout, nullptr);
#else
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ::poll(fds, Polled,
                  left.count() < 0 ? -1 : static_cast<int>(std::min<long long>(ms, 1 << 30)));
#endif
}

}  // namespace sqx
