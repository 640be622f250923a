// The terminal's answer to the cursor question, picked out of what the player
// types around it.
#include "TerminalReplies.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace sqx {
namespace {

// One input buffer, the report expected from it, and the bytes that must remain. Without a
// complete report, Report is nullopt and Left equals Input.
struct ReplyCase {
    const char* Name;
    std::string Input;
    std::optional<CursorPosition> Report;
    std::string Left;  // what stays for the key decoder
};

// GoogleTest finds this by argument lookup and prints the case's name in place of a dump of the
// struct.
void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.Name; }

class CursorReport : public testing::TestWithParam<ReplyCase> {};

TEST_P(CursorReport, IsTakenOutAndTheRestLeft) {
    // A copy, because TakeCursorReport cuts the report out of the string it is given.
    std::string input = GetParam().Input;
    EXPECT_EQ(TakeCursorReport(input), GetParam().Report);
    EXPECT_EQ(input, GetParam().Left);
}

// In "AmongTyping" the cursor-up key ESC [ A stays while ESC [ 12;40 R is removed from between the
// typed letters, and the text on both sides closes up. An unfinished report is left whole, so that
// bytes arriving later can complete it, as the "NotYetWhole" and "WholeAtLast" inputs show.
const ReplyCase Cases[] = {
    {"AmongTyping", "ab\x1b[A\x1b[12;40Rcd", CursorPosition{12, 40}, "ab\x1b[Acd"},
    {"NotYetWhole", "x\x1b[3;", std::nullopt, "x\x1b[3;"},
    {"WholeAtLast", "x\x1b[3;7R", CursorPosition{3, 7}, "x"},
    {"OnlyTheFirst", "\x1b[1;1R\x1b[2;2R", CursorPosition{1, 1}, "\x1b[2;2R"},
    {"CursorMoveIsNoAnswer", "\x1b[1;2H", std::nullopt, "\x1b[1;2H"},
    {"NoRow", "\x1b[;5R", std::nullopt, "\x1b[;5R"},
    {"NoColumn", "\x1b[5R", std::nullopt, "\x1b[5R"},
    {"ThreeFields", "\x1b[1;2;3R", std::nullopt, "\x1b[1;2;3R"},
    {"PrivateMarker", "\x1b[?1;2R", std::nullopt, "\x1b[?1;2R"},
};

INSTANTIATE_TEST_SUITE_P(Replies, CursorReport, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The start-up question's other answers: the kitty keyboard protocol's
// flags, from kitty and foot only, and the device attributes every terminal
// sends, asked last as a fence.
struct ProtocolReplyCase {
    const char* Name;
    std::string Input;
    // The number between "?" and "u". A reply of 0 is still a reply, hence an optional: nullopt
    // means that no flags report was found.
    std::optional<int> Flags;
    bool Attributes;
    std::string Left;
};

void PrintTo(const ProtocolReplyCase& c, std::ostream* out) { *out << c.Name; }

class ProtocolReplies : public testing::TestWithParam<ProtocolReplyCase> {};

TEST_P(ProtocolReplies, AreTakenOutAndTheRestLeft) {
    std::string input = GetParam().Input;
    // Both calls work on the same string, flags first, so Left is what remains after the two
    // removals.
    EXPECT_EQ(TakeKeyboardFlags(input), GetParam().Flags);
    EXPECT_EQ(TakeDeviceAttributes(input), GetParam().Attributes);
    EXPECT_EQ(input, GetParam().Left);
}

// The "?" after ESC [ tells a reply from a key: ESC [ 99;5 u is left for the key decoder, while
// ESC [ ? 0 u is taken. The two replies are independent, so flags can be taken while the
// attributes are still incomplete.
const ProtocolReplyCase ProtocolCases[] = {
    {"Kitty", "\x1b[?0u\x1b[?62;c", 0, true, ""},
    {"Foot", "\x1b[?0u\x1b[?62;4;22c", 0, true, ""},
    {"FlagsAlreadyPushed", "\x1b[?1u\x1b[?62;c", 1, true, ""},
    {"XtermAnswersOnlyTheFence", "\x1b[?64;1;2;6;9;15;18;21;22c", std::nullopt, true, ""},
    {"AmongTyping", "k\x1b[?0uj\x1b[?1;2cl", 0, true, "kjl"},
    {"FenceNotYetWhole", "\x1b[?0u\x1b[?62;", 0, false, "\x1b[?62;"},
    {"KeysAreNoReplies", "\x1b[27u\x1b[99;5u\x1b[c", std::nullopt, false,
     "\x1b[27u\x1b[99;5u\x1b[c"},
    {"TwoFlagFieldsAreNoFlags", "\x1b[?1;2u", std::nullopt, false, "\x1b[?1;2u"},
};

INSTANTIATE_TEST_SUITE_P(Replies, ProtocolReplies, testing::ValuesIn(ProtocolCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace sqx
