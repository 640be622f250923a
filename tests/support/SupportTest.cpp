// The parts of the support library whose faults the tests built on it would
// not show plainly: the cursor question cut between two reads, a temporary
// folder made in a folder named, and the byte and UTF-8 helpers at their
// edges.
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "Files.h"
#include "PseudoTerminal.h"
#include "Text.h"

namespace support {
namespace {

// What the program's side of the terminal has been sent, within a moment.
std::string ReceivedBySlave(const PseudoTerminal& terminal) {
    std::string got;
    pollfd ready{terminal.Slave(), POLLIN, 0};
    while (poll(&ready, 1, 100) > 0) {
        char bytes[64];
        const ssize_t n = read(terminal.Slave(), bytes, sizeof bytes);
        if (n <= 0) break;
        got.append(bytes, static_cast<std::size_t>(n));
    }
    return got;
}

TEST(PseudoTerminal, AnswersEachQuestionOnceInOrderEvenWhenCutBetweenReads) {
    PseudoTerminal terminal(80, 25);
    termios raw = terminal.Settings();
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(terminal.Slave(), TCSANOW, &raw), 0);

    std::string output = "frame\x1b[";
    terminal.AnswerQuestions(output);
    EXPECT_EQ(ReceivedBySlave(terminal), "") << "half a question was answered";
    output += "6n more";
    terminal.AnswerQuestions(output);
    EXPECT_EQ(ReceivedBySlave(terminal), "\x1b[1;1R");
    terminal.AnswerQuestions(output);
    EXPECT_EQ(ReceivedBySlave(terminal), "") << "a question was answered twice";
    output += "\x1b[6n\x1b[6n";
    terminal.AnswerQuestions(output);
    EXPECT_EQ(ReceivedBySlave(terminal), "\x1b[1;1R\x1b[1;1R");
    // The keyboard protocol's question is answered only by a terminal that
    // speaks it; the device attributes, its fence, always.
    output += "\x1b[?u\x1b[c";
    terminal.AnswerQuestions(output);
    EXPECT_EQ(ReceivedBySlave(terminal), "\x1b[?62;c");
    terminal.SpeakKeyboardProtocol(true);
    output += "\x1b[?u\x1b[c";
    terminal.AnswerQuestions(output);
    EXPECT_EQ(ReceivedBySlave(terminal), "\x1b[?0u\x1b[?62;c");
}

// The ssh tests' folders must lie where their accounts reach them, under
// the names their cleanup step looks for, and go with all they hold.
TEST(TempFolder, MadeInTheFolderNamedUnderItsPrefixAndRemovedWithItsContents) {
    const TempFolder parent("sqx-parent");
    std::filesystem::path made;
    {
        const TempFolder folder("sqx-child", parent.Path());
        const TempFolder twin("sqx-child", parent.Path());
        made = folder.Path();
        EXPECT_EQ(made.parent_path(), parent.Path());
        const std::string name = made.filename().string();
        EXPECT_TRUE(name.starts_with("sqx-child-")) << name;
        EXPECT_EQ(name.size(), std::string("sqx-child-XXXXXX").size()) << name;
        EXPECT_NE(twin.Path(), made);
        std::filesystem::create_directory(made / "inner");
        std::ofstream(made / "inner" / "file") << "held";
        ASSERT_EQ(ReadFile(made / "inner" / "file"), "held");
    }
    EXPECT_FALSE(std::filesystem::exists(made));
    EXPECT_TRUE(std::filesystem::is_empty(parent.Path()));
    EXPECT_THROW(TempFolder("sqx-child", parent.Path() / "missing"), std::runtime_error);
}

TEST(Text, EscapedKeepsPrintableAsciiAndWritesTheRestAsHex) {
    EXPECT_EQ(Escaped("a ~"), "a ~");
    EXPECT_EQ(Escaped(std::string("\0\x1b\x7f\\\xff", 5)), "\\x00\\x1b\\x7f\\x5c\\xff");
}

TEST(Text, AppendUtf8AtEachLengthsEdges) {
    const struct {
        char32_t code;
        const char* utf8;
    } cases[] = {{0x7F, "\x7f"},
                 {0x80, "\xc2\x80"},
                 {0xAF, "\xc2\xaf"},
                 {0x7FF, "\xdf\xbf"},
                 {0x800, "\xe0\xa0\x80"},
                 {0xFFFF, "\xef\xbf\xbf"},
                 {0x10000, "\xf0\x90\x80\x80"},
                 {0x10FFFF, "\xf4\x8f\xbf\xbf"}};
    for (const auto& c : cases) {
        std::string text = "x";
        AppendUtf8(text, c.code);
        EXPECT_EQ(text, std::string("x") + c.utf8) << std::hex << static_cast<unsigned>(c.code);
    }
    EXPECT_EQ(Latin1ToUtf8("a\xaf"), "a\xc2\xaf");
}

}  // namespace
}  // namespace support
