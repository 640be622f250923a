// The end on a fatal signal when the terminal has stopped reading (a stalled
// link): the restore waits for the terminal a bounded time and gives up, so
// the program still ends, soon and with the status the signal gives, and the
// terminal's settings are back for when it reads again. And the end that a
// parent sees after a fatal signal: killed by that signal (with a core file
// for SIGQUIT), or status 255 for a hang-up or an interrupt.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "Files.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// sqx-faults on a pseudo-terminal of its own, whose master the test reads
// only when it chooses to. Given a folder, it runs there with its core file
// limit raised as far as it may be.
class StalledTerminal {
public:
    explicit StalledTerminal(const char* faultCase, const char* coreFolder = nullptr) {
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) std::abort();
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        tcgetattr(slave_, &before_);
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            ioctl(slave_, TIOCSCTTY, 0);
            for (int fd = 0; fd <= 2; ++fd) dup2(slave_, fd);
            close(master_);
            close(slave_);
            setenv("TERM", "xterm-256color", 1);
            setenv("LC_ALL", "C.UTF-8", 1);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int s = 1; s < NSIG; ++s) std::signal(s, SIG_DFL);
            if (coreFolder != nullptr) {
                rlimit core{};
                getrlimit(RLIMIT_CORE, &core);
                core.rlim_cur = core.rlim_max;
                setrlimit(RLIMIT_CORE, &core);
                if (chdir(coreFolder) != 0) _exit(126);
            }
            execl(SQX_FAULTS_PATH, SQX_FAULTS_PATH, faultCase, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~StalledTerminal() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
        close(slave_);
    }
    StalledTerminal(const StalledTerminal&) = delete;
    StalledTerminal& operator=(const StalledTerminal&) = delete;

    pid_t Pid() const { return pid_; }
    const termios& Before() const { return before_; }
    termios Now() const {
        termios now{};
        tcgetattr(master_, &now);
        return now;
    }

    // Reads until `text` has come, or the time is up.
    bool ReadUntil(const std::string& text, std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        while (output_.find(text) == std::string::npos) {
            if (Clock::now() >= end) return false;
            ReadFor(20ms);
        }
        return true;
    }
    // Reads whatever comes for `wait`.
    void ReadFor(std::chrono::milliseconds wait) {
        pollfd in{master_, POLLIN, 0};
        if (poll(&in, 1, static_cast<int>(wait.count())) <= 0) return;
        char bytes[4096];
        ssize_t n = 0;
        while ((n = read(master_, bytes, sizeof bytes)) > 0) {
            output_.append(bytes, static_cast<std::size_t>(n));
        }
    }
    // The bytes written and not yet read.
    int Unread() const {
        int count = 0;
        ioctl(master_, FIONREAD, &count);
        return count;
    }
    // Waits, unread, until the program's output stops coming: it is held up.
    bool WaitUntilHeldUp(std::chrono::milliseconds timeout) const {
        const auto end = Clock::now() + timeout;
        int last = -1;
        while (Clock::now() < end) {
            std::this_thread::sleep_for(200ms);
            const int now = Unread();
            if (now == last && now > 0) return true;
            last = now;
        }
        return false;
    }
    // The status once it ends (128 + the signal that ended it), or nothing.
    std::optional<int> WaitForEnd(std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(5ms);
        }
        ended_ = true;
        waitStatus_ = status;
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }
    // What waitpid gave once it has ended.
    int WaitStatus() const { return waitStatus_; }

private:
    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    int waitStatus_ = 0;
    termios before_{};
    std::string output_;
};

struct SignalCase {
    const char* Name;
    int Signal;
    int Status;
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.Name; }

class StalledTerminalEnd : public testing::TestWithParam<SignalCase> {};

// Well above the second the restore may wait, well below a hang.
constexpr auto EndBound = 2s;

