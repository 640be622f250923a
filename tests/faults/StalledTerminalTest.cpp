// The end while the terminal has stopped reading (a stalled link, a window
// that no longer reads its pseudo-terminal): the frames the program cannot
// send wait in it, so a key still reaches it and a signal still ends it, soon
// and with its status; and when the terminal reads again, what it gets is the
// restore (the normal screen, the modes undone, the last view), with the
// terminal's settings back. And the end that a parent sees after a fatal
// signal: killed by that signal (with a core file for SIGQUIT), or status 255
// for a hang-up or an interrupt.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "EmulatedTerminal.h"
#include "Files.h"
#include "PseudoTerminal.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// sqx-faults on a pseudo-terminal of its own that speaks the keyboard
// protocol, whose master the test reads only when it chooses to.
class StalledTerminal {
public:
    // Given a folder, the program runs there with its core file limit raised
    // as far as it may be: both are inherited, so they are set around its start.
    explicit StalledTerminal(std::vector<std::string> arguments,
                             const std::filesystem::path& coreFolder = {})
        : terminal_(80, 25) {
        terminal_.SpeakKeyboardProtocol(true);
        before_ = terminal_.Settings();
        support::TerminalProgram program;
        program.argv = std::move(arguments);
        program.argv.insert(program.argv.begin(), SQX_FAULTS_PATH);
        const std::filesystem::path here = std::filesystem::current_path();
        if (!coreFolder.empty()) {
            rlimit core{};
            getrlimit(RLIMIT_CORE, &core);
            core.rlim_cur = core.rlim_max;
            setrlimit(RLIMIT_CORE, &core);
            std::filesystem::current_path(coreFolder);
        }
        pid_ = support::StartOn(terminal_, program).pid;
        std::filesystem::current_path(here);
    }
    ~StalledTerminal() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    StalledTerminal(const StalledTerminal&) = delete;
    StalledTerminal& operator=(const StalledTerminal&) = delete;

    pid_t Pid() const { return pid_; }
    const termios& Before() const { return before_; }
    termios Now() const { return terminal_.Settings(); }
    // The flags of the open file the program's streams share with the test.
    int StatusFlags() const { return fcntl(terminal_.Slave(), F_GETFL); }
    void Type(std::string_view bytes) const { ASSERT_TRUE(terminal_.Type(bytes)); }
    const std::string& Output() const { return output_; }

    // Reads, answering the start's questions, until `text` has come, or the
    // time is up.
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
        pollfd in{terminal_.Master(), POLLIN, 0};
        if (poll(&in, 1, static_cast<int>(wait.count())) <= 0) return;
        output_ += terminal_.ReadAvailable();
        terminal_.AnswerQuestions(output_);
    }
    // Reads on until it is inside an escape sequence (just after its ESC and
    // the byte after), as a terminal whose link stalls in the middle of one.
    void ReadIntoASequence() {
        char byte = 0;
        while (read(terminal_.Master(), &byte, 1) == 1) {
            output_ += byte;
            if (byte == '\x1b' && read(terminal_.Master(), &byte, 1) == 1) {
                output_ += byte;
                return;
            }
        }
    }
    // The bytes written and not yet read.
    int Unread() const {
        int count = 0;
        ioctl(terminal_.Master(), FIONREAD, &count);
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
            std::this_thread::sleep_for(1ms);
        }
        ended_ = true;
        waitStatus_ = status;
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }
    // What waitpid gave once it has ended.
    int WaitStatus() const { return waitStatus_; }

private:
    support::PseudoTerminal terminal_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int waitStatus_ = 0;
    termios before_{};
    std::string output_;
};

// How the program is told to end: a signal sent, or keys typed.
struct EndCase {
    const char* Name;
    std::vector<std::string> Arguments;  // sqx-faults'
    int Signal;                          // 0: none, the keys are typed
    std::string_view Typed;
    int Status;
    std::string_view LastView;  // a text the last view shows
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.Name; }

// Whether `parts` come in `bytes` in this order.
testing::AssertionResult InOrder(std::string_view bytes,
                                 std::initializer_list<std::string_view> parts) {
    std::size_t at = 0;
    for (std::string_view part : parts) {
        const std::size_t found = bytes.find(part, at);
        if (found == std::string_view::npos) {
            return testing::AssertionFailure()
                   << testing::PrintToString(std::string(part)) << " missing, or out of order";
        }
        at = found + part.size();
    }
    return testing::AssertionSuccess();
}

bool ShowsText(const sqx::EmulatedTerminal& screen, std::string_view text) {
    for (int row = 0; row < screen.Size().Lines; ++row) {
        if (screen.RowText(row).find(text) != std::string::npos) return true;
    }
    return false;
}

class StalledTerminalEnd : public testing::TestWithParam<EndCase> {};

