// The harness's paste, proven on a program that shows the bytes it reads.
#include <string>

#include "TmuxTerminal.h"

namespace e2e {
namespace {

struct PasteCase {
    const char* name;
    bool bracketed;        // the program asks for bracketed paste
    const char* expected;  // what it reads, as od -c shows it
};

void PrintTo(const PasteCase& c, std::ostream* out) { *out << c.name; }

class TmuxPaste : public testing::TestWithParam<PasteCase> {};

TEST_P(TmuxPaste, SendsTheTextAsATerminalPastesIt) {
    const PasteCase& c = GetParam();
    std::string count = c.bracketed ? "17" : "5";
    std::string ask = c.bracketed ? "printf \"\\033[?2004h\"; " : "";
    TmuxTerminal term("sh -c '" + ask + "stty raw -echo; echo ready; dd bs=1 count=" + count +
                      " 2>/dev/null | od -An -c; stty sane; read x'");
    ASSERT_TRUE(term.WaitForText("ready", 5s));
    term.Paste("ab\ncd");
    ASSERT_TRUE(term.WaitForText(c.expected, 5s));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TmuxPaste,
    testing::Values(PasteCase{"Bracketed", true,
                              "033   [   2   0   0   ~   a   b  \\r   c   d 033   [   2   0   1"},
                    PasteCase{"Plain", false, "a   b  \\r   c   d"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
