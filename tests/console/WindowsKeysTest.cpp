// The Windows console's key records as terminal bytes (Windows build only).
#include "WindowsKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sqx {
namespace {

// Builds one key record; the fields not set here stay zero. The unit is a single UTF-16 unit, so a
// character beyond U+FFFF takes two records.
KEY_EVENT_RECORD Key(WORD virtualKey, wchar_t unit, BOOL down = TRUE, WORD repeat = 1) {
    KEY_EVENT_RECORD key{};
    key.bKeyDown = down;
    key.wRepeatCount = repeat;
    key.wVirtualKeyCode = virtualKey;
    key.uChar.UnicodeChar = unit;
    return key;
}

struct KeysCase {
    const char* name;
    std::vector<KEY_EVENT_RECORD> records;
    std::string bytes;
};

TEST(KeyRecordText, GivesTheBytesATerminalWouldSend) {
    // The pair d83d, de00 stands for U+1F600, whose UTF-8 form is f0 9f 98 80. A half without its
    // partner yields no bytes and must not swallow the letter after it.
    const KeysCase cases[] = {
        {"a letter", {Key('K', L'k')}, "k"},
        {"its release types nothing", {Key('K', L'k', FALSE)}, ""},
        {"Escape with its character (Windows)", {Key(VK_ESCAPE, 27)}, "\x1b"},
        {"Escape without one (wine)", {Key(VK_ESCAPE, 0)}, "\x1b"},
        {"Ctrl+C", {Key('C', 3)}, "\x03"},
        {"Enter", {Key(VK_RETURN, L'\r')}, "\r"},
        {"a key held down, its repeats", {Key('L', L'l', TRUE, 3)}, "lll"},
        {"Shift, then a capital", {Key(VK_SHIFT, 0), Key('I', L'I')}, "I"},
        {"cursor and function keys", {Key(VK_UP, 0), Key(VK_F1, 0)}, ""},
        {"the macron, two bytes", {Key(0, 0xaf)}, "\xc2\xaf"},
        {"a character of the other planes, from a pair",
         {Key(0, 0xd83d), Key(0, 0xde00)},
         "\xf0\x9f\x98\x80"},
        {"half a pair, then a letter", {Key(0, 0xd83d), Key('J', L'j')}, "j"},
        {"the second half alone", {Key(0, 0xde00), Key('J', L'j')}, "j"},
    };
    for (const KeysCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One object serves all records of a case, because the first half of a pair has to be
        // remembered until the next record. A new one per case keeps a leftover half out of the
        // following case.
        KeyRecordText text;
        std::string bytes;
        for (const KEY_EVENT_RECORD& key : c.records) text.Add(key, bytes);
        EXPECT_EQ(bytes, c.bytes);
    }
}

}  // namespace
}  // namespace sqx
