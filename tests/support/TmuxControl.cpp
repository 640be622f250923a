#include "TmuxControl.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string_view>
#include <thread>

namespace e2e {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

namespace {

// The test's environment for the client, with no tmux of its own and the
// locale tmux is to speak.
std::vector<std::string> ClientEnvironment() {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view name(*entry);
        if (!name.starts_with("TMUX=") && !name.starts_with("TMUX_PANE=") &&
            !name.starts_with("LC_ALL=")) {
            env.emplace_back(name);
        }
    }
    env.emplace_back("LC_ALL=C.UTF-8");
    return env;
}

// Each argument single-quoted, as tmux's command parser reads it; nothing
// when one holds a quote or a line end.
std::optional<std::string> CommandLine(const std::vector<std::string>& args) {
    std::string line = args.front();
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].find_first_of("'\r\n") != std::string::npos) {
            return std::nullopt;
        }
        line += " '" + args[i] + "'";
    }
    return line;
}

}  // namespace

TmuxControl::TmuxControl(const std::string& server, const std::string& session) {
    Spawn(server, session);
    if (fd_ < 0) {
        return;
    }
    // A command that arrives before the client has attached fails ("no
    // current client"), so the attach's own block is waited for first.
    // (Setting no-output with refresh-client instead at times held up
    // every later reply of the client for good.)
    std::lock_guard lock(mutex_);
    if (!Attached(Clock::now() + 5s)) {
        Stop();
    }
}

TmuxControl::~TmuxControl() {
    std::lock_guard lock(mutex_);
    Stop();
}

std::optional<std::string> TmuxControl::Run(const std::vector<std::string>& args) {
    std::optional<std::string> line = CommandLine(args);
    if (!line) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    return RunLocked(*line, Clock::now() + 10s);
}

// Starts the client on one end of a socket pair, keeping the other.
void TmuxControl::Spawn(const std::string& server, const std::string& session) {
    // All the child needs is made before the fork: between fork and exec
    // the child of a threaded process must not allocate.
    std::vector<std::string> env = ClientEnvironment();
    // Attached with no-output: the pane's output is not sent to this client.
    std::vector<std::string> args{"tmux", "-L",        server, "-C",   "attach-session",
                                  "-f",   "no-output", "-t",   session};
    std::vector<char*> envp(env.size() + 1, nullptr);
    std::vector<char*> argv(args.size() + 1, nullptr);
    std::transform(env.begin(), env.end(), envp.begin(), [](auto& e) { return e.data(); });
    std::transform(args.begin(), args.end(), argv.begin(), [](auto& a) { return a.data(); });

    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        dup2(pair[1], 0);
        dup2(pair[1], 1);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null, 2);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(pair[1]);
    if (pid_ < 0) {
        close(pair[0]);
        return;
    }
    fd_ = pair[0];
}

// The attach-session block (flags 0: not a command of this client's) ended
// well.
bool TmuxControl::Attached(Clock::time_point deadline) {
    std::string line;
    while (ReadLine(line, deadline)) {
        if (line.starts_with("%end ") && line.ends_with(" 0")) return true;
        if (line.starts_with("%error ") || line.starts_with("%exit")) return false;
    }
    return false;
}

std::optional<std::string> TmuxControl::RunLocked(const std::string& command,
                                                  Clock::time_point deadline) {
    if (fd_ < 0) {
        return std::nullopt;
    }
    if (!SendAll(command + "\n")) {
        Stop();
        return std::nullopt;
    }
    return ReadReply(deadline);
}

// The reply is the next block of the client's own commands (%begin TIME
// NUMBER 1 ... %end or %error with the same fields); notifications come
// between.
std::optional<std::string> TmuxControl::ReadReply(Clock::time_point deadline) {
    std::string line;
    std::string tag;
    std::string body;
    for (;;) {
        if (!ReadLine(line, deadline)) {
            Stop();
            return std::nullopt;
        }
        if (tag.empty()) {
            if (line.starts_with("%begin ") && line.ends_with(" 1")) {
                tag = line.substr(7);
            } else if (line.starts_with("%exit")) {
                Stop();
                return std::nullopt;
            }
            continue;
        }
        if (line == "%end " + tag) {
            return body;
        }
        if (line == "%error " + tag) {
            return std::nullopt;
        }
        body += line;
        body += '\n';
    }
}

bool TmuxControl::SendAll(const std::string& text) const {
    std::size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool TmuxControl::ReadLine(std::string& line, Clock::time_point deadline) {
    for (;;) {
        if (auto end = buffer_.find('\n'); end != std::string::npos) {
            line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return true;
        }
        auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd in{fd_, POLLIN, 0};
        if (poll(&in, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
            return false;
        }
        char chunk[4096];
        ssize_t n = recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            return false;
        }
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
}

// Closing the client's input detaches it; one that does not then end within
// a second is killed.
void TmuxControl::Stop() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (pid_ <= 0) {
        return;
    }
    auto deadline = Clock::now() + 1s;
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    pid_ = -1;
}

}  // namespace e2e
