/*
 * Starts a program on a pseudo-terminal and turns its output into timestamps, byte counts and an
 * emulated screen. Output is read in one place, ReadOnce, which stamps the bytes, stores them,
 * feeds the screen and lets the terminal reply to the program's questions. The waits call it until
 * their condition holds, so the screen and the prompt count change only while a caller is waiting
 * or draining. Send sets the mark from which an answer is timed and counted. AwaitExit collects
 * the final counters and reaps the child; if that never happened, the destructor kills it.
 */
#include "PtySession.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "Files.h"

namespace bench {

namespace {

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

constexpr std::string_view KeyPrompt = "Press any key to continue";
constexpr int PromptRow = 24;  // from 0: "Press any key to continue" at (25, 25)
constexpr int PromptColumn = 24;

}  // namespace

std::int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

double ToMs(Clock::duration d) { return std::chrono::duration_cast<Ms>(d).count(); }

PtySession::PtySession(const SpawnOptions& options)
    : terminal_(options.columns, options.rows),
      screen_(sqx::TerminalSize{options.rows, options.columns}) {
    if (options.argv.empty()) throw BenchError("nothing to run");
    name_ = options.argv[0];
    terminal_.SpeakKeyboardProtocol(options.keyboardProtocol);
    // The prompt's last letter written completes one more prompt, even where
    // it is written over an earlier one with the same letters.
    screen_.WatchWrites([this](int row, int column) {
        // The last letter stands at column 24 + 25 - 1 = 48, and the whole text is compared once
        // it is written, so earlier letters count nothing. The callback holds this, so the session
        // must stay where it was built.
        if (row == PromptRow && column == PromptColumn + int(KeyPrompt.size()) - 1 &&
            screen_.TextAt(PromptRow, PromptColumn, int(KeyPrompt.size())) == KeyPrompt) {
            ++prompts_;
        }
    });
    // Our environment, with the terminal and locale set and nothing that
    // could override them.
    support::TerminalProgram program;
    program.argv = options.argv;
    program.env = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}};
    program.unsetPrefixes = {"LC_", "COLUMNS", "LINES", "TMUX"};
    program.reportFd = options.reportFd;
    try {
        const support::StartedProgram started = support::StartOn(terminal_, program);
        pid_ = started.pid;
        execAt_ = started.execAt;
    } catch (const std::runtime_error& error) {
        throw BenchError(error.what());
    }
    // The program holds the only other end now: reads end once it has gone.
    terminal_.CloseSlave();
    lastReadAt_ = execAt_;
}

PtySession::~PtySession() {
    // The pid test matters because kill with -1 would signal every process it may reach. After
    // AwaitExit has reaped the child, its pid may belong to another process, so reaped_ rules that
    // out too.
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

Clock::time_point PtySession::Send(std::string_view bytes) {
    firstSinceSend_.reset();
    // BytesSinceSend counts from here: 500 bytes read at the Send and 512 later make an answer of
    // 12. Output already waiting in the terminal but not yet read would count as answer too, so
    // callers should wait or drain first.
    bytesAtSend_ = bytesRead_;
    const Clock::time_point at = Clock::now();
    sentAt_ = at;
    if (!terminal_.Type(bytes)) throw BenchError(ErrnoText(("writing to " + name_).c_str()));
    return at;
}

// True means that the terminal is still open, not that something arrived: a time-out or an
// interrupted call returns true as well, and callers test their own condition and deadline.
bool PtySession::ReadOnce(double timeoutMs) {
    if (closed_) return false;
    pollfd fd{terminal_.Master(), POLLIN, 0};
    // Rounding up makes a remainder of 0.2 ms a poll of 1 ms; cut down to 0 it would make the
    // waiting loops spin until the deadline.
    const int ready = ::poll(&fd, 1, static_cast<int>(timeoutMs < 0 ? 0 : timeoutMs + 0.999));
    if (ready < 0) {
        if (errno == EINTR) return true;
        throw BenchError(ErrnoText("poll"));
    }
    if (ready == 0) return true;
    char bytes[8192];
    const ssize_t n = ::read(terminal_.Master(), bytes, sizeof bytes);
    const Clock::time_point now = Clock::now();
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) {  // EIO: every slave descriptor is closed
        closed_ = true;
        return false;
    }
    lastReadAt_ = now;
    if (!firstByteAt_) firstByteAt_ = now;
    if (!firstSinceSend_) firstSinceSend_ = now;
    bytesRead_ += static_cast<std::uint64_t>(n);
    output_.append(bytes, static_cast<std::size_t>(n));
    screen_.Feed(std::string_view(bytes, static_cast<std::size_t>(n)));
    // The console asks at the start where the cursor is, for the keyboard
    // protocol's flags and the device attributes; a terminal answers.
    terminal_.AnswerQuestions(output_);
    return true;
}

void PtySession::WaitFor(const std::function<bool()>& ready, double timeoutMs,
                         const std::string& what) {
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(Ms(timeoutMs));
    while (!ready()) {
        const double left = ToMs(end - Clock::now());
        if (left <= 0) {
            throw BenchError(name_ + ": no " + what + " within " + std::to_string(int(timeoutMs)) +
                             " ms\n" + Describe());
        }
        if (!ReadOnce(left)) {
            throw BenchError(name_ + ": the program ended while waiting for " + what + "\n" +
                             Describe());
        }
    }
}

