/*
 * Opens a pseudo-terminal pair and runs programs on its slave side. StartOn prepares the arguments
 * and environment, forks, and learns through a close-on-exec pipe when the program started or why
 * it could not; RunChild is the child's half of that. The holder then collects output with
 * ReadAvailable, hands the whole of it so far to AnswerQuestions, and sends input with Type, all
 * on the master. Starting a program, Resize and Settings use the slave, so CloseSlave comes after
 * them.
 */
#include "PseudoTerminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <utility>

namespace support {

namespace {

// Reads errno when called, so it must follow the failed call before anything else can change it.
std::runtime_error Failure(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Names in `env` match whole, prefixes by their beginning: setting LANG drops an inherited LANG
// but keeps LANGUAGE, while the prefix LANG drops both.
bool Unwanted(std::string_view entry, const TerminalProgram& program) {
    const std::string_view name = entry.substr(0, entry.find('='));
    for (const auto& [set, value] : program.env) {
        if (name == set) return true;
    }
    for (const std::string& prefix : program.unsetPrefixes) {
        if (name.starts_with(prefix)) return true;
    }
    return false;
}

// The environment the program gets, made before the fork so that the child
// only calls what is safe between fork and exec.
std::vector<std::string> Environment(const TerminalProgram& program) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!Unwanted(*entry, program)) env.emplace_back(*entry);
    }
    // Added after the filtering, so a variable set here reaches the program even if its name
    // begins with an unset prefix.
    for (const auto& [name, value] : program.env) {
        std::string entry = name;
        entry += '=';
        entry += value;
        env.push_back(std::move(entry));
    }
    return env;
}

// The pointers lead into the strings' own buffers: `strings` must stay alive and unchanged until
// execve has used them. execve finds the end by the null.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

[[noreturn]] void RunChild(int slave, const TerminalProgram& program, char** argv, char** envp,
                           int stampPipe) {
    // Must come first: only a session leader without a terminal can take one as its controlling
    // terminal.
    setsid();
    if (program.controlling) ioctl(slave, TIOCSCTTY, 0);
    // The copies made by dup2 do not close on exec, unlike the slave descriptor they come from.
    for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
    if (program.reportFd >= 0) dup2(program.reportFd, 3);
    // A test runner may ignore or block signals; the program gets the defaults.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
    std::int64_t stamp = MonotonicNs();
    [[maybe_unused]] ssize_t sent = write(stampPipe, &stamp, sizeof stamp);
    execve(argv[0], argv, envp);
    // execve returns only on failure. The error follows the time as a second number, negated:
    // ENOENT, 2 on Linux, is sent as -2.
    stamp = -static_cast<std::int64_t>(errno);
    sent = write(stampPipe, &stamp, sizeof stamp);
    // Not exit, which would run the parent's exit handlers and flush its copied buffers a second
    // time.
    _exit(127);
}

}  // namespace

PseudoTerminal::PseudoTerminal(int width, int height) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        throw Failure("no pseudo-terminal");
    }
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) throw Failure("ptsname");
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) throw Failure(std::string("cannot open ") + name);
    Resize(width, height);
    // Lets ReadAvailable return when nothing is waiting instead of blocking.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

void PseudoTerminal::Resize(int width, int height) const {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(width);
    size.ws_row = static_cast<unsigned short>(height);
    if (ioctl(slave_, TIOCSWINSZ, &size) != 0) throw Failure("cannot size the terminal");
}

// A write may take only part of the bytes, so the rest is tried again. When the terminal's queue
// is full the loop keeps trying until the program reads.
bool PseudoTerminal::Type(std::string_view bytes) const {
    while (!bytes.empty()) {
        const ssize_t n = master_ < 0 ? -1 : ::write(master_, bytes.data(), bytes.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

PseudoTerminal::~PseudoTerminal() {
    CloseMaster();
    CloseSlave();
}

void PseudoTerminal::CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
}

void PseudoTerminal::CloseSlave() {
    if (slave_ >= 0) close(slave_);
    slave_ = -1;
}

termios PseudoTerminal::Settings() const {
    termios settings{};
    tcgetattr(slave_, &settings);
    return settings;
}

std::string PseudoTerminal::ReadAvailable() const {
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t n = master_ < 0 ? -1 : read(master_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Nothing waiting, end and error all end the read the same way, so the caller cannot tell
        // them apart from the result.
        if (n <= 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

// `output` must keep growing from call to call, because questionsScanned_ is a position in it. The
// outer loop goes by position, which keeps the answers in the order of the questions.
void PseudoTerminal::AnswerQuestions(std::string_view output) {
    struct Question {
        std::string_view Asked, Answer;
    };
    const Question questions[] = {{"\x1b[6n", "\x1b[1;1R"},
                                  {"\x1b[c", "\x1b[?62;c"},
                                  {"\x1b[?u", keyboardProtocol_ ? "\x1b[?0u" : ""}};
    // From far enough back to find a question cut by the read before.
    const std::size_t from = questionsScanned_ > 4 ? questionsScanned_ - 4 : 0;
    for (std::size_t at = output.find("\x1b[", from); at != std::string_view::npos;
         at = output.find("\x1b[", at + 2)) {
        for (const Question& q : questions) {
            const bool asked = output.substr(at).starts_with(q.Asked);
            // Skips a question that was already whole last time. If 10 bytes were scanned and
            // ended in ESC [ 6, the n makes a question from 7 to 11, past 10, so it is answered;
            // one from 6 to 10 is not answered again.
            if (!asked || at + q.Asked.size() <= questionsScanned_ || q.Answer.empty()) continue;
            [[maybe_unused]] const ssize_t answered =
                write(master_, q.Answer.data(), q.Answer.size());
        }
    }
    questionsScanned_ = output.size();
}

StartedProgram StartOn(const PseudoTerminal& terminal, const TerminalProgram& program) {
    if (program.argv.empty()) throw std::runtime_error("nothing to run");
    std::vector<std::string> argv = program.argv;
    std::vector<std::string> env = Environment(program);
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envPointers = Pointers(env);
    int stampPipe[2];
    // A successful execve closes the child's writing end, which is how the parent sees that no
    // error will follow.
    if (pipe2(stampPipe, O_CLOEXEC) != 0) throw Failure("pipe");

    StartedProgram started;
    started.pid = fork();
    if (started.pid < 0) throw Failure("fork");
    if (started.pid == 0) {
        RunChild(terminal.Slave(), program, argvPointers.data(), envPointers.data(), stampPipe[1]);
    }
    // While the parent held this end open, its read below would never come to an end.
    close(stampPipe[1]);
    // The time just before execve, then, if it failed, its error.
    std::int64_t stamps[2] = {0, 0};
    std::size_t got = 0;
    while (got < sizeof stamps) {
        const ssize_t n =
            read(stampPipe[0], reinterpret_cast<char*>(stamps) + got, sizeof stamps - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(stampPipe[0]);
    // 8 bytes mean the program started, 16 that execve failed. The child is then reaped, and errno
    // is set from the pipe only after waitpid, which could change it.
    if (got > sizeof(std::int64_t)) {
        waitpid(started.pid, nullptr, 0);
        errno = static_cast<int>(-stamps[1]);
        throw Failure("cannot run " + program.argv[0]);
    }
    // The child's monotonic clock is the one behind steady_clock on Linux, so this compares
    // directly with the caller's own times.
    started.execAt = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(stamps[0]));
    return started;
}

}  // namespace support
