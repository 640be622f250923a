/*
 * Sets up a throwaway account and one sshd per listener, then watches the games played over them
 * through /proc. The constructor makes the folder, Install() puts the game, host key,
 * configuration and account in it, and Start() forks the sshd processes; Stop() takes it down
 * again, from the destructor or after a set-up that failed halfway. The process queries keep no
 * cache: they read /proc afresh, so an answer is a snapshot that may be old a moment later.
 * AccountProcesses() also reaps ended orphans, so code that waits for the account to empty has to
 * keep calling it.
 */
#include "SshServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace sshtest {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The stream is a temporary, closed at the end of its statement, so the text is on file before the
// mode changes. chmod sets the mode exactly, where a mode given at creation would be cut down by
// the umask.
void WriteText(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    chmod(path.c_str(), mode);
}

// Making accounts and running sshd needs root: as anyone else every test
// is skipped, saying why.
class NeedsRoot : public testing::Environment {
public:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "the ssh tests make accounts and run sshd: run as root";
    }
};
// Registered during static initialisation, ahead of RUN_ALL_TESTS(); googletest owns the object
// and deletes it.
const auto* const needsRoot = testing::AddGlobalTestEnvironment(new NeedsRoot);

}  // namespace

// Binds to port 0, which makes the kernel choose a port, and reads the choice back with
// getsockname. The port is not reserved once the socket closes, so another process may take it
// before the caller does.
int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) close(fd);
    if (port == 0) throw std::runtime_error("no free port on 127.0.0.1");
    return port;
}

// The socket is non-blocking, so the descriptor may come back with its connection still being
// made; EINPROGRESS therefore counts as success. The source port stays 0 for the kernel to pick.
// The caller owns the descriptor and closes it; -1 means nothing was left open.
int ConnectFrom(const std::string& source, const std::string& address, int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 ||
        inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
        close(fd);
        return -1;
    }
    return fd;
}

e2e::ProcessResult Run(std::vector<std::string> argv, Millis timeout) {
    e2e::ProcessSetup setup;
    setup.argv = std::move(argv);
    setup.timeout = timeout;
    return e2e::RunProcess(setup);
}

namespace {

std::string HostSshScript() { return std::string(SQX_SOURCE_DIR) + "/scripts/host-ssh"; }

// Debian's own sshd_config less its comments, then this server's own lines:
// the host key and no account but the test's. Each sshd gets its address
// and pid file on its command line.
std::string SshdConfig(const std::string& dir, const std::string& account) {
    // The Include stands first because sshd keeps the first value it meets for most keywords, so
    // the drop-in's settings win over the lines below it.
    return "Include " + dir + "/sshd_config.d/*.conf\n" +
           "KbdInteractiveAuthentication no\n"
           "UsePAM yes\n"
           "X11Forwarding yes\n"
           "PrintMotd no\n"
           "AcceptEnv LANG LC_*\n"
           "Subsystem sftp /usr/lib/openssh/sftp-server\n"
           "\n"
           "HostKey " +
           dir + "/host_ed25519_key\n" + "AllowUsers " + account + " " + account + "-watch\n";
}

// Signal 0 delivers nothing and only asks whether the pid exists. A child that has ended but was
// not yet waited for still counts as alive.
bool Alive(pid_t pid) { return kill(pid, 0) == 0; }

}  // namespace

// Reads to the end of the stream instead of asking for a size, since files in /proc report a size
// of 0. A file that cannot be opened gives an empty string, which is how the callers below notice
// a process that has just ended.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string BuiltGame() { return SQX_PATH; }

// Gives text such as "123 (sqx) S child of 45", joined by commas, for failure messages. A pid that
// has ended by now is left out, so the text can be empty for a list that is not.
std::string Describe(const std::vector<pid_t>& pids) {
    std::string text;
    for (pid_t pid : pids) {
        std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state, parent;
        rest >> state >> parent;
        if (!text.empty()) text += ", ";
        text += stat.substr(0, close + 1);
        text += " " + state;
        text += " child of " + parent;
    }
    return text;
}

// Each variable in environ ends with a NUL, so "A=1\0B=2\0" gives two entries; anything after the
// last NUL is dropped.
std::vector<std::string> Environment(pid_t pid) {
    std::vector<std::string> variables;
    std::string text = ReadText("/proc/" + std::to_string(pid) + "/environ");
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
        variables.push_back(text.substr(start, end - start));
    }
    return variables;
}

