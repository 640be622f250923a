// The Windows console's sleep and clock: QueryPerformanceCounter ticks, and a
// wait on the console's input and a high-resolution waitable timer armed at
// the deadline, worked out again from the absolute deadline at every wake.
// Plain waits round to the 15.6 ms system tick on Windows, which would stretch
// the game's 50 ms letters; the high-resolution timer does not (Windows 10
// 1803 and later; older systems get an ordinary timer).
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

namespace sqx {

// The performance counter, in ticks, and their rate.
std::int64_t CounterNow();
std::int64_t CounterFrequency();

class InputWait {
public:
    // Throws ConsoleError when there is no timer to wait on.
    InputWait();
    InputWait(const InputWait&) = delete;
    InputWait& operator=(const InputWait&) = delete;
    ~InputWait();

    enum class Woken { Input, Deadline, Failed };
    // Sleeps until `input` is signalled or the counter reaches `deadline`
    // (none: until input).
    Woken Wait(HANDLE input, std::optional<std::int64_t> deadline);

private:
    HANDLE timer_;
};

}  // namespace sqx
