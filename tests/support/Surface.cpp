#include "Surface.h"

namespace support {

// Captures, tests, then pauses, reading the clock only after a failed look, so even a zero timeout
// gets one.
bool WaitForScreen(Surface& surface, const std::function<bool(const Rows&)>& ready,
                   std::chrono::milliseconds timeout, std::chrono::milliseconds every, Rows* last) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Rows rows = surface.Capture();
        const bool passed = ready(rows);
        // Moved only after `ready` has judged them, and before either return.
        if (last != nullptr) *last = std::move(rows);
        if (passed) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        surface.Pause(every);
    }
}

}  // namespace support
