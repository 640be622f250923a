// The terminal console's sleep: one poll on the terminal (its input, and its
// output while a frame waits for room) and the signal pipe, woken at a
// deadline on the steady clock. Two ways of waking, one file each,
// and CMake builds one of them: WaitTimerfd.cpp (a timerfd armed at the
// absolute deadline) and WaitPoll.cpp (the poll's own time-out, for systems
// without timerfd or with SQX_PORTABLE_WAIT).
#pragma once

#include <poll.h>

#include <chrono>
#include <optional>

#include "Descriptors.h"

namespace sqx {

class DeadlineWait {
public:
    using Clock = std::chrono::steady_clock;

    // Throws ConsoleError when the wait cannot be made.
    DeadlineWait();

    // The descriptors polled: the caller's first (one that is negative is
    // left out), then the wait's own.
    static constexpr int Polled = 4;

    // Polls fds[0] to fds[2] until one is ready or the deadline has come
    // (none: no time-out); fds[3] is the wait's own. Returns what poll does.
    int Wait(std::optional<Clock::time_point> deadline, pollfd (&fds)[Polled]);

private:
    Descriptor timer_;  // -1 where the poll's time-out wakes
};

}  // namespace sqx
