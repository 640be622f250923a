// Text of a fixed most length, built without allocating, for signal handlers.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace sqx {

template <std::size_t N>
struct FixedText {
    char Bytes[N];
    std::size_t Length = 0;
    // Adds what fits; the rest is left out.
    void Add(const char* s, std::size_t n) {
        if (n > N - Length) n = N - Length;
        std::memcpy(Bytes + Length, s, n);
        Length += n;
    }
    void Add(std::string_view s) { Add(s.data(), s.size()); }
    void Clear() { Length = 0; }
    std::string_view View() const { return {Bytes, Length}; }
};

}  // namespace sqx
