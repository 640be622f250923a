#include "Printable.h"

#include <gtest/gtest.h>

#include <string>

namespace sqx {
namespace {

TEST(Printable, EscapesWhatWouldActOnTheTerminalAndKeepsTheRest) {
    struct {
        std::string text;
        const char* shown;
    } cases[] = {
        {"game.cast", "game.cast"},
        {"a\nb\x1b[31mred", "a\\nb\\x1b[31mred"},
        {"tab\there\r", "tab\\there\\r"},
        {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 as it is
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},  // a C1 control in UTF-8
        {"\x9b"
         "2J",
         "\\x9b2J"},                 // and as a byte
        {"caf\xe9", "caf\\xe9"},     // not UTF-8
        {"\xe2\x82", "\\xe2\\x82"},  // cut short
    };
    for (const auto& c : cases) EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
}

// A long value (a 10 KB TERM, a deep path) is cut at 256 bytes of it, never
// inside a character, and the cut shows.
TEST(Printable, CutsALongTextAtACharactersStart) {
    const std::string bytes256(MaxPrintableBytes, 'a');
    EXPECT_EQ(Printable(bytes256), bytes256);
    EXPECT_EQ(Printable(std::string(10'000, 'a')), bytes256 + "...");
    // "Ã©" would end one byte past the limit: it goes whole.
    const std::string before(MaxPrintableBytes - 1, 'a');
    EXPECT_EQ(Printable(before + "Ã©"), before + "...");
    EXPECT_EQ(Printable(std::string(MaxPrintableBytes, '\x1b')).size(), 4 * MaxPrintableBytes);
}

}  // namespace
}  // namespace sqx
