// A private sshd serving sqx the way scripts/host-ssh sets a host up: an
// account of its own made for the test, the kit's drop-in and session
// wrapper, and Debian's default sshd_config around them; on 127.0.0.1 only,
// on a free port, with host keys of its own. For a cluster, several sshd
// serve the one account, each in a network namespace the test made. Each is
// stopped by its pid, and every process it started and the account go with it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "Files.h"
#include "TmuxTerminal.h"

namespace sshtest {

using e2e::Millis;
using namespace std::chrono_literals;

struct Listener {
    std::string netns = "";  // the network namespace sshd runs in; "": this one
    std::string address = "127.0.0.1";
    int port = 0;  // 0: a free one on 127.0.0.1
    pid_t pid = -1;
};

struct ServerOptions {
    // sshd settings on its command line, "Name value", over the drop-in's.
    std::vector<std::string> settings;
    // scripts/host-ssh's options beyond the places, such as "--balancer".
    std::vector<std::string> hostSsh = {};
    // The sshd processes that serve the one account, each on its address.
    std::vector<Listener> listeners = {Listener{}};
    // Tells apart the servers of one test process: part of the account's name.
    std::string name = "";
    // A host key to use (a path of a private key), instead of a new one.
    std::string hostKey = "";
};

class SshServer {
public:
    explicit SshServer(const ServerOptions& options = {});
    ~SshServer();
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    int Port() const { return listeners_[0].port; }
    const std::string& Account() const { return account_; }
    const std::string& Dir() const { return dir_; }
    // An sshd's log so far.
    std::string Log(std::size_t listener = 0) const;
    // Kills an sshd and every process it started, as a host that crashes.
    void Crash(std::size_t listener);
    // The games an sshd's sessions run now.
    int Games(std::size_t listener) const;
    // The session holders (tmux servers) of the games an sshd's sessions
    // are attached to now.
    std::vector<pid_t> HoldersOf(std::size_t listener) const;

    // The watchers' account (host-ssh --watch --watch-account).
    std::string WatchAccount() const { return account_ + "-watch"; }

    // The ssh command line of a client, options before the destination,
    // `command` (already quoted for the shell) after it; as `user`, or the
    // players' account.
    std::string Client(const std::string& options, const std::string& command = "",
                       const std::string& user = "") const;
    // An executable script for a terminal to run: TERM set to `term` (kept
    // as it is when empty), the shell lines `before`, then Client(options,
    // command) exec'd through `launcher` (a program that runs its arguments).
    std::string ClientScript(const std::string& options, const std::string& term = "",
                             const std::string& command = "", const std::string& before = "",
                             const std::string& launcher = "", const std::string& user = "");

    // The processes running as the players' account now.
    std::vector<pid_t> AccountProcesses() const;
    // The account's game, once it runs; -1 if none did in `timeout`.
    pid_t GamePid(Millis timeout = 10s) const;
    // Waits until no process of the account is left; false on timeout.
    bool AccountEmptyWithin(Millis timeout) const;
    // scripts/host-ssh's command line for the account, options after the places.
    std::vector<std::string> HostSsh(const std::vector<std::string>& options) const;

private:
    void Install(const ServerOptions& options);
    void Start(const ServerOptions& options);
    void StartListener(std::size_t i, const std::vector<std::string>& settings);
    std::string File(std::size_t listener, const std::string& kind) const;
    void Stop();

    // In /tmp, which the account can reach.
    std::optional<support::TempFolder> folder_;
    std::string dir_;
    std::string account_;
    uid_t uid_ = 0;
    std::vector<Listener> listeners_;
    int scripts_ = 0;
};

// A port on 127.0.0.1 that nothing listens on just now.
int FreePort();
// A non-blocking connection from `source` to `address`:`port` (IPv4), the
// connect under way; -1 if it could not be started.
int ConnectFrom(const std::string& source, const std::string& address, int port);
// "pid (comm) state child of ppid" of each process, for failure messages.
std::string Describe(const std::vector<pid_t>& pids);
// A process's environment, "NAME=value" each.
std::vector<std::string> Environment(pid_t pid);
// The pids of `root`'s descendants.
std::vector<pid_t> Descendants(pid_t root);
// The text of a file, "" if it cannot be read.
std::string ReadText(const std::string& path);
// Runs a program to its end (killed after `timeout`).
e2e::ProcessResult Run(std::vector<std::string> argv, Millis timeout = 30s);
// The game this build made.
std::string BuiltGame();

}  // namespace sshtest
