// A tmux client in control mode (tmux -C), attached for a terminal's life.
// The tests poll the screen every few milliseconds; a command over this
// client costs a small part of what starting a tmux client for it does (a
// fork of the test process and an exec), which on a busy machine took a
// quarter of a processor per waiting test. Control clients take no part in
// the window's size.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

class TmuxControl {
public:
    // Attaches to the session `session` of the server `server` (tmux -L).
    TmuxControl(const std::string& server, const std::string& session);
    ~TmuxControl();
    TmuxControl(const TmuxControl&) = delete;
    TmuxControl& operator=(const TmuxControl&) = delete;

    // The output of one command, its arguments given apart; nothing if an
    // argument cannot be quoted for the client (it holds a quote or a line
    // end), the command failed or the client is gone (the session ended, the
    // server was killed).
    std::optional<std::string> Run(const std::vector<std::string>& args);

private:
    using Clock = std::chrono::steady_clock;

    void Spawn(const std::string& server, const std::string& session);
    bool Attached(Clock::time_point deadline);
    std::optional<std::string> RunLocked(const std::string& command, Clock::time_point deadline);
    std::optional<std::string> ReadReply(Clock::time_point deadline);
    bool SendAll(const std::string& text) const;
    bool ReadLine(std::string& line, Clock::time_point deadline);
    void Stop();

    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buffer_;
    std::mutex mutex_;
};

}  // namespace e2e
