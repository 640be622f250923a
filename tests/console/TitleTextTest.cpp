// The window's title made of the program's path, and the title capability.
#include <gtest/gtest.h>

#include <string>

#include "TerminalCaps.h"

namespace sqx {
namespace {

// A path, whether its bytes are to be read as UTF-8, and the title expected from it.
struct TitleCase {
    const char* name;
    std::string path;
    bool utf8;
    std::string title;
};

void PrintTo(const TitleCase& c, std::ostream* out) { *out << c.name; }

class Title : public testing::TestWithParam<TitleCase> {};

TEST_P(Title, ShowsEveryCharacterAndNoControlByte) {
    EXPECT_EQ(TitleText(GetParam().path, GetParam().utf8), GetParam().title);
}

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

TEST(Title, IsSentOnlyToATerminalThatTakesTitles) {
    TerminalCaps caps = XtermCaps();
    EXPECT_EQ(caps.TitleSequence("/usr/games/sqx"), "\x1b]2;/usr/games/sqx\a");
    // An empty TitleStart marks a terminal without titles; the whole sequence must then be empty,
    // since a bare path would be printed as text.
    caps.TitleStart.clear();
    EXPECT_EQ(caps.TitleSequence("/usr/games/sqx"), "");
}

TEST(Title, ALongPathKeepsItsEndWithinTheLimit) {
    // 1 + 600 + 4 = 605 bytes. The title is "..." followed by the path's last MaxTitlePathBytes -
    // 3 bytes.
    const std::string path = "/" + std::string(600, 'd') + "/sqx";
    const std::string title = TitleText(path, true);
    EXPECT_EQ(title.size(), MaxTitlePathBytes);
    EXPECT_EQ(title.substr(0, 3), "...");
    EXPECT_TRUE(path.ends_with(title.substr(3)));
}

TEST(Title, ALongPathIsNotCutInsideACharacter) {
    std::string path = "/";
    for (int i = 0; i < 300; ++i) path += "\xc3\xa9";
    const std::string title = TitleText(path + "/sqx", true);
    // Not an exact size: moving the cut to the start of a two-byte letter may cost a byte.
    EXPECT_LE(title.size(), MaxTitlePathBytes);
    ASSERT_GT(title.size(), 3u);
    EXPECT_EQ(title.substr(0, 4), "...\xc3");
    // A second pass would turn a stray half letter into "?", so an unchanged title proves that its
    // characters are whole.
    EXPECT_EQ(TitleText(title, true), title) << "a character was cut";
}

}  // namespace
}  // namespace sqx