void PtySession::Drain(double ms) {
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(Ms(ms));
    for (double left = ms; left > 0; left = ToMs(end - Clock::now())) {
        if (!ReadOnce(left)) return;
    }
}

double PtySession::AwaitAnswer(double timeoutMs, const std::string& what) {
    WaitFor([this] { return firstSinceSend_.has_value(); }, timeoutMs, what);
    // Both moments were stored when they happened, so the result is the same even if an earlier
    // wait or Drain already read the answer. A Send must have come first.
    return ToMs(*firstSinceSend_ - sentAt_);
}

// The counters are the process's since fork, so the one write that sent
// the exec time up the pipe is taken off.
ProcIo PtySession::Io() const {
    ProcIo io;
    std::ifstream in("/proc/" + std::to_string(pid_) + "/io");
    std::string key;
    std::uint64_t value = 0;
    while (in >> key >> value) {
        if (key == "syscw:") io.writeCalls = value;
        if (key == "wchar:") io.writeBytes = value;
    }
    // The counters are unsigned: if the file could not be read they are 0, and taking off at most
    // their own value keeps them 0 instead of wrapping.
    io.writeCalls -= std::min<std::uint64_t>(io.writeCalls, 1);
    io.writeBytes -= std::min<std::uint64_t>(io.writeBytes, sizeof(std::int64_t));
    return io;
}

CpuSample PtySession::Cpu() const {
    CpuSample sample;
    sample.at = Clock::now();
    const std::string text = support::ReadFile("/proc/" + std::to_string(pid_) + "/stat");
    // The program's name stands in parentheses and may itself hold spaces or a closing one, so
    // fields are counted from the last. The state starts two characters on, which is why i begins
    // at 3.
    const std::size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        // After the name: state is field 3; utime and stime are 14 and 15.
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        // utime and stime are in clock ticks: 150 ticks at 100 a second give 1.5 s.
        sample.statSeconds =
            static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::ifstream sched("/proc/" + std::to_string(pid_) + "/schedstat");
    unsigned long long onCpuNs = 0;
    if (sched >> onCpuNs) sample.runSeconds = static_cast<double>(onCpuNs) / 1e9;
    return sample;
}

long PtySession::PeakRssKb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
    }
    return 0;
}

ExitReport PtySession::AwaitExit(double timeoutMs) {
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(Ms(timeoutMs));
    // Reading goes on to the end because a program whose terminal is full would block in write and
    // not exit.
    while (!closed_) {
        const double left = ToMs(end - Clock::now());
        if (left <= 0)
            throw BenchError(name_ + ": did not end within " + std::to_string(int(timeoutMs)) +
                             " ms\n" + Describe());
        ReadOnce(left);
    }
    // The terminal has closed; the program is ending. Its counters are read
    // once it has exited but before it is reaped, so they are complete.
    ExitReport report;
    for (;;) {
        // With WNOHANG, waitid also succeeds when the child has not ended yet, leaving si_pid at
        // 0. WNOWAIT leaves the zombie in place so that Io can still read its /proc entry.
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | WNOHANG) != 0) {
            throw BenchError(ErrnoText("waitid"));
        }
        if (info.si_pid == pid_) break;
        if (Clock::now() > end) throw BenchError(name_ + ": closed its terminal but did not exit");
        ::usleep(1000);
    }
    report.io = Io();
    int status = 0;
    rusage usage{};
    if (::wait4(pid_, &status, 0, &usage) != pid_) throw BenchError(ErrnoText("wait4"));
    reaped_ = true;
    // A program killed by signal 9 is reported as 137.
    report.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    report.maxRssKb = usage.ru_maxrss;
    report.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return report;
}

std::string PtySession::Describe() const { return "screen:\n" + screen_.Dump(); }

support::Rows PtySession::Capture() {
    support::Rows rows;
    for (int row = 0; row < screen_.Size().Lines; ++row) rows.push_back(screen_.RowText(row));
    return rows;
}

void PtySession::Press(std::string_view keyName) {
    if (keyName == "Space") {
        Send(" ");
    } else if (keyName == "Enter") {
        Send("\r");
    } else if (keyName == "Escape") {
        // Escape is a lone ESC here, whatever options.keyboardProtocol said. A name other than
        // these three is typed as it stands.
        Send("\x1b");
    } else {
        Send(keyName);
    }
}

void PtySession::Pause(std::chrono::milliseconds time) {
    // An ended program throws here, since no further output could bring the awaited screen.
    if (!ReadOnce(static_cast<double>(time.count()))) {
        throw BenchError(name_ + ": the program ended while its screen was awaited\n" + Describe());
    }
}

void PtySession::WaitForScreen(const std::function<bool(const support::Rows&)>& ready,
                               double timeoutMs, const std::string& what) {
    if (!support::WaitForScreen(*this, ready,
                                std::chrono::milliseconds(static_cast<long>(timeoutMs)),
                                std::chrono::milliseconds(50))) {
        throw BenchError(name_ + ": no " + what + " within " + std::to_string(int(timeoutMs)) +
                         " ms\n" + Describe());
    }
}

}  // namespace bench
