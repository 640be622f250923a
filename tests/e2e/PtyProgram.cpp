/*
 * Starts a program on a pseudo-terminal and collects what it writes in one growing string. Reading
 * happens only inside the waiting calls, which all go through Drain: it polls the master end,
 * appends what is there and, if asked to, answers the program's terminal questions. The child is
 * reaped once, either by a successful wait for its exit or by the destructor.
 */
#include "PtyProgram.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Files.h"

namespace e2e {

namespace {
using Clock = std::chrono::steady_clock;
}

PtyProgram::PtyProgram(const std::vector<std::string>& argv, const PtyOptions& options)
    : terminal_(options.width, options.height),
      answerCursorQuestions_(options.answerCursorQuestions),
      before_(terminal_.Settings()) {
    terminal_.SpeakKeyboardProtocol(options.keyboardProtocol);
    support::TerminalProgram program;
    program.argv = argv;
    program.env = options.env;
    program.controlling = options.controlling;
    pid_ = support::StartOn(terminal_, program).pid;
}

void PtyProgram::Resize(int width, int height) const { terminal_.Resize(width, height); }

void PtyProgram::Type(std::string_view bytes) const {
    if (!terminal_.Type(bytes)) throw std::runtime_error("cannot type");
}

PtyProgram::~PtyProgram() {
    // Once WaitForExit has reaped the child its pid may belong to another process, so it must not
    // be signalled again.
    if (!exited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void PtyProgram::Drain(std::chrono::milliseconds wait) {
    // The sleep keeps the callers' loops from spinning when there is no descriptor to poll.
    if (terminal_.Master() < 0) {
        std::this_thread::sleep_for(wait);
        return;
    }
    pollfd fd{terminal_.Master(), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(wait.count()));
    output_ += terminal_.ReadAvailable();
    if (answerCursorQuestions_) terminal_.AnswerQuestions(output_);
}

bool PtyProgram::ReadUntil(std::string_view text, std::chrono::milliseconds timeout,
                           std::size_t from) {
    const auto deadline = Clock::now() + timeout;
    // Searching all the output, not just the latest read, finds a text that arrives in two pieces.
    while (output_.find(text, from) == std::string::npos) {
        if (Clock::now() > deadline) return false;
        Drain(std::chrono::milliseconds(5));
    }
    return true;
}

void PtyProgram::CloseTerminal() { terminal_.CloseMaster(); }

std::optional<int> PtyProgram::WaitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
        if (Clock::now() > deadline) return std::nullopt;
        // Reading goes on during the wait, since a program blocked on a full terminal buffer would
        // never exit.
        Drain(std::chrono::milliseconds(2));
    }
    exited_ = true;
    Drain(std::chrono::milliseconds(0));
    // A program ended by SIGTERM (15) gives 143, as in a shell.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

long PtyProgram::CpuTicks() const {
    const std::string stat = support::ReadFile("/proc/" + std::to_string(pid_) + "/stat");
    // The name in parentheses may itself hold spaces or a ")", so fields are counted from the last
    // one.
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
