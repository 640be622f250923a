#include "PtyProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e {

namespace {
using Clock = std::chrono::steady_clock;
}

PtyProgram::PtyProgram(const std::vector<std::string>& argv, const PtyOptions& options)
    : answerCursorQuestions_(options.answerCursorQuestions),
      keyboardProtocol_(options.keyboardProtocol) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.height);
    size.ws_col = static_cast<unsigned short>(options.width);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
        throw std::runtime_error("openpty failed");
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    tcgetattr(slave_, &before_);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        setsid();
        if (options.controlling) ioctl(slave_, TIOCSCTTY, 0);
        for (int fd = 0; fd <= 2; ++fd) dup2(slave_, fd);
        for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
        // A test runner may ignore or block signals; the program gets the defaults.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s = 1; s < NSIG; ++s) std::signal(s, SIG_DFL);
        execv(args[0], args.data());
        std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
        _exit(127);
    }
}

PtyProgram::~PtyProgram() {
    if (!exited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    close(slave_);
}

termios PtyProgram::SettingsNow() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
}

void PtyProgram::Drain(std::chrono::milliseconds wait) {
    if (master_ < 0) {
        std::this_thread::sleep_for(wait);
        return;
    }
    pollfd fd{master_, POLLIN, 0};
    poll(&fd, 1, static_cast<int>(wait.count()));
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        output_.append(buffer, static_cast<std::size_t>(n));
    }
    if (!answerCursorQuestions_) return;
    // Only what came since the last look, and a question cut by the read
    // before it; the questions answered in the order they were asked.
    struct Question {
        std::string_view Asked, Answer;
    };
    const Question questions[] = {{"\x1b[6n", "\x1b[1;1R"},
                                  {"\x1b[c", "\x1b[?62;c"},
                                  {"\x1b[?u", keyboardProtocol_ ? "\x1b[?0u" : ""}};
    const std::size_t from = questionsScanned_ > 4 ? questionsScanned_ - 4 : 0;
    for (std::size_t at = output_.find("\x1b[", from); at != std::string::npos;
         at = output_.find("\x1b[", at + 2)) {
        for (const Question& q : questions) {
            const bool asked = std::string_view(output_).substr(at).starts_with(q.Asked);
            if (asked && at + q.Asked.size() > questionsScanned_ && !q.Answer.empty())
                Send(q.Answer);
        }
    }
    questionsScanned_ = output_.size();
}

void PtyProgram::Send(std::string_view bytes) const {
    [[maybe_unused]] const ssize_t sent = ::write(master_, bytes.data(), bytes.size());
}

bool PtyProgram::ReadUntil(std::string_view text, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (output_.find(text) == std::string::npos) {
        if (Clock::now() > deadline) return false;
        Drain(std::chrono::milliseconds(5));
    }
    return true;
}

void PtyProgram::CloseTerminal() {
    close(master_);
    master_ = -1;
}

std::optional<int> PtyProgram::WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
        if (Clock::now() > deadline) return std::nullopt;
        Drain(std::chrono::milliseconds(2));
    }
    exited_ = true;
    Drain(std::chrono::milliseconds(0));
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

long PtyProgram::CpuTicks() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos) return -1;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    long user = 0;
    long system = 0;
    // After the name: state, then 10 fields, then utime and stime.
    for (int i = 0; i < 11; ++i) fields >> field;
    fields >> user >> system;
    return user + system;
}

bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace e2e