TEST_P(StalledTerminalEnd, EndsWithinTheBoundWithItsStatusAndTheSettingsBack) {
    StalledTerminal terminal("flood");
    // The modes are set (bracketed paste on) with the first frame; the full
    // screens after it go on coming until the terminal holds no more.
    ASSERT_TRUE(terminal.ReadUntil("\x1b[?2004h", 10s));
    ASSERT_TRUE(terminal.WaitUntilHeldUp(10s)) << "the output never stopped coming";

    const auto sent = Clock::now();
    kill(terminal.Pid(), GetParam().Signal);
    const std::optional<int> status = terminal.WaitForEnd(10s);
    const auto took = Clock::now() - sent;
    ASSERT_TRUE(status.has_value()) << "still running 10 s after the signal";
    EXPECT_LT(took, EndBound) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                              << " ms";
    EXPECT_EQ(*status, GetParam().Status);

    terminal.ReadFor(100ms);
    const termios now = terminal.Now();
    const termios& before = terminal.Before();
    EXPECT_EQ(now.c_lflag, before.c_lflag);
    EXPECT_EQ(now.c_iflag, before.c_iflag);
    EXPECT_EQ(now.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(now.c_cc[VTIME], before.c_cc[VTIME]);
}

INSTANTIATE_TEST_SUITE_P(Signals, StalledTerminalEnd,
                         testing::Values(SignalCase{"Terminate", SIGTERM, 128 + SIGTERM},
                                         SignalCase{"Interrupt", SIGINT, 255},
                                         SignalCase{"HangUp", SIGHUP, 255}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Whether a process here that dies of SIGQUIT, its limit raised, leaves a
// core: the kernel's pattern names one (a file or a program to pipe it to)
// and the hard limit lets it be more than nothing.
bool CoreFilesCanBeMade() {
    std::ifstream patternFile("/proc/sys/kernel/core_pattern");
    std::string pattern;
    std::getline(patternFile, pattern);
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    return !pattern.empty() && core.rlim_max != 0;
}

struct FatalCase {
    const char* Name;
    int Signal;
    bool KilledBySignal;  // else it exits with status 255
};

void PrintTo(const FatalCase& c, std::ostream* out) { *out << c.Name; }

class FatalSignalEnd : public testing::TestWithParam<FatalCase> {};

// Killed by the signal itself, not exiting with 128 + N: a parent (the shell
// reporting "Quit (core dumped)", a debugger) tells the two apart.
TEST_P(FatalSignalEnd, EndsAsTheSignalOrWithStatus255) {
    const FatalCase& c = GetParam();
    // Where a core file lands, with a pattern that names a file in the
    // folder the program runs in ("core" here), and goes with it.
    const support::TempFolder folder("sqx-fatal-signal");
    const std::string folderPath = folder.Path().string();
    const bool cores = c.Signal == SIGQUIT && CoreFilesCanBeMade();
    if (c.Signal == SIGQUIT && !cores) {
        std::cout << "no core files here (core_pattern or the hard limit): the dump not checked\n";
    }
    StalledTerminal terminal("wait", folderPath.c_str());
    ASSERT_TRUE(terminal.ReadUntil("\x1b[?2004h", 10s)) << "the modes were never set";
    kill(terminal.Pid(), c.Signal);
    ASSERT_TRUE(terminal.WaitForEnd(10s).has_value()) << "still running 10 s after the signal";
    const int status = terminal.WaitStatus();
    if (c.KilledBySignal) {
        ASSERT_TRUE(WIFSIGNALED(status)) << "exited with status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), c.Signal);
        if (cores) {
            EXPECT_TRUE(WCOREDUMP(status)) << "no core dumped";
        }
    } else {
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 255);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignalEnd,
                         testing::Values(FatalCase{"Terminate", SIGTERM, true},
                                         FatalCase{"Quit", SIGQUIT, true},
                                         FatalCase{"HangUp", SIGHUP, false},
                                         FatalCase{"Interrupt", SIGINT, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
