// What the fuzz harnesses share: a reader that turns the fuzzer's bytes into
// choices, and the check that stops a run when an invariant breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// For the harness's own bulk comparisons: no coverage feedback from them
// (it would only slow the fuzzer down and teach it nothing about the code).
#if defined(__clang__)
#define SQX_FUZZ_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define SQX_FUZZ_NO_COVERAGE
#endif

namespace sqxfuzz {

// Reports a broken invariant and aborts, which the fuzzer records as a
// finding and the replay program as a failed run.
[[noreturn]] inline void Fail(const char* condition, const char* file, int line,
                              const std::string& detail) {
    std::fprintf(stderr, "invariant broken: %s\n  at %s:%d\n", condition, file, line);
    if (!detail.empty()) std::fprintf(stderr, "  %s\n", detail.c_str());
    std::abort();
}

#define SQX_FUZZ_CHECK(condition, detail) \
    ((condition) ? static_cast<void>(0) : ::sqxfuzz::Fail(#condition, __FILE__, __LINE__, (detail)))

// Reads the fuzzer's bytes front to back; past the end every read gives 0.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return at_ >= size_; }
    std::size_t Left() const { return size_ - at_; }

    std::uint8_t Byte() { return Empty() ? 0 : data_[at_++]; }

    std::uint16_t Word() {
        const std::uint16_t high = Byte();
        return static_cast<std::uint16_t>(high << 8 | Byte());
    }

    // An int that is often on an edge: small values, the limits, and every
    // 16-bit value.
    int Int() {
        switch (Byte() % 8) {
        case 0:
            return static_cast<int>(Byte()) - 128;
        case 1:
            return INT32_MAX - static_cast<int>(Byte());
        case 2:
            return INT32_MIN + static_cast<int>(Byte());
        default:
            return static_cast<std::int16_t>(Word());
        }
    }

    // Up to maxLength bytes, the length taken from the input first.
    std::string Bytes(std::size_t maxLength) {
        std::size_t length = Word() % (maxLength + 1);
        if (length > Left()) length = Left();
        std::string bytes(reinterpret_cast<const char*>(data_ + at_), length);
        at_ += length;
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace sqxfuzz
