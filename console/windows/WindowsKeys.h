// The Windows console's key records as the bytes a terminal would send, in
// UTF-8, for the same KeyDecoder: Escape as 27 whatever character the record
// carries, Ctrl+C as 3, a character outside the Basic Multilingual Plane from
// its two records, and keys without a character (Shift, cursor and function
// keys) as nothing.
#pragma once

#include <windows.h>

#include <string>

namespace sqx {

class KeyRecordText {
public:
    // Appends what `key` types to `bytes`.
    void Add(const KEY_EVENT_RECORD& key, std::string& bytes);

private:
    wchar_t highSurrogate_ = 0;  // the first half of a pair, until the second
};

}  // namespace sqx
