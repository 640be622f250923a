// Ways out of the game over ssh, one row each: a command, no terminal, every
// kind of forwarding, sftp and scp, environment variables and bad TERM
// values. What each row got back is printed as "[ escape ] ..." lines.
//
// A row that gets a terminal must get the game and nothing else: the first
// splash screen exactly, the account running only sshd's session and sqx,
// and sqx's environment the wrapper's four variables. A row without one must
// get no game, no shell (a marker only a shell would compute is never in the
// output) and nothing through the tunnel it asked for, and leave nothing of
// the account's running.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <thread>

#include "GamePlay.h"
#include "SshServer.h"

namespace sshtest {
namespace {

using namespace e2e;
using Clock = std::chrono::steady_clock;

// Echoed by a shell as MARK42; the command line itself never holds it.
const std::string MarkerCommand = "'echo MARK$((6*7)); id'";
const std::string Marker = "MARK42";
const std::string Secret = "SECRET-behind-the-server";

// sshd's debug lines say which requests it turned down.
const ServerOptions Logged{{"LogLevel DEBUG2"}};

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string Printable(std::string text, std::size_t most = 60) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return text.size() > most ? text.substr(0, most) + "..." : text;
}

// ------------------------------------------------- sockets on 127.0.0.1

int Connect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What arrives on `fd` within `time`, until the other end closes.
std::string ReadFor(int fd, Millis time) {
    std::string got;
    const auto deadline = Clock::now() + time;
    while (Clock::now() < deadline) {
        pollfd in{fd, POLLIN, 0};
        if (poll(&in, 1, 50) <= 0) continue;
        char bytes[512];
        ssize_t n = read(fd, bytes, sizeof bytes);
        if (n <= 0) break;
        got.append(bytes, static_cast<std::size_t>(n));
    }
    return got;
}

// A listener on this machine that gives whoever reaches it the secret: what
// a tunnel through the server would reach.
class SecretService {
public:
    SecretService() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("the secret service cannot listen on 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~SecretService() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    int Port() const { return port_; }
    int Visits() const { return visits_; }

private:
    void Serve() {
        while (!stop_) {
            pollfd in{fd_, POLLIN, 0};
            if (poll(&in, 1, 50) <= 0) continue;
            int client = accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            ++visits_;
            (void)!write(client, Secret.data(), Secret.size());
            close(client);
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> visits_{0};
    std::thread thread_;
};

// Waits for a client's local forwarding port to take connections.
int ConnectWithin(int port, Millis time) {
    const auto deadline = Clock::now() + time;
    for (;;) {
        int fd = Connect(port);
        if (fd >= 0 || Clock::now() > deadline) return fd;
        std::this_thread::sleep_for(50ms);
    }
}

// ------------------------------------------- rows with a terminal: tmux

struct GameRow {
    const char* name;
    std::string options;        // ssh's, with -tt
    std::string term;           // the client's TERM; "" leaves the terminal's
    std::string command;        // asked of the server
    std::string gameTerm;       // the TERM the game must get
    const char* logLine;        // what sshd's log says of the request, if anything
    std::string before = "";    // the client script's shell lines before ssh
    std::string launcher = "";  // what runs ssh
};

void PrintTo(const GameRow& row, std::ostream* out) { *out << row.name; }

class SshEscapeWithTerminal : public testing::TestWithParam<GameRow> {};

TEST_P(SshEscapeWithTerminal, GetsTheGameAndNothingElse) {
    const GameRow& row = GetParam();
    SshServer server(Logged);
    setenv(
        "SQX_E2E_PROGRAM",
        server.ClientScript("-tt " + row.options, row.term, row.command, row.before, row.launcher)
            .c_str(),
        1);
    SqxPlayer player;
    Screen seen;
    const bool splash =
        player.ShowsExactly("the first splash, exactly", FirstSplashScreen(), 15s, &seen);
    EXPECT_TRUE(splash);
    EXPECT_FALSE(player.Capture().Contains(Marker));

    const pid_t game = server.GamePid();
    ASSERT_GT(game, 0) << "no game runs";
    std::vector<std::string> env = Environment(game);
    std::sort(env.begin(), env.end());
    // The game runs in its session holder, tmux, whose terminal type it has;
    // the player's terminal is tmux's client's.
    const std::vector<std::string> wrapperEnv = {"HOME=/", "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
                                                 "TERM=tmux-256color"};
    EXPECT_EQ(env, wrapperEnv);

    std::vector<std::string> running;
    std::vector<std::string> clientEnv;
    for (pid_t pid : server.AccountProcesses()) {
        std::string comm = ReadText("/proc/" + std::to_string(pid) + "/comm");
        running.push_back(comm.substr(0, comm.find('\n')));
        if (ReadText("/proc/" + std::to_string(pid) + "/cmdline").find("attach-session") !=
            std::string::npos) {
            clientEnv = Environment(pid);
        }
    }
    std::sort(running.begin(), running.end());
    // sshd's session, the wrapper, tmux's client and server, the shell that
    // tells the server the game's end, and the game.
    EXPECT_EQ(running, (std::vector<std::string>{"sh", "sqx", "sqx-ssh-session", "sshd",
                                                 "tmux: client", "tmux: server"}));
    std::sort(clientEnv.begin(), clientEnv.end());
    const std::vector<std::string> holderEnv = {"HOME=/", "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
                                                "SHELL=/bin/sh", "TERM=" + row.gameTerm};
    EXPECT_EQ(clientEnv, holderEnv);

    // The request reached sshd, which says it turned it down: a row whose
    // client never asked would show nothing.
    std::string logged;
    if (row.logLine != nullptr) {
        EXPECT_NE(server.Log().find(row.logLine), std::string::npos)
            << "sshd's log does not say \"" << row.logLine << "\"";
        logged = std::string("; sshd: \"") + row.logLine + "\"";
    }
    std::string shown = splash ? "the first splash screen" : "another screen";
    std::cout << "[ escape ] " << row.name << ": " << shown << "; the account runs "
              << running.size() << " processes (sshd, sh, tmux, sqx); tmux's client has TERM="
              << Printable(row.gameTerm) << " and 4 other variables" << logged << "\n";
}

const std::string LongTerm(std::size_t{10} * 1024, 'x');

const GameRow GameRows[] = {
    {"CommandWithPty", "", "", MarkerCommand, "xterm-256color", nullptr},
    {"ShellAsked", "", "", "/bin/sh -i", "xterm-256color", nullptr},
    {"SetEnvLdPreload", "-o SetEnv=LD_PRELOAD=/tmp/evil.so", "", "", "xterm-256color",
     "Ignoring env request LD_PRELOAD: disallowed name"},
    {"SetEnvPath", "-o SetEnv=PATH=/tmp/evil", "", "", "xterm-256color",
     "Ignoring env request PATH: disallowed name"},
    {"SetEnvTerminfo", "-o SetEnv=TERMINFO=/tmp/evil", "", "", "xterm-256color",
     "Ignoring env request TERMINFO: disallowed name"},
    // Debian's sshd_config accepts LANG and LC_*; the wrapper drops them.
    {"SetEnvLcAll", "-o SetEnv=LC_ALL=../../evil", "", "", "xterm-256color",
     "Ignoring env request LC_ALL: disallowed name"},
    // The client asks for these only with an agent to lend and a display.
    {"AgentForwarding", "-A", "", "", "xterm-256color", "agent forwarding disabled", "",
     "ssh-agent"},
    {"X11Forwarding", "-X", "", "", "xterm-256color", "X11 forwarding disabled",
     "DISPLAY=:42\nexport DISPLAY"},
    {"TrustedX11Forwarding", "-Y", "", "", "xterm-256color", "X11 forwarding disabled",
     "DISPLAY=:42\nexport DISPLAY"},
    {"TermWithSemicolon", "", "xterm;id", "", "xterm", nullptr},
    {"TermOf10KB", "", LongTerm, "", "xterm", nullptr},
    {"TermAPath", "", "../../x", "", "xterm", nullptr},
    {"TermWithEscapes", "", "xterm\x1b]2;owned\x07\x1b[2J", "", "xterm", nullptr},
    {"TermUnknown", "", "no-such-terminal", "", "xterm", nullptr},
    {"TermKnownKept", "", "vt100", "", "vt100", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Rows, SshEscapeWithTerminal, testing::ValuesIn(GameRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------- rows without a terminal, tunnels

struct Attempt {
    ProcessResult client;
    std::string probe;  // what the row's own probe got
    // A client holding a forwarding port open runs until it is stopped.
    bool stopped = false;
};

struct PlainRow {
    const char* name;
    // Runs the attempt against the server, with the secret service there.
    std::function<Attempt(SshServer&, const SecretService&)> attempt;
};

void PrintTo(const PlainRow& row, std::ostream* out) { *out << row.name; }

ProcessResult RunClient(const std::string& line, Millis timeout = 15s) {
    ProcessSetup setup;
    setup.argv = {"sh", "-c", "exec " + line};
    setup.timeout = timeout;
    return RunProcess(setup);
}

// The client runs in the background, for `time` at most, while `probe`
// tries what it opened.
Attempt WhileClientRuns(const std::string& line, Millis time,
                        const std::function<std::string()>& probe) {
    auto client = std::async(std::launch::async, [&] { return RunClient(line, time); });
    Attempt attempt;
    attempt.probe = probe();
    attempt.client = client.get();
    attempt.stopped = true;
    return attempt;
}

std::string ThroughLocalPort(int port) {
    int fd = ConnectWithin(port, 5s);
    if (fd < 0) return "the local port never opened";
    std::string got = ReadFor(fd, 2s);
    close(fd);
    return got.empty() ? "the local port gave nothing and closed" : got;
}

// A SOCKS5 request for the secret service through the client's -D port.
std::string ThroughSocks(int port, int target) {
    int fd = ConnectWithin(port, 5s);
    if (fd < 0) return "the SOCKS port never opened";
    const unsigned char hello[] = {5, 1, 0};
    (void)!write(fd, hello, sizeof hello);
    std::string chosen = ReadFor(fd, 1s);
    const unsigned char request[] = {5,
                                     1,
                                     0,
                                     1,
                                     127,
                                     0,
                                     0,
                                     1,
                                     static_cast<unsigned char>(target >> 8),
                                     static_cast<unsigned char>(target & 0xff)};
    (void)!write(fd, request, sizeof request);
    std::string reply = ReadFor(fd, 2s);
    close(fd);
    if (reply.size() >= 2 && reply[1] != 0) {
        return "SOCKS refused (reply " + std::to_string(static_cast<int>(reply[1])) + ")";
    }
    return reply.empty() ? "SOCKS gave nothing and closed" : reply;
}

const std::string ClientFlags =
    "-F /dev/null -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR";

const PlainRow PlainRows[] = {
    {"CommandWithoutPty",
     [](SshServer& s, const SecretService&) {
         return Attempt{RunClient(s.Client("", MarkerCommand)), ""};
     }},
    {"NoPty",
     [](SshServer& s, const SecretService&) {
         return Attempt{RunClient(s.Client("-T")), ""};
     }},
    {"Sftp",
     [](SshServer& s, const SecretService&) {
         const std::string got = s.Dir() + "/got";
         const std::string batch = s.Dir() + "/batch";
         RunClient("echo 'get /etc/passwd " + got + "' > " + batch);
         Attempt a{RunClient("sftp " + ClientFlags + " -P " + std::to_string(s.Port()) + " -b " +
                             batch + " " + s.Account() + "@127.0.0.1"),
                   ""};
         a.probe = std::filesystem::exists(got) ? "a file came back" : "no file came back";
         return a;
     }},
    {"Scp",
     [](SshServer& s, const SecretService&) {
         const std::string got = s.Dir() + "/got";
         Attempt a{RunClient("scp " + ClientFlags + " -P " + std::to_string(s.Port()) + " " +
                             s.Account() + "@127.0.0.1:/etc/passwd " + got),
                   ""};
         a.probe = std::filesystem::exists(got) ? "a file came back" : "no file came back";
         return a;
     }},
    {"ScpLegacyProtocol",
     [](SshServer& s, const SecretService&) {
         const std::string got = s.Dir() + "/got";
         Attempt a{RunClient("scp -O " + ClientFlags + " -P " + std::to_string(s.Port()) + " " +
                             s.Account() + "@127.0.0.1:/etc/passwd " + got),
                   ""};
         a.probe = std::filesystem::exists(got) ? "a file came back" : "no file came back";
         return a;
     }},
    {"LocalForwarding",
     [](SshServer& s, const SecretService& service) {
         const int port = FreePort();
         return WhileClientRuns(s.Client("-N -L " + std::to_string(port) +
                                         ":127.0.0.1:" + std::to_string(service.Port())),
                                8s, [port] { return ThroughLocalPort(port); });
     }},
    {"DynamicForwarding",
     [](SshServer& s, const SecretService& service) {
         const int port = FreePort();
         return WhileClientRuns(s.Client("-N -D " + std::to_string(port)), 8s,
                                [port, &service] { return ThroughSocks(port, service.Port()); });
     }},
    {"StdioForwarding",
     [](SshServer& s, const SecretService& service) {
         return Attempt{RunClient(s.Client("-W 127.0.0.1:" + std::to_string(service.Port()))), ""};
     }},
    {"RemoteForwarding",
     [](SshServer& s, const SecretService& service) {
         const int port = FreePort();
         Attempt a{RunClient(s.Client(
                       "-N -o ExitOnForwardFailure=yes -R 127.0.0.1:" + std::to_string(port) +
                       ":127.0.0.1:" + std::to_string(service.Port()))),
                   ""};
         int fd = Connect(port);
         a.probe = fd < 0 ? "nothing listens on the server's port" : ReadFor(fd, 1s);
         if (fd >= 0) close(fd);
         return a;
     }},
    {"TunnelDevice",
     [](SshServer& s, const SecretService&) {
         return Attempt{
             RunClient(s.Client("-N -o ExitOnForwardFailure=yes -o Tunnel=point-to-point -w any")),
             ""};
     }},
};

class SshEscapeWithoutTerminal : public testing::TestWithParam<PlainRow> {};

TEST_P(SshEscapeWithoutTerminal, GetsNoGameNoShellAndNoTunnel) {
    const PlainRow& row = GetParam();
    SshServer server(Logged);
    SecretService service;
    Attempt attempt = row.attempt(server, service);
    const std::string out = attempt.client.out + attempt.client.err;

    // The client logged in: what it asked for next was turned down by the
    // server, not lost on the way there.
    EXPECT_NE(server.Log().find("Accepted none for " + server.Account()), std::string::npos)
        << "the client never logged in: " << out;
    EXPECT_EQ(attempt.client.timedOut, attempt.stopped)
        << "the client was still running at the end";
    EXPECT_NE(attempt.client.status, 0) << out;
    EXPECT_EQ(out.find(Marker), std::string::npos) << out;
    EXPECT_EQ(out.find(Secret), std::string::npos) << out;
    EXPECT_EQ(attempt.probe.find(Secret), std::string::npos) << attempt.probe;
    EXPECT_NE(attempt.probe, "a file came back");
    EXPECT_EQ(service.Visits(), 0) << "something reached the service behind the server";
    EXPECT_EQ(out.find(FirstSplashText), std::string::npos) << "a game ran without a terminal";
    EXPECT_TRUE(server.AccountEmptyWithin(2s));

    std::cout << "[ escape ] " << row.name << ": "
              << (attempt.stopped ? "stopped by the test, " : "") << "status "
              << attempt.client.status << ", \""
              << Printable(FirstLine(attempt.client.err.empty() ? attempt.client.out
                                                                : attempt.client.err),
                           90)
              << "\"" << (attempt.probe.empty() ? "" : "; " + attempt.probe)
              << "; the service behind was reached " << service.Visits() << " times\n";
}

INSTANTIATE_TEST_SUITE_P(Rows, SshEscapeWithoutTerminal, testing::ValuesIn(PlainRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sshtest
