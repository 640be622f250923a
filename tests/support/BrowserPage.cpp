/*
 * Drives a browser through a child process, node running a bridge script, over two pipes. Each
 * public call of the page becomes one line of text sent by Command, which then waits for a counted
 * reply, so calls run strictly one after another. ReadLine cuts the incoming bytes into lines and
 * keeps the surplus in buffered_ for the next call. A failed or late reply surfaces as
 * std::runtime_error. The constructor starts the child and the destructor ends it.
 */
#include "BrowserPage.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace webtest {

namespace {

bool Executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// An SQX_CHROMIUM that is set but empty counts as unset.
std::string Chromium() {
    const char* chosen = std::getenv("SQX_CHROMIUM");
    return chosen != nullptr && *chosen != '\0' ? chosen : "/usr/bin/chromium";
}

// A pipe may take only part of the bytes, so this goes on with the rest until all are written; a
// write interrupted by a signal is tried again.
void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("the browser driver is gone");
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

// Names only the first thing missing: without emcc, Chromium is not looked at.
std::string MissingForBrowserTests() {
    if (!Executable(SQX_EMCC)) return "emscripten (emcc)";
    if (!Executable(Chromium())) return "chromium (" + Chromium() + ")";
    return "";
}

BrowserPage::BrowserPage(std::string site) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipes for the browser driver");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipes are close-on-exec, but the copies made by dup2 are not, so the child keeps just
    // its stdin and stdout.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string node = SQX_NODE;
    std::string script = SQX_WEB_BRIDGE;
    std::string modules = SQX_WEB_NODE_MODULES;
    char* argv[] = {node.data(), script.data(), site.data(), modules.data(), nullptr};
    // posix_spawn returns the error number itself, hence strerror(spawned) below and not errno. It
    // does not search PATH, so SQX_NODE must be a path.
    const int spawned = posix_spawn(&pid_, node.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toBridge_ = in[1];
    fromBridge_ = out[0];
    if (spawned != 0) {
        pid_ = -1;
        throw std::runtime_error(std::string("cannot start node: ") + std::strerror(spawned));
    }
}

BrowserPage::~BrowserPage() {
    if (toBridge_ >= 0) {
        const char quit[] = "quit\n";
        [[maybe_unused]] ssize_t n = ::write(toBridge_, quit, sizeof quit - 1);
        ::close(toBridge_);
    }
    if (pid_ > 0) {
        // It closes the browser and the server; past 10 s it is ended.
        int status = 0;
        // 200 waits of 50 ms make the 10 s. waitpid also reaps the child, so no zombie is left.
        for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(50ms);
            if (i == 199) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
            }
        }
    }
    // Closed last, so that the driver can still write while it shuts down.
    if (fromBridge_ >= 0) ::close(fromBridge_);
}

std::string BrowserPage::ReadLine(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (auto end = buffered_.find('\n'); end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) throw std::runtime_error("the browser driver did not answer in time");
        pollfd fd{fromBridge_, POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // On a timeout the loop returns to the deadline check, which throws.
        if (ready <= 0) continue;
        char bytes[65536];
        const ssize_t n = ::read(fromBridge_, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        // 0 is end of file: the parent closed its own copy of the write end, so the driver's exit
        // shows here.
        if (n <= 0) throw std::runtime_error("the browser driver ended");
        buffered_.append(bytes, static_cast<std::size_t>(n));
    }
}

// The reply's first line is "ok " and a count: after "ok 25", 25 more lines are read. One deadline
// covers them all. `line` must hold no newline, which would end the command early.
std::vector<std::string> BrowserPage::Command(std::string_view line, Millis timeout) {
    WriteAll(toBridge_, std::string(line) + "\n");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string head = ReadLine(deadline);
    if (head.rfind("ok ", 0) != 0) {
        throw std::runtime_error("the browser driver failed at \"" + std::string(line) +
                                 "\": " + head);
    }
    std::vector<std::string> reply(std::stoul(head.substr(3)));
    for (std::string& row : reply) row = ReadLine(deadline);
    return reply;
}

void BrowserPage::Open(std::string_view path) { Command("open " + std::string(path)); }

e2e::Screen BrowserPage::Capture() { return e2e::Screen(Command("screen"), 80); }

std::vector<TimedScreen> BrowserPage::Screens() {
    const std::vector<std::string> lines = Command("screens");
    std::vector<TimedScreen> screens;
    // Each screen takes 26 lines, its time and then 25 rows: 52 lines give screens at 0 and 26. An
    // incomplete group at the end is left out.
    for (std::size_t at = 0; at + 26 <= lines.size(); at += 26) {
        std::vector<std::string> rows(lines.begin() + static_cast<long>(at) + 1,
                                      lines.begin() + static_cast<long>(at) + 26);
        screens.push_back({std::stod(lines[at]), e2e::Screen(std::move(rows), 80)});
    }
    return screens;
}

std::string BrowserPage::Eval(std::string_view expression) {
    // at(0) throws std::out_of_range if the reply has no lines.
    return Command("eval " + std::string(expression)).at(0);
}

void BrowserPage::Type(std::string_view text) { Command("type " + std::string(text)); }

void BrowserPage::Press(std::string_view key) { Command("press " + std::string(key)); }

void BrowserPage::Click(std::string_view selector) { Command("click " + std::string(selector)); }

std::vector<std::string> BrowserPage::Problems() { return Command("problems"); }

void BrowserPage::Resize(int width, int height) {
    Command("size " + std::to_string(width) + " " + std::to_string(height));
}

void BrowserPage::Screenshot(const std::string& path) { Command("shot " + path); }

void BrowserPage::DownloadTo(const std::string& folder) { Command("downloads " + folder); }

void PageSurface::Pause(Millis time) { std::this_thread::sleep_for(time); }

}  // namespace webtest
