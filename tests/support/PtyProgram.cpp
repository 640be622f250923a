/*
 * Runs a program on a pseudo-terminal whose other end is played here, by an emulated screen that
 * answers as the chosen kind of terminal would. Reading goes through one path: Drain takes the
 * waiting bytes, adds them to the output kept for the test, has Take split them into text and
 * control sequences, and types back the answers collected. Output is read and questions are
 * answered only while a caller is in ReadUntil, ReadFor or WaitForExit, so a test has to keep
 * calling one of them for the program to get on. The process state and processor time come from
 * /proc instead and read nothing from the terminal.
 */
#include "PtyProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Files.h"

namespace e2e {

namespace {
using Clock = std::chrono::steady_clock;
}

// The settings are copied and the earlier screen contents fed before the start, so neither can be
// touched by what the program does. The emulator takes rows first, the terminal columns first.
PtyProgram::PtyProgram(const std::vector<std::string>& argv, const PtyOptions& options)
    : terminal_(options.width, options.height),
      kind_(options.kind),
      screen_(std::make_unique<sqx::EmulatedTerminal>(
          sqx::TerminalSize{options.height, options.width})),
      before_(terminal_.Settings()) {
    screen_->Feed(options.shown);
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
    // With the master closed there is nothing to read, but the time still passes, so the loops
    // that call this do not spin.
    if (terminal_.Master() < 0) {
        std::this_thread::sleep_for(wait);
        return;
    }
    pollfd fd{terminal_.Master(), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(wait.count()));
    const std::string bytes = terminal_.ReadAvailable();
    output_ += bytes;
    const std::string answers = Take(bytes);
    if (!answers.empty()) terminal_.Type(answers);
}

std::string PtyProgram::Take(std::string_view bytes) {
    // `fed` marks the first byte the screen has not had, `at` where the search goes on. With "ab"
    // ESC "[6ncd", "ab" is fed, Act gets "6" and 'n', both marks move to 6, and "cd" is fed after
    // the loop.
    unread_ += bytes;
    std::string answers;
    std::size_t fed = 0;
    std::size_t at = 0;
    while ((at = unread_.find('\x1b', at)) != std::string::npos) {
        if (at + 1 < unread_.size() && unread_[at + 1] != '[') {
            ++at;
            continue;
        }
        std::size_t end = at + 2;
        while (end < unread_.size() && unread_[end] >= 0x20 && unread_[end] <= 0x3f) ++end;
        if (end >= unread_.size()) break;  // not yet whole
        // The text before the sequence goes first, so that a cursor answer and the choice of
        // keyboard stack reflect everything written ahead of it.
        screen_->Feed(std::string_view(unread_).substr(fed, at - fed));
        const std::optional<std::string> instead =
            Act(std::string_view(unread_).substr(at + 2, end - at - 2), unread_[end], answers);
        screen_->Feed(instead ? *instead : unread_.substr(at, end + 1 - at));
        fed = at = end + 1;
    }
    // After a break `at` stands on the ESC of the unfinished sequence, which stays in unread_ for
    // the next read to complete.
    const std::size_t kept = at == std::string::npos ? unread_.size() : at;
    screen_->Feed(std::string_view(unread_).substr(fed, kept - fed));
    unread_.erase(0, kept);
    return answers;
}

std::optional<std::string> PtyProgram::Act(std::string_view params, char final,
                                           std::string& answers) {
    if (kind_ == TerminalKind::Silent) return std::nullopt;
    if (final == 'n' && params == "6") {
        // The screen counts from 0 and the answer from 1: the top left corner is 1;1.
        answers += "\x1b[" + std::to_string(screen_->CursorRow() + 1) + ";" +
                   std::to_string(screen_->CursorColumn() + 1) + "R";
    }
    if (final == 'c' && (params.empty() || params == "0")) answers += "\x1b[?62;c";
    if (kind_ == TerminalKind::NoAlternateScreen && (final == 'h' || final == 'l') &&
        params == "?1049") {
        // An empty string, unlike nullopt, withholds the sequence, so the screen stays on its
        // normal buffer.
        return std::string();
    }
    if (final != 'u') return std::nullopt;
    const char leader = params.empty() ? '\0' : params.front();
    const bool protocol = leader == '>' || leader == '<' || leader == '=';
    // The literal is in two pieces because "\x1b8" would be read as one longer hex escape.
    if (kind_ == TerminalKind::St)
        return std::string(protocol ? ""
                                    : "\x1b"
                                      "8");
    if (kind_ == TerminalKind::Xterm) {
        if (protocol || leader == '?') return std::string();
        return std::nullopt;
    }
    // atoi stops at the semicolon, so "=5;1" gives 5; a leader alone gives 0.
    const int number = params.size() > 1 ? std::atoi(std::string(params.substr(1)).c_str()) : 0;
    if (!KeyboardFlags(leader, number, answers)) return std::nullopt;
    return "";
}

bool PtyProgram::KeyboardFlags(char leader, int number, std::string& answers) {
    std::vector<int>& stack = flags_[screen_->Seen().Alternate ? 1 : 0];
    if (leader == '?') {
        answers += "\x1b[?" + std::to_string(stack.empty() ? 0 : stack.back()) + "u";
    } else if (leader == '>') {
        stack.push_back(number);
    } else if (leader == '<') {
        // A pop without a number counts as one. Popping 3 from a stack of one entry empties it and
        // adds 2 to emptyPops.
        for (int n = std::max(number, 1); n > 0; --n) {
            if (stack.empty()) {
                ++keyboard_.emptyPops;
            } else {
                stack.pop_back();
            }
        }
    } else if (leader == '=') {
        if (stack.empty()) {
            ++keyboard_.emptySets;
        } else {
            stack.back() = number;
        }
    } else {
        return false;
    }
    for (int screen = 0; screen < 2; ++screen) {
        keyboard_.depth[screen] = static_cast<int>(flags_[screen].size());
        keyboard_.deepest = std::max(keyboard_.deepest, keyboard_.depth[screen]);
    }
    return true;
}

bool PtyProgram::ReadUntil(std::string_view text, std::chrono::milliseconds timeout,
                           std::size_t from) {
    const auto deadline = Clock::now() + timeout;
    // The whole output from `from` is searched each time, so text cut between two reads is found,
    // and text already there succeeds even with no time left.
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
        // Reading goes on during the wait, since a program blocked on a full terminal would never
        // end.
        Drain(std::chrono::milliseconds(2));
    }
    exited_ = true;
    // Picks up what was written between the last read and the end.
    Drain(std::chrono::milliseconds(0));
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

long PtyProgram::CpuTicks() const {
    const std::string stat = support::ReadFile("/proc/" + std::to_string(pid_) + "/stat");
    // The name in parentheses may itself hold spaces or ')', so the fields are counted from the
    // last one.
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

bool PtyProgram::NonBlocking() const {
    const int flags = fcntl(terminal_.Slave(), F_GETFL);
    // A failed fcntl gives -1, which has every bit set, so the sign is tested first.
    return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

char PtyProgram::State() const {
    const std::string stat = support::ReadFile("/proc/" + std::to_string(pid_) + "/stat");
    const std::size_t end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
}

bool PtyProgram::WaitForState(char state, std::chrono::milliseconds timeout) const {
    for (const auto end = Clock::now() + timeout; State() != state;) {
        if (Clock::now() > end) return false;
        // Only sleeps: output written meanwhile stays unread in the terminal.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool SameSettings(const termios& a, const termios& b) {
    // Compared field by field, as a memcmp of the whole struct could also take in padding.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace e2e
