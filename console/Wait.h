// The terminal console's sleep: one poll on the terminal and the signal pipe,
// woken at a deadline on the steady clock. Two ways of waking, one file each,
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

    // Polls fds[0] and fds[1] until one is ready or the deadline has come
    // (none: no time-out); fds[2] is the wait's own. Returns what poll does.
    int Wait(std::optional<Clock::time_point> deadline, pollfd (&fds)[3]);

private:
    Descriptor timer_;  // -1 where the poll's time-out wakes
};

}  // namespace sqx
