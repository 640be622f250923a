/*
 * Sleeps until console input arrives or the performance counter reaches an absolute deadline. Each
 * pass of the wait converts the ticks still left into a relative due time, so an early wake just
 * rearms the timer for the remainder. The one timer handle belongs to the object and serves every
 * wait.
 */
#include "WindowsWait.h"

#include "ConsoleError.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace sqx {

std::int64_t CounterNow() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

std::int64_t CounterFrequency() {
    // The rate is fixed while the system runs, so one query serves all calls.
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    return frequency;
}

InputWait::InputWait() {
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                    TIMER_ALL_ACCESS);
    if (timer_ == nullptr) timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    if (timer_ == nullptr) {
        throw ConsoleError("cannot make a timer (error " + std::to_string(GetLastError()) + ")");
    }
}

InputWait::~InputWait() { CloseHandle(timer_); }

InputWait::Woken InputWait::Wait(HANDLE input, std::optional<std::int64_t> deadline) {
    for (;;) {
        DWORD count = 1;
        if (deadline) {
            const std::int64_t left = *deadline - CounterNow();
            // A deadline already past returns here without looking at the input.
            if (left <= 0) return Woken::Deadline;
            // Due times are in 100 ns units, negative for "from now".
            const std::int64_t units = left * 10'000'000 / CounterFrequency();
            LARGE_INTEGER due;
            // At 24,000,000 ticks a second, 2 ticks left divide to 0 units; 1 is used to keep the
            // due time negative.
            due.QuadPart = -(units > 0 ? units : 1);
            if (!SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE)) return Woken::Failed;
            count = 2;
        }
        // Input comes first because the lowest signalled index is reported, so it wins a tie.
        const HANDLE handles[2] = {input, timer_};
        const DWORD woken = WaitForMultipleObjects(count, handles, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0) {
            if (deadline) CancelWaitableTimer(timer_);
            return Woken::Input;
        }
        if (woken != WAIT_OBJECT_0 + 1) return Woken::Failed;
        // The timer fired: the loop checks the counter, as it may fire early.
    }
}

}  // namespace sqx
