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

}  // namespace
}  // namespace sqx
