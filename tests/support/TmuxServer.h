// The private tmux server (tmux -L NAME) under an end-to-end terminal: one
// session, "e2e", whose one window runs a command inside three small wrapper
// shells, and the folder of notes those wrappers write (the terminal's stty
// modes before and after the command, its pid, its exit status). The server
// is killed, and a command that outlives it with it, when this ends.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Files.h"

namespace e2e {

struct TerminalOptions {
    int width = 80;
    int height = 25;
    std::string term = "xterm-256color";
    // Variables set for the command, on top of the test's own environment.
    std::vector<std::pair<std::string, std::string>> env;
    // The path of the e2e-foreground helper, or empty. When set, the command
    // runs as a shell with job control runs a foreground job (in a process
    // group of its own, holding the terminal's foreground), so SIGTSTP stops
    // it; the wrappers alone leave it in an orphaned group, where it cannot.
    std::string foregroundJobHelper;
};

class TmuxServer {
public:
    // The session every command of the terminal names.
    static constexpr std::string_view Session = "e2e";
    // What the wrapper prints once the command has ended, as a shell would
    // (followed by a blank).
    static constexpr std::string_view Prompt = "e2e$";

    // Starts a server whose window runs `command` (a shell command line).
    TmuxServer(const std::string& command, const TerminalOptions& options);
    ~TmuxServer();
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    const std::string& Name() const { return name_; }
    // Runs tmux on this server with `args`; its output. Throws when
    // `mustSucceed` and tmux failed.
    std::string Tmux(const std::vector<std::string>& args, bool mustSucceed = true) const;

    // A note of the wrappers' ("pid", "status", "stty-before", "stty-after"),
    // its trailing blanks and line ends removed; "" while it is not written.
    std::string Note(const std::string& name) const;
    bool HasNote(const std::string& name) const;

private:
    void WriteScripts(const std::string& command, const TerminalOptions& options) const;
    void Start(const TerminalOptions& options);
    // Kills the server (and a command that outlives it), removes the files.
    void ShutDown();
    void EndOutlivingProgram(pid_t pid) const;

    std::string name_;
    std::unique_ptr<support::TempFolder> folder_;
    std::string dir_;
    std::string socketPath_;
};

}  // namespace e2e
