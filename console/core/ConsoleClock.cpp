#include "ConsoleClock.h"

namespace sqx {

namespace {

constexpr std::int64_t MsPerSecond = 1000;

}  // namespace

// Whole seconds and the rest apart, so that no product overflows for any
// rate or reading a clock gives.
std::int64_t ConsoleClock::Ms(std::int64_t now) const {
    const std::int64_t running = (Held() ? heldSince_ : now) - stood_;
    return running / rate_ * MsPerSecond + running % rate_ * MsPerSecond / rate_;
}

std::optional<std::int64_t> ConsoleClock::ReadingAt(std::int64_t ms) const {
    if (Held()) return std::nullopt;
    const std::int64_t part = ms % MsPerSecond * rate_;
    // Rounded up: at a reading short of a whole tick the clock still reads one less.
    const std::int64_t ticks =
        ms / MsPerSecond * rate_ + part / MsPerSecond + (part % MsPerSecond > 0 ? 1 : 0);
    return stood_ + ticks;
}

void ConsoleClock::Set(Hold why, bool held, std::int64_t now) {
    const bool wasHeld = Held();
    const auto bit = static_cast<unsigned>(why);
    holds_ = held ? (holds_ | bit) : (holds_ & ~bit);
    if (!wasHeld && Held()) heldSince_ = now;
    if (wasHeld && !Held()) stood_ += now - heldSince_;
}

}  // namespace sqx
