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

namespace bench {

namespace {

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The environment the program runs in: ours, with the terminal and locale
// set and nothing that could override them.
std::vector<std::string> ProgramEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        if (entry.starts_with("TERM=") || entry.starts_with("LANG=") || entry.starts_with("LC_") ||
            entry.starts_with("COLUMNS=") || entry.starts_with("LINES=") ||
            entry.starts_with("TMUX")) {
            continue;
        }
        env.emplace_back(entry);
    }
    env.emplace_back("TERM=xterm-256color");
    env.emplace_back("LANG=C.UTF-8");
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

std::int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

double ToMs(Clock::duration d) { return std::chrono::duration_cast<Ms>(d).count(); }

PtySession::PtySession(const SpawnOptions& options)
    : screen_(options.columns, options.rows), keyboardProtocol_(options.keyboardProtocol) {
    if (options.argv.empty()) throw BenchError("nothing to run");
    name_ = options.argv[0];
    std::vector<std::string> argv = options.argv;
    std::vector<std::string> env = ProgramEnvironment();
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envPointers = Pointers(env);

    // Every descriptor is close-on-exec, so one program's terminal never
    // leaks into another's and each terminal closes when its program ends.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw BenchError(ErrnoText("posix_openpt"));
    char slaveName[128];
    if (ptsname_r(master_, slaveName, sizeof slaveName) != 0)
        throw BenchError(ErrnoText("ptsname"));
    const int slave = ::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) throw BenchError(ErrnoText("open pty"));
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.columns);
    size.ws_row = static_cast<unsigned short>(options.rows);
    ioctl(slave, TIOCSWINSZ, &size);
    int execPipe[2];
    if (pipe2(execPipe, O_CLOEXEC) != 0) throw BenchError(ErrnoText("pipe"));

    pid_ = fork();
    if (pid_ < 0) throw BenchError(ErrnoText("fork"));
    if (pid_ == 0) {
        // Only async-signal-safe calls from here on.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        if (options.reportFd >= 0) dup2(options.reportFd, 3);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        std::int64_t now = MonotonicNs();
        [[maybe_unused]] ssize_t ignored = ::write(execPipe[1], &now, sizeof now);
        execve(argvPointers[0], argvPointers.data(), envPointers.data());
        now = -static_cast<std::int64_t>(errno);
        ignored = ::write(execPipe[1], &now, sizeof now);
        _exit(127);
    }
    ::close(slave);
    ::close(execPipe[1]);
    std::int64_t stamps[2] = {0, 0};
    std::size_t got = 0;
    while (got < sizeof stamps) {
        const ssize_t n =
            ::read(execPipe[0], reinterpret_cast<char*>(stamps) + got, sizeof stamps - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(execPipe[0]);
    if (got > sizeof(std::int64_t)) {
        errno = static_cast<int>(-stamps[1]);
        throw BenchError(ErrnoText(("cannot run " + name_).c_str()));
    }
    execAt_ = Clock::time_point(std::chrono::nanoseconds(stamps[0]));
    lastReadAt_ = execAt_;
}

PtySession::~PtySession() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (master_ >= 0) ::close(master_);
}

Clock::time_point PtySession::Send(std::string_view bytes) {
    firstSinceSend_.reset();
    bytesAtSend_ = bytesRead_;
    const Clock::time_point at = Clock::now();
    sentAt_ = at;
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw BenchError(ErrnoText(("writing to " + name_).c_str()));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return at;
}

bool PtySession::ReadOnce(double timeoutMs) {
    if (closed_) return false;
    pollfd fd{master_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(timeoutMs < 0 ? 0 : timeoutMs + 0.999));
    if (ready < 0) {
        if (errno == EINTR) return true;
        throw BenchError(ErrnoText("poll"));
    }
    if (ready == 0) return true;
    char bytes[8192];
    const ssize_t n = ::read(master_, bytes, sizeof bytes);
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
    // The console asks at the start where the cursor is (ESC [ 6 n), for the
    // keyboard protocol's flags (ESC [ ? u) and the device attributes
    // (ESC [ c); a terminal answers at once, in order, here the cursor always
    // in the top left corner. Only what came since the last look, and a
    // question cut by the read before it.
    struct Question {
        std::string_view asked, answer;
    };
    const Question questions[] = {{"\x1b[6n", "\x1b[1;1R"},
                                  {"\x1b[c", "\x1b[?62;c"},
                                  {"\x1b[?u", keyboardProtocol_ ? "\x1b[?0u" : ""}};
    const std::size_t from = questionsScanned_ > 4 ? questionsScanned_ - 4 : 0;
    for (std::size_t at = output_.find("\x1b[", from); at != std::string::npos;
         at = output_.find("\x1b[", at + 2)) {
        for (const Question& q : questions) {
            const bool asked = std::string_view(output_).substr(at).starts_with(q.asked);
            if (!asked || at + q.asked.size() <= questionsScanned_ || q.answer.empty()) continue;
            [[maybe_unused]] const ssize_t answered =
                ::write(master_, q.answer.data(), q.answer.size());
        }
    }
    questionsScanned_ = output_.size();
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
    io.writeCalls -= std::min<std::uint64_t>(io.writeCalls, 1);
    io.writeBytes -= std::min<std::uint64_t>(io.writeBytes, sizeof(std::int64_t));
    return io;
}

CpuSample PtySession::Cpu() const {
    CpuSample sample;
    sample.at = Clock::now();
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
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
    report.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    report.maxRssKb = usage.ru_maxrss;
    report.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return report;
}

std::string PtySession::Describe() const { return "screen:\n" + screen_.Dump(); }

}  // namespace bench