namespace {

// Every process's parent, read from /proc.
std::map<pid_t, pid_t> Parents() {
    std::map<pid_t, pid_t> parents;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = ReadText(entry.path().string() + "/stat");
        // "pid (comm) state ppid ...": comm may hold blanks and brackets.
        std::size_t close = stat.rfind(')');
        // The process ended between the listing and the read, so its stat came back empty.
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        // For "42 (a) b) S 7 ..." the last bracket ends the name, the rest reads as state S and
        // parent 7, and the entry is 42 to 7.
        if (rest >> state >> parent) parents[std::stoi(name)] = parent;
    }
    return parents;
}

// The line holds the real, effective, saved and filesystem uids in that order; stoul skips the tab
// and stops after the first, so this is the real uid. A process that is gone gives -1 cast to
// uid_t, which matches no account.
uid_t ProcessUid(pid_t pid) {
    std::istringstream status(ReadText("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Uid:", 0) == 0) return static_cast<uid_t>(std::stoul(line.substr(4)));
    }
    return static_cast<uid_t>(-1);
}

}  // namespace

// Walks the tree breadth first over a single snapshot, with the list serving as its own queue.
// With 11 a child of 10 and 12 a child of 11, root 10 grows the list to 10, 11, 12, and 11, 12 is
// returned. The loop goes by index because push_back may move the elements.
std::vector<pid_t> Descendants(pid_t root) {
    std::map<pid_t, pid_t> parents = Parents();
    std::vector<pid_t> found{root};
    for (std::size_t i = 0; i < found.size(); ++i) {
        for (const auto& [pid, parent] : parents) {
            if (parent == found[i]) found.push_back(pid);
        }
    }
    found.erase(found.begin());
    return found;
}

SshServer::SshServer(const ServerOptions& options) {
    if (geteuid() != 0) {
        throw std::runtime_error("the ssh tests make an account and run sshd: run them as root");
    }
    // A session's processes outlive sshd's process that started them, and
    // init reaps them; on some machines it does so late. Orphans of this
    // test's sshd come to the test process instead, which reaps them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // The pid keeps test processes running side by side from sharing an account; options.name
    // tells apart several servers within one process.
    account_ = "sqxssh-" + std::to_string(getpid());
    if (!options.name.empty()) account_ += "-" + options.name;
    listeners_ = options.listeners;
    folder_.emplace(account_, "/tmp");
    dir_ = folder_->Path().string();
    try {
        Install(options);
        Start(options);
    } catch (...) {
        // A destructor does not run for an object whose constructor threw, so whatever was already
        // made has to be undone here.
        Stop();
        throw;
    }
}

SshServer::~SshServer() { Stop(); }

// The account's folders must be reachable by it: the folder is 0755 and
// holds its own copy of the game, wherever the build is.
void SshServer::Install(const ServerOptions& options) {
    chmod(dir_.c_str(), 0755);
    fs::copy_file(BuiltGame(), dir_ + "/sqx");
    chmod((dir_ + "/sqx").c_str(), 0755);
    fs::create_directory(dir_ + "/sshd_config.d");
    const std::string key = dir_ + "/host_ed25519_key";
    if (options.hostKey.empty()) {
        // The empty passphrase lets sshd load the key with nobody there to type one.
        auto made = Run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key});
        if (made.status != 0) throw std::runtime_error("ssh-keygen failed: " + made.err);
    } else {
        fs::copy_file(options.hostKey, key);
        fs::copy_file(options.hostKey + ".pub", key + ".pub");
        // sshd refuses a private host key that others can read, whatever mode the source file had.
        chmod(key.c_str(), 0600);
    }
    // Written before host-ssh runs, because HostSsh() hands it the path of this file.
    WriteText(dir_ + "/sshd_config", SshdConfig(dir_, account_));
    std::vector<std::string> command = HostSsh({"--game", dir_ + "/sqx"});
    command.insert(command.end(), options.hostSsh.begin(), options.hostSsh.end());
    auto installed = Run(command);
    if (installed.status != 0) {
        throw std::runtime_error("scripts/host-ssh failed: " + installed.out + installed.err);
    }
    const passwd* entry = getpwnam(account_.c_str());
    if (entry == nullptr) throw std::runtime_error("scripts/host-ssh made no account");
    uid_ = entry->pw_uid;
}

