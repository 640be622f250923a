// sqx refuses to run unless both standard input and output are a terminal:
// one line on standard error, a failure status, at once, and the terminal on
// the other stream (if any) left untouched.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "GameScreens.h"
#include "TmuxTerminal.h"

namespace e2e {
namespace {

// A pseudo-terminal of 80 x 25 that is nobody's controlling terminal.
class Pty {
public:
    Pty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) {
            throw std::runtime_error("cannot open the pseudo-terminal");
        }
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 25;
        ioctl(slave_, TIOCSWINSZ, &size);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        close(slave_);
        close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int Slave() const { return slave_; }
    std::string Modes() const {
        termios modes{};
        tcgetattr(slave_, &modes);
        return std::string(reinterpret_cast<const char*>(&modes), sizeof modes);
    }
    // What was written to the terminal.
    std::string Written() const {
        std::string out;
        char buffer[4096];
        ssize_t n;
        while ((n = read(master_, buffer, sizeof buffer)) > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }

private:
    int master_ = -1;
    int slave_ = -1;
};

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
    Pty pty;
    std::string modesBefore = pty.Modes();

    std::string outPath = (std::filesystem::temp_directory_path() /
                           ("sqx-e2e-out-" + std::to_string(getpid()) + "-" + c.name))
                              .string();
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

    std::ifstream file(outPath);
    std::stringstream fileContent;
    fileContent << file.rdbuf();
    std::filesystem::remove(outPath);

    EXPECT_FALSE(result.timedOut) << "still running after " << setup.timeout.count() << " ms";
    EXPECT_NE(result.status, 0);
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.back(), '\n') << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_GT(result.err.size(), 10u) << result.err;
    if (!c.stdoutIsTerminal) {
        EXPECT_EQ(fileContent.str(), "") << "standard output gets nothing";
    }
    EXPECT_EQ(pty.Written(), "") << "the terminal is not drawn on";
    EXPECT_TRUE(pty.Modes() == modesBefore) << "the terminal's modes changed";
}

INSTANTIATE_TEST_SUITE_P(Streams, SqxWithoutTerminal,
                         testing::Values(RefusalCase{"InputFromDevNull", false, true},
                                         RefusalCase{"OutputToAFile", true, false},
                                         RefusalCase{"Neither", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