TEST_P(StalledTerminalEnd, EndsWithItsStatusAndTheTerminalGetsTheRestore) {
    const EndCase& c = GetParam();
    StalledTerminal terminal(c.Arguments);
    // The modes are set (bracketed paste on) with the first frame; the full
    // screens after it go on coming until the terminal holds no more.
    ASSERT_TRUE(terminal.ReadUntil("\x1b[?2004h", 10s)) << terminal.Output();
    ASSERT_TRUE(terminal.WaitUntilHeldUp(10s)) << "the output never stopped coming";
    terminal.ReadIntoASequence();

    const auto told = Clock::now();
    if (c.Signal != 0) {
        kill(terminal.Pid(), c.Signal);
    } else {
        terminal.Type(c.Typed);
    }
    const std::optional<int> status = terminal.WaitForEnd(10s);
    const std::chrono::duration<double, std::milli> took = Clock::now() - told;
    ASSERT_TRUE(status.has_value()) << "still running 10 s after it was told to end";
    std::cout << "[ figure ] " << c.Name << ": ended " << std::fixed << std::setprecision(1)
              << took.count() << " ms after it was told, with the output blocked\n";
    EXPECT_EQ(*status, c.Status);

    // The terminal reads again: what it gets now is the restore alone.
    const std::size_t stalledAt = terminal.Output().size();
    terminal.ReadFor(200ms);
    const std::string_view after = std::string_view(terminal.Output()).substr(stalledAt);
    EXPECT_TRUE(InOrder(
        after, {"\x1b[<u", "\x1b[?1049l", "\x1b[?25h", "\x1b[?2004l", c.LastView, "(Inactive "}))
        << testing::PrintToString(std::string(after.substr(0, 200)));
    sqx::EmulatedTerminal screen({25, 80});
    screen.Feed(terminal.Output());
    EXPECT_FALSE(screen.Seen().Alternate);
    EXPECT_TRUE(screen.Seen().CaretVisible);
    EXPECT_TRUE(ShowsText(screen, c.LastView)) << screen.Dump();

    const termios now = terminal.Now();
    const termios& before = terminal.Before();
    EXPECT_EQ(now.c_lflag, before.c_lflag);
    EXPECT_EQ(now.c_iflag, before.c_iflag);
    EXPECT_EQ(now.c_oflag, before.c_oflag);
    EXPECT_EQ(now.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(now.c_cc[VTIME], before.c_cc[VTIME]);
    EXPECT_EQ(terminal.StatusFlags() & O_NONBLOCK, 0) << "the terminal is left non-blocking";
}

// The marker screen of "keys" showing the key x, and nothing else.
bool ShowsTheMarkerAndTheKeyAlone(const sqx::EmulatedTerminal& screen) {
    const std::string indent(9, ' ');
    for (int row = 0; row < screen.Size().Lines; ++row) {
        const std::string wanted = row == 4   ? indent + "Fault case: keys"
                                   : row == 5 ? indent + "Macron: \u00af\u00af\u00af"
                                   : row == 7 ? indent + "Keys: 120"
                                              : "";
        if (screen.RowText(row) != wanted) return false;
    }
    return true;
}

// A key typed while the terminal does not read is read, and drawn; the frames
// held up meanwhile go out once the terminal reads again, and the frame made
// after them brings the screen up to what the program drew.
TEST(StalledTerminalReadsAgain, TheScreenCatchesUpWithWhatWasDrawnMeanwhile) {
    StalledTerminal terminal({"--flood", "keys"});
    ASSERT_TRUE(terminal.ReadUntil("\x1b[?2004h", 10s)) << terminal.Output();
    ASSERT_TRUE(terminal.WaitUntilHeldUp(10s)) << "the output never stopped coming";
    terminal.Type("x");
    std::this_thread::sleep_for(100ms);
    sqx::EmulatedTerminal screen({25, 80});
    std::size_t fed = 0;
    const auto end = Clock::now() + 10s;
    while (!ShowsTheMarkerAndTheKeyAlone(screen) && Clock::now() < end) {
        terminal.ReadFor(20ms);
        screen.Feed(std::string_view(terminal.Output()).substr(fed));
        fed = terminal.Output().size();
    }
    EXPECT_TRUE(ShowsTheMarkerAndTheKeyAlone(screen)) << screen.Dump();
    terminal.Type("q");
    EXPECT_EQ(terminal.WaitForEnd(10s), 0);
}

constexpr std::string_view Marker = "Fault case: flood";

INSTANTIATE_TEST_SUITE_P(
    Ends, StalledTerminalEnd,
    testing::Values(
        EndCase{"Terminate", {"flood"}, SIGTERM, "", 128 + SIGTERM, Marker},
        EndCase{"Interrupt", {"flood"}, SIGINT, "", 255, Marker},
        EndCase{"HangUp", {"flood"}, SIGHUP, "", 255, Marker},
        EndCase{"CtrlC", {"flood"}, 0, "\x03", 255, Marker},
        EndCase{"QuitAtTheMenu", {"--flood", "menu"}, 0, "3", 0, "Fault case: menu, goodbye"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Whether a process here that dies of SIGQUIT, its limit raised, leaves a
// core: the kernel's pattern names one (a file or a program to pipe it to)
// and the hard limit lets it be more than nothing. AddressSanitizer turns
// core files off in the programs built with it.
bool CoreFilesCanBeMade() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    std::ifstream patternFile("/proc/sys/kernel/core_pattern");
    std::string pattern;
    std::getline(patternFile, pattern);
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    return !pattern.empty() && core.rlim_max != 0;
#endif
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
    const bool cores = c.Signal == SIGQUIT && CoreFilesCanBeMade();
    if (c.Signal == SIGQUIT && !cores) {
        std::cout << "no core files here (core_pattern or the hard limit): the dump not checked\n";
    }
    StalledTerminal terminal({"wait"}, folder.Path());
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