// The first listener has no number: 0 with "log" is sshd.log, 2 with "pid" is sshd-2.pid.
std::string SshServer::File(std::size_t listener, const std::string& kind) const {
    return dir_ + "/sshd" + (listener == 0 ? "" : "-" + std::to_string(listener)) + "." + kind;
}

void SshServer::Start(const ServerOptions& options) {
    for (std::size_t i = 0; i < listeners_.size(); ++i) StartListener(i, options.settings);
}

// Returns once the log shows sshd listening and throws otherwise. -D keeps sshd in the foreground,
// so the forked pid stays the one to signal and wait for. The full path is needed because execv
// does not search PATH and sshd insists on an absolute path to run itself again.
void SshServer::StartListener(std::size_t i, const std::vector<std::string>& settings) {
    Listener& listener = listeners_[i];
    std::vector<std::string> argv = {"/usr/sbin/sshd",
                                     "-D",
                                     "-f",
                                     dir_ + "/sshd_config",
                                     "-E",
                                     File(i, "log"),
                                     "-o",
                                     "ListenAddress " + listener.address,
                                     "-o",
                                     "PidFile " + File(i, "pid")};
    if (!listener.netns.empty()) {
        argv.insert(argv.begin(), {"/usr/sbin/ip", "netns", "exec", listener.netns});
    }
    // Options on the command line are taken before the configuration file, so a test's settings
    // override those of the drop-in.
    for (const std::string& setting : settings) argv.insert(argv.end(), {"-o", setting});
    // Port 0 asks for any free port. The wish is kept apart because listener.port is overwritten
    // on each attempt with the port really used, which the clients need.
    const int wanted = listener.port;
    // A port taken between FreePort() and sshd's bind is tried again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        listener.port = wanted != 0 ? wanted : FreePort();
        std::vector<std::string> args = argv;
        args.insert(args.end(), {"-p", std::to_string(listener.port)});
        // The pointers refer into args, which must stay unchanged until execv. Building the array
        // before the fork leaves the child only plain system calls to make.
        std::vector<char*> cargs;
        cargs.reserve(args.size() + 1);
        for (std::string& arg : args) cargs.push_back(arg.data());
        cargs.push_back(nullptr);
        // sshd appends to its log, so a line left by an earlier attempt could be taken for this
        // one's.
        fs::remove(File(i, "log"));
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execv(cargs[0], cargs.data());
            // _exit skips the exit handlers and the buffered output that the child copied from the
            // test process.
            _exit(127);
        }
        if (pid < 0) throw std::runtime_error("fork failed");
        listener.pid = pid;
        const auto deadline = Clock::now() + 10s;
        while (Clock::now() < deadline) {
            if (Log(i).find("Server listening on " + listener.address + " port") !=
                std::string::npos) {
                return;
            }
            int status = 0;
            // sshd ended before it listened, perhaps because the port was taken. It is reaped
            // here, and -1 keeps Stop() from signalling a pid that is no longer ours.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                listener.pid = -1;
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        // Still running at the deadline: another port would not help. The pid stays set, so that
        // Stop() can end this sshd.
        if (listener.pid > 0) break;
    }
    throw std::runtime_error("sshd did not start listening on " + listener.address + ":\n" +
                             Log(i));
}

namespace {

// The socket a tmux process (a client or a server) was given with -S.
std::string TmuxSocket(pid_t pid) {
    // Returns an empty string for a process that is not tmux, has ended, or was given no -S
    // followed by a value.
    const std::string prefix = "/proc/" + std::to_string(pid);
    // tmux names its processes "tmux: client" and "tmux: server".
    if (!ReadText(prefix + "/comm").starts_with("tmux")) return "";
    const std::string line = ReadText(prefix + "/cmdline");
    std::vector<std::string> args;
    for (std::size_t start = 0, end; (end = line.find('\0', start)) != std::string::npos;
         start = end + 1) {
        args.push_back(line.substr(start, end - start));
    }
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "-S") return args[i + 1];
    }
    return "";
}

}  // namespace

