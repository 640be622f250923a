// A program run to its end with its output collected, as the end-to-end
// harness runs tmux, stty and the tools the tests ask things of.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

// A program run to its end, its standard streams wired as given.
struct ProcessSetup {
    std::vector<std::string> argv;
    int stdinFd = -1;         // -1: /dev/null
    int stdoutFd = -1;        // -1: captured into ProcessResult::out
    bool newSession = false;  // setsid(), so it has no controlling terminal
    std::vector<std::pair<std::string, std::string>> env;  // set on top
    std::vector<std::string> unsetEnv;
    Millis timeout = 10s;  // then it is killed
};

struct ProcessResult {
    int status = -1;  // exit status, or 128 + the signal that ended it
    bool timedOut = false;
    std::string out;
    std::string err;
};

ProcessResult RunProcess(const ProcessSetup& setup);

// Quotes text for a POSIX shell.
std::string ShellQuote(std::string_view text);

}  // namespace e2e
