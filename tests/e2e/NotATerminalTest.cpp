// sqx refuses to run unless both standard input and output are a terminal:
// one line on standard error, a failure status, at once, and the terminal on
// the other stream (if any) left untouched.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include "Files.h"
#include "GameScreens.h"
#include "PseudoTerminal.h"
#include "TmuxTerminal.h"

namespace e2e {
namespace {

// The terminal's modes, as bytes to compare.
std::string Modes(const support::PseudoTerminal& pty) {
    const termios modes = pty.Settings();
    return std::string(reinterpret_cast<const char*>(&modes), sizeof modes);
}

struct RefusalCase {
    const char* name;
    bool stdinIsTerminal;
    bool stdoutIsTerminal;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class SqxWithoutTerminal : public testing::TestWithParam<RefusalCase> {};

TEST_P(SqxWithoutTerminal, WritesOneLineOnStandardErrorAndFailsAtOnce) {
    const RefusalCase& c = GetParam();
    const std::string program = SqxProgram();
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << program << " is not built";
    // Nobody's controlling terminal.
    support::PseudoTerminal pty(80, 25);
    std::string modesBefore = Modes(pty);

    support::TempFolder folder("sqx-e2e-out");
    const std::string outPath = folder.File("out");
    int nullIn = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int fileOut = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(nullIn, 0);
    ASSERT_GE(fileOut, 0);

    ProcessSetup setup;
    setup.argv = {program};
    setup.stdinFd = c.stdinIsTerminal ? pty.Slave() : nullIn;
    setup.stdoutFd = c.stdoutIsTerminal ? pty.Slave() : fileOut;
    setup.newSession = true;
    setup.env = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    setup.timeout = 5s;  // it is to refuse at once, not after the splash screens
    ProcessResult result = RunProcess(setup);
    close(nullIn);
    close(fileOut);

    const std::string fileContent = support::ReadFile(outPath);

    EXPECT_FALSE(result.timedOut) << "still running after " << setup.timeout.count() << " ms";
    EXPECT_NE(result.status, 0);
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.back(), '\n') << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_GT(result.err.size(), 10u) << result.err;
    if (!c.stdoutIsTerminal) {
        EXPECT_EQ(fileContent, "") << "standard output gets nothing";
    }
    EXPECT_EQ(pty.ReadAvailable(), "") << "the terminal is not drawn on";
    EXPECT_TRUE(Modes(pty) == modesBefore) << "the terminal's modes changed";
}

INSTANTIATE_TEST_SUITE_P(Streams, SqxWithoutTerminal,
                         testing::Values(RefusalCase{"InputFromDevNull", false, true},
                                         RefusalCase{"OutputToAFile", true, false},
                                         RefusalCase{"Neither", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