// Works in two passes: first the sockets named by tmux clients under this sshd, then the servers
// anywhere on the machine that use one of them. A game whose client has gone is therefore not
// found, as nothing under sshd names its socket any more.
std::vector<pid_t> SshServer::HoldersOf(std::size_t listener) const {
    const pid_t pid = listeners_.at(listener).pid;
    std::vector<pid_t> holders;
    if (pid <= 0) return holders;
    // The wrapper's tmux clients under this sshd name their servers' sockets;
    // the servers themselves left sshd's tree when they went to the background.
    std::vector<std::string> sockets;
    for (pid_t each : Descendants(pid)) {
        if (std::string socket = TmuxSocket(each); !socket.empty()) sockets.push_back(socket);
    }
    std::map<pid_t, pid_t> parents = Parents();
    for (const auto& [each, parent] : parents) {
        const std::string socket = TmuxSocket(each);
        if (socket.empty() || parents.count(parent) == 0) continue;
        // A server is the tmux process whose parent is no tmux of its socket.
        if (TmuxSocket(parent) == socket) continue;
        for (const std::string& mine : sockets) {
            if (mine == socket &&
                ReadText("/proc/" + std::to_string(each) + "/cmdline").find("new-session") !=
                    std::string::npos) {
                holders.push_back(each);
                // Several clients may have named the same socket; stopping at the first match
                // lists the server once.
                break;
            }
        }
    }
    return holders;
}

void SshServer::Crash(std::size_t listener) {
    pid_t& pid = listeners_.at(listener).pid;
    if (pid <= 0) return;
    // A host that crashes takes its games' holders with it.
    std::vector<pid_t> all;
    // The whole list is gathered before the first kill: once a parent dies its children get a new
    // one and can no longer be found from it.
    for (pid_t holder : HoldersOf(listener)) {
        all.push_back(holder);
        for (pid_t each : Descendants(holder)) all.push_back(each);
    }
    for (pid_t each : Descendants(pid)) all.push_back(each);
    all.push_back(pid);
    for (pid_t each : all) kill(each, SIGKILL);
    int status = 0;
    // SIGKILL cannot be held off, so this wait may block. The -1 then marks the listener as down
    // for Games(), HoldersOf() and Stop().
    waitpid(pid, &status, 0);
    pid = -1;
}

int SshServer::Games(std::size_t listener) const {
    int games = 0;
    const pid_t pid = listeners_.at(listener).pid;
    if (pid <= 0) return 0;
    // Games run under their tmux server, outside sshd's tree, so the holders' trees are added. A
    // game waiting for a dropped player is not counted, since HoldersOf() does not find it.
    std::vector<pid_t> under = Descendants(pid);
    for (pid_t holder : HoldersOf(listener)) {
        for (pid_t each : Descendants(holder)) under.push_back(each);
    }
    for (pid_t each : under) {
        // The kernel ends comm with a newline, and comparing the whole text keeps out longer names
        // that begin with sqx.
        if (ReadText("/proc/" + std::to_string(each) + "/comm") == "sqx\n") ++games;
    }
    return games;
}

