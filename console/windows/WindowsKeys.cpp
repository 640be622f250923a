/*
 * Turns key-down records into UTF-8, holding the first half of a surrogate pair from one call to
 * the next.
 */
#include "WindowsKeys.h"

#include <cstdint>

#include "Utf8.h"

namespace sqx {

void KeyRecordText::Add(const KEY_EVENT_RECORD& key, std::string& bytes) {
    if (!key.bKeyDown) return;
    // Windows gives Escape the character 27, wine gives it none.
    const wchar_t unit = key.wVirtualKeyCode == VK_ESCAPE ? L'\x1b' : key.uChar.UnicodeChar;
    if (unit == 0) return;
    std::uint32_t codePoint = unit;
    if (unit >= 0xd800 && unit < 0xdc00) {
        highSurrogate_ = unit;
        return;
    }
    if (unit >= 0xdc00 && unit < 0xe000) {
        // A second half with no first is dropped.
        if (highSurrogate_ == 0) return;
        // D83D then DE00 gives 10000 + F400 + 200 = 1F600, all in hex.
        codePoint = 0x10000 + ((static_cast<std::uint32_t>(highSurrogate_) - 0xd800) << 10) +
                    (unit - 0xdc00u);
    }
    highSurrogate_ = 0;
    const WORD times = key.wRepeatCount > 0 ? key.wRepeatCount : 1;
    for (WORD n = 0; n < times; ++n) AppendUtf8(bytes, codePoint);
}

}  // namespace sqx
