// The guard's pure parts: the title made of a path, and the answer to the
// cursor question picked out of what the player types.
#include "TerminalGuard.h"

#include <gtest/gtest.h>

#include <string>

namespace sqx {
namespace {

struct TitleCase {
    const char* name;
    std::string path;
    bool utf8;
    std::string title;
};

// The test library finds this overload by the struct's type and prints the name, not the struct's
// raw bytes.
void PrintTo(const TitleCase& c, std::ostream* out) { *out << c.name; }

class Title : public testing::TestWithParam<TitleCase> {};

TEST_P(Title, ShowsEveryCharacterAndNoControlByte) {
    EXPECT_EQ(TitleText(GetParam().path, GetParam().utf8), GetParam().title);
}

// Control characters and bytes that aren't valid text each become one question mark. The two bytes
// c2 9c form one control character in UTF-8, so they give a single mark, while the cut e2 82 gives
// two and the overlong form three. Without UTF-8, e9 is a letter and stays, but 9c is a control.
INSTANTIATE_TEST_SUITE_P(
    Paths, Title,
    testing::Values(TitleCase{"Plain", "/usr/games/sqx", true, "/usr/games/sqx"},
                    TitleCase{"EscapeAndBell", "/a\x1b]2;x\a/sqx", true, "/a?]2;x?/sqx"},
                    TitleCase{"LineFeedAndDelete", "/a\nb\x7f/sqx", false, "/a?b?/sqx"},
                    TitleCase{"Utf8Letters", "/jeux/\xc3\xa9t\xc3\xa9/sqx", true,
                              "/jeux/\xc3\xa9t\xc3\xa9/sqx"},
                    TitleCase{"Utf8StringTerminator", "/a\xc2\x9c/sqx", true, "/a?/sqx"},
                    TitleCase{"Latin1StringTerminator", "/a\x9c\xe9/sqx", false, "/a?\xe9/sqx"},
                    TitleCase{"NotUtf8", "/a\xff\xc3/sqx", true, "/a?\?/sqx"},
                    TitleCase{"CutUtf8AtTheEnd", "/sqx\xe2\x82", true, "/sqx??"},
                    TitleCase{"OverlongUtf8", "/\xe0\x80\xaf", true, "/???"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Title, ALongPathKeepsItsEndWithinTheLimit) {
    // This makes 1 + 600 + 4 = 605 bytes, which is over the limit. The three dots count towards
    // the limit, so the tail kept is three bytes shorter than it.
    const std::string path = "/" + std::string(600, 'd') + "/sqx";
    const std::string title = TitleText(path, true);
    EXPECT_EQ(title.size(), MaxTitlePathBytes);
    EXPECT_EQ(title.substr(0, 3), "...");
    EXPECT_TRUE(path.ends_with(title.substr(3)));
}

TEST(Title, ALongPathIsNotCutInsideACharacter) {
    std::string path = "/";
    // Each letter takes two bytes, so a cut by bytes alone could fall between them. The title may
    // therefore end up under the limit, hence the looser size check.
    for (int i = 0; i < 300; ++i) path += "\xc3\xa9";
    const std::string title = TitleText(path + "/sqx", true);
    EXPECT_LE(title.size(), MaxTitlePathBytes);
    ASSERT_GT(title.size(), 3u);
    EXPECT_EQ(title.substr(0, 4), "...\xc3");
    // Half a character would turn into a question mark on this second pass, so an unchanged title
    // proves the cut fell between characters.
    EXPECT_EQ(TitleText(title, true), title) << "a character was cut";
}

TEST(CursorReport, IsTakenOutOfTheTypingAroundIt) {
    // The up arrow's sequence starts with the same two bytes as the answer and must stay in the
    // input.
    std::string input = "ab\x1b[A\x1b[12;40Rcd";
    EXPECT_EQ(TakeCursorReport(input), (CursorPosition{12, 40}));
    EXPECT_EQ(input, "ab\x1b[Acd");
}

TEST(CursorReport, WaitsForTheWholeAnswer) {
    std::string input = "x\x1b[3;";
    EXPECT_EQ(TakeCursorReport(input), std::nullopt);
    EXPECT_EQ(input, "x\x1b[3;");
    input += "7R";
    EXPECT_EQ(TakeCursorReport(input), (CursorPosition{3, 7}));
    EXPECT_EQ(input, "x");
}

TEST(CursorReport, OtherSequencesAreNotAnswers) {
    // Each breaks the form in one way: a wrong final letter, an empty row, one number, three
    // numbers, and a question mark ahead of the numbers.
    for (std::string input : {"\x1b[1;2H", "\x1b[;5R", "\x1b[5R", "\x1b[1;2;3R", "\x1b[?1;2R"}) {
        const std::string before = input;
        // The message leaves out the escape byte, so a failure doesn't send the sequence to the
        // terminal.
        EXPECT_EQ(TakeCursorReport(input), std::nullopt) << before.substr(1);
        EXPECT_EQ(input, before);
    }
}

}  // namespace
}  // namespace sqx