void SshServer::Stop() {
    std::vector<pid_t> started;
    for (Listener& listener : listeners_) {
        if (listener.pid <= 0) continue;
        // Noted before SIGTERM, because afterwards these processes no longer descend from sshd.
        for (pid_t pid : Descendants(listener.pid)) started.push_back(pid);
        kill(listener.pid, SIGTERM);
        const auto deadline = Clock::now() + 3s;
        int status = 0;
        while (waitpid(listener.pid, &status, WNOHANG) == 0 && Clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        // False when the loop above has reaped sshd, so SIGKILL goes only to one that outlasted
        // its 3 seconds.
        if (Alive(listener.pid)) {
            kill(listener.pid, SIGKILL);
            waitpid(listener.pid, &status, 0);
        }
        listener.pid = -1;
    }
    // The sessions sshd started outlive it; they and anything of the
    // account's are ended too.
    if (uid_ != 0) {
        // A uid_ of 0 would match root's own processes, and all of them would be killed below,
        // hence the condition.
        for (pid_t pid : AccountProcesses()) started.push_back(pid);
    }
    for (pid_t pid : started) kill(pid, SIGKILL);
    const auto deadline = Clock::now() + 3s;
    // AccountProcesses() reaps the killed orphans as it looks; a plain sleep would leave them as
    // zombies that still belong to the account.
    while (Clock::now() < deadline && uid_ != 0 && !AccountProcesses().empty()) {
        std::this_thread::sleep_for(10ms);
    }
    if (!account_.empty() && getpwnam(account_.c_str()) != nullptr) {
        // host-ssh undoes its own work first, and userdel steps in only if the account is still
        // there. Both come before the folder goes, since the paths given to host-ssh lie inside
        // it.
        Run(HostSsh({"--remove", "--end-games"}));
        if (getpwnam(account_.c_str()) != nullptr) Run({"userdel", "-f", account_});
    }
    folder_.reset();
}

// Only builds the command line; the caller runs it. Installing and removing share these paths, so
// that a removal looks where the installation wrote. The caller's options come last.
std::vector<std::string> SshServer::HostSsh(const std::vector<std::string>& options) const {
    std::vector<std::string> argv = {HostSshScript(),
                                     "--watch-account",
                                     WatchAccount(),
                                     "--account",
                                     account_,
                                     "--lib",
                                     dir_ + "/lib",
                                     "--home",
                                     dir_ + "/home",
                                     "--conf-dir",
                                     dir_ + "/sshd_config.d",
                                     "--sshd-config",
                                     dir_ + "/sshd_config"};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
}

std::string SshServer::Log(std::size_t listener) const { return ReadText(File(listener, "log")); }

// The user's own ssh configuration is left out, and the host key, new to the client, is accepted
// without a question and not remembered. The command goes into the shell line as it stands, so the
// caller quotes it where needed. The client connects to the first listener.
std::string SshServer::Client(const std::string& options, const std::string& command,
                              const std::string& user) const {
    std::string line =
        "ssh -F /dev/null -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null"
        " -o LogLevel=ERROR -o ConnectTimeout=10 -p " +
        std::to_string(Port()) + " " + options + " " + (user.empty() ? account_ : user) + "@" +
        listeners_[0].address;
    return command.empty() ? line : line + " " + command;
}

// Each call writes a new file, client-1, then client-2, so a script handed out earlier stays as it
// was. Through exec, ssh (or the launcher) takes the shell's place, and signals and the exit
// status are its own with no shell between.
std::string SshServer::ClientScript(const std::string& options, const std::string& term,
                                    const std::string& command, const std::string& before,
                                    const std::string& launcher, const std::string& user) {
    std::string path = dir_ + "/client-" + std::to_string(++scripts_);
    std::string script = "#!/bin/sh\n";
    if (!term.empty()) script += "TERM=" + e2e::ShellQuote(term) + "\nexport TERM\n";
    script += before.empty() ? "" : before + "\n";
    script +=
        "exec " + (launcher.empty() ? "" : launcher + " ") + Client(options, command, user) + "\n";
    WriteText(path, script, 0755);
    return path;
}

// The test process is the reaper of sshd's orphans (see the constructor):
// an ended one of the account's is reaped here, as init would.
std::vector<pid_t> SshServer::AccountProcesses() const {
    std::vector<pid_t> found;
    for (const auto& [pid, parent] : Parents()) {
        if (ProcessUid(pid) != uid_) continue;
        int status = 0;
        // Only a child of this process can be waited for, so the parent is checked first. WNOHANG
        // returns at once for one still running, which is then listed.
        if (parent == getpid() && waitpid(pid, &status, WNOHANG) == pid) continue;
        found.push_back(pid);
    }
    return found;
}

// Looks at least once, so a timeout of 0 asks about this moment; -1 means no game was seen. With
// several games on, the lowest pid is returned, as the processes come in pid order.
pid_t SshServer::GamePid(Millis timeout) const {
    const auto deadline = Clock::now() + timeout;
    do {
        for (pid_t pid : AccountProcesses()) {
            if (ReadText("/proc/" + std::to_string(pid) + "/comm") == "sqx\n") return pid;
        }
        std::this_thread::sleep_for(20ms);
    } while (Clock::now() < deadline);
    return -1;
}

bool SshServer::AccountEmptyWithin(Millis timeout) const {
    const auto deadline = Clock::now() + timeout;
    while (!AccountProcesses().empty()) {
        // Tested only after a look that found something, so an account that is already empty gives
        // true even with a timeout of 0.
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

}  // namespace sshtest
