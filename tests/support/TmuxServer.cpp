#include "TmuxServer.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "Process.h"

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> serverCounter{0};

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

// Three shells around the command. run.sh, the pane's first process, stands
// for the user's shell: it notes the stty modes before and after and prints a
// prompt when the command is done. It is the terminal's session leader, so
// closing the window hangs it up, and its end sends SIGHUP on to the
// command, as happens when a real terminal closes. status.sh outlives that
// to record the command's status. program.sh notes its own pid and exec's
// into the command.
std::string RunScript(const std::string& dir) {
    return "trap true INT TERM\n"
           "cd " +
           ShellQuote(dir) +
           "\n"
           "stty -g > stty-before\n"
           "sh status.sh\n"
           "stty -g > stty-after.tmp 2>/dev/null || exit 0\n"
           "mv stty-after.tmp stty-after\n"
           "printf '%s ' " +
           ShellQuote(TmuxServer::Prompt) +
           "\n"
           "exec sleep 3600\n";
}

std::string StatusScript() {
    // The shell's own notes ("Terminated") would spoil the screen under test,
    // so its standard error goes nowhere; program.sh takes the real one back.
    return "trap true HUP INT TERM\n"
           "exec 3>&2 2>/dev/null\n"
           "sh program.sh\n"
           "echo $? > status.tmp\n"
           // A hangup may still be on its way: mv is not to die of it.
           "trap '' HUP\n"
           "mv status.tmp status\n";
}

std::string ProgramScript(const std::string& command, const TerminalOptions& options) {
    // Through the foreground-job helper the command runs in a child of it,
    // whose pid the helper notes itself.
    bool asJob = !options.foregroundJobHelper.empty();
    std::string script =
        asJob ? "exec 2>&3 3>&-\n" : "exec 2>&3 3>&-\necho $$ > pid.tmp\nmv pid.tmp pid\n";
    for (const auto& [name, value] : options.env) {
        script += "export " + name + "=" + ShellQuote(value) + "\n";
    }
    if (asJob) {
        return script + "exec " + ShellQuote(options.foregroundJobHelper) + " pid sh -c " +
               ShellQuote("exec " + command) + "\n";
    }
    return script + "exec " + command + "\n";
}

}  // namespace

TmuxServer::TmuxServer(const std::string& command, const TerminalOptions& options) {
    name_ = "sqx-e2e-" + std::to_string(getpid()) + "-" + std::to_string(serverCounter++);
    folder_ = std::make_unique<support::TempFolder>("sqx-e2e");
    dir_ = folder_->Path().string();
    WriteScripts(command, options);
    try {
        Start(options);
    } catch (...) {
        ShutDown();
        throw;
    }
}

TmuxServer::~TmuxServer() {
    try {
        ShutDown();
    } catch (...) {
        // Nothing more can be done for a server that cannot be reached.
    }
}

void TmuxServer::WriteScripts(const std::string& command, const TerminalOptions& options) const {
    WriteFile(dir_ + "/tmux.conf",
              "set -g status off\nset -g default-terminal " + ShellQuote(options.term) + "\n");
    WriteFile(dir_ + "/run.sh", RunScript(dir_));
    WriteFile(dir_ + "/status.sh", StatusScript());
    WriteFile(dir_ + "/program.sh", ProgramScript(command, options));
}

void TmuxServer::Start(const TerminalOptions& options) {
    const std::string session(Session);
    // The window size is set before the command starts; "window-size
    // manual" keeps it so (in the configuration file it crashes tmux 3.3a).
    Tmux({"-f", dir_ + "/tmux.conf", "new-session", "-d", "-s", session, "-x",
          std::to_string(options.width), "-y", std::to_string(options.height),
          "sh " + ShellQuote(dir_ + "/run.sh"), ";", "set", "-g", "window-size", "manual"});
    socketPath_ = Tmux({"display-message", "-p", "-t", session, "#{socket_path}"});
    while (!socketPath_.empty() && socketPath_.back() == '\n') {
        socketPath_.pop_back();
    }
}

void TmuxServer::ShutDown() {
    pid_t pid = HasNote("status") || Note("pid").empty() ? -1 : std::stoi(Note("pid"));
    Tmux({"kill-server"}, false);
    std::error_code ignored;
    if (!socketPath_.empty()) {
        std::filesystem::remove(socketPath_, ignored);
    }
    if (pid > 0) {
        EndOutlivingProgram(pid);
    }
    std::filesystem::remove_all(dir_, ignored);
}

// Killing the server hangs up the command; one that does not end on that is
// not left running.
void TmuxServer::EndOutlivingProgram(pid_t pid) const {
    using namespace std::chrono_literals;
    auto deadline = Clock::now() + 3s;
    while (!HasNote("status") && Clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    if (!HasNote("status")) {
        kill(pid, SIGKILL);
        std::this_thread::sleep_for(100ms);
    }
}

std::string TmuxServer::Tmux(const std::vector<std::string>& args, bool mustSucceed) const {
    ProcessSetup setup;
    setup.argv = {"tmux", "-L", name_};
    setup.argv.insert(setup.argv.end(), args.begin(), args.end());
    setup.env = {{"LC_ALL", "C.UTF-8"}};
    setup.unsetEnv = {"TMUX", "TMUX_PANE"};
    setup.timeout = 10s;
    ProcessResult result = RunProcess(setup);
    if (mustSucceed && (result.status != 0 || result.timedOut)) {
        std::string line;
        for (const auto& arg : setup.argv) {
            line += " " + arg;
        }
        throw std::runtime_error("tmux failed (status " + std::to_string(result.status) +
                                 "):" + line + "\n" + result.err);
    }
    return result.out;
}

std::string TmuxServer::Note(const std::string& name) const {
    std::string text = support::ReadFile(dir_ + "/" + name);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

bool TmuxServer::HasNote(const std::string& name) const {
    std::error_code ignored;
    return std::filesystem::exists(dir_ + "/" + name, ignored);
}

}  // namespace e2e
