// sqx over ssh on three hosts behind HAProxy, as docs/hosting.md sets them
// up, all on this machine: each host an sshd with the kit in a network
// namespace of its own, HAProxy with dist/haproxy/haproxy.cfg (only its log
// and server lines changed) in another, joined by a bridge there. Players
// are ssh clients on pseudo-terminals in the balancer's namespace, each from
// an address of its own on that namespace's loopback (127.0.1.N), as players
// on the internet each have one. A player is in once the game's first splash
// screen has come.
//
// What is checked: new players spread over the hosts; a host that crashes
// closes its players' connections and the next players all get in on the
// others; a host cut off the network has its players' connections closed by
// the balancer within seconds and the next players all get in; a flood of
// connections that never log in from one address leaves every real player
// room. Each prints what it measured as "[ cluster ] ..." lines.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Files.h"
#include "GameScreens.h"
#include "PtyProgram.h"
#include "SshServer.h"

namespace sshtest {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The balancer's and the hosts' addresses, on the bridge inside the test's
// own namespaces only.
const std::string Bridge = "10.213.0.";
const std::string BalancerAddress = Bridge + "1";
std::string HostAddress(std::size_t host) { return Bridge + std::to_string(11 + host); }

std::string Namespace(const std::string& name) { return "sqxc" + std::to_string(getpid()) + name; }

void Ip(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/sbin/ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto result = Run(argv);
    if (result.status != 0) {
        std::string line;
        for (const std::string& arg : argv) line += arg + " ";
        throw std::runtime_error(line + "failed: " + result.err);
    }
}

// Runs `work` on a thread of this process that has joined the namespace
// `ns`: sockets it makes stay in that namespace.
template <typename Work>
auto InNamespace(const std::string& ns, Work work) {
    decltype(work()) result{};
    std::thread thread([&] {
        int fd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) {
            if (fd >= 0) close(fd);
            return;
        }
        close(fd);
        result = work();
    });
    thread.join();
    return result;
}

// A non-blocking connection from `source` to HAProxy's port 22 on the
// balancer namespace's loopback, or -1.
int ConnectToBalancer(const std::string& source) { return ConnectFrom(source, "127.0.0.1", 22); }

class Cluster {
public:
    explicit Cluster(std::size_t hosts) {
        try {
            MakeNetwork(hosts);
            MakeHosts(hosts);
            StartBalancer(hosts);
        } catch (...) {
            TearDown();
            throw;
        }
    }
    ~Cluster() { TearDown(); }
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    SshServer& Hosts() { return *hosts_; }
    const std::string& Balancer() const { return balancer_; }

    // A player from 127.0.1.N, connecting through the balancer.
    std::unique_ptr<e2e::PtyProgram> Player() {
        const std::string source = "127.0.1." + std::to_string(++players_);
        return std::make_unique<e2e::PtyProgram>(
            std::vector<std::string>{"/usr/sbin/ip",
                                     "netns",
                                     "exec",
                                     balancer_,
                                     "ssh",
                                     "-tt",
                                     "-F",
                                     "/dev/null",
                                     "-o",
                                     "StrictHostKeyChecking=no",
                                     "-o",
                                     "UserKnownHostsFile=/dev/null",
                                     "-o",
                                     "LogLevel=ERROR",
                                     "-o",
                                     "ConnectTimeout=10",
                                     "-b",
                                     source,
                                     "-p",
                                     "22",
                                     hosts_->Account() + "@127.0.0.1"});
    }

    // Takes a host off the network: its end of the link goes down, as a
    // cable pulled or a machine that froze.
    void CutOff(std::size_t host) {
        Ip({"-n", balancer_, "link", "set", "h" + std::to_string(host), "down"});
    }

    std::string BalancerLog() const { return ReadText(dir_ + "/haproxy.log"); }

private:
    void MakeNetwork(std::size_t hosts) {
        balancer_ = Namespace("lb");
        Ip({"netns", "add", balancer_});
        namespaces_.push_back(balancer_);
        Ip({"-n", balancer_, "link", "set", "lo", "up"});
        Ip({"-n", balancer_, "link", "add", "br0", "type", "bridge"});
        Ip({"-n", balancer_, "addr", "add", BalancerAddress + "/24", "dev", "br0"});
        Ip({"-n", balancer_, "link", "set", "br0", "up"});
        for (std::size_t i = 0; i < hosts; ++i) {
            const std::string ns = Namespace("h" + std::to_string(i));
            const std::string link = "h" + std::to_string(i);
            Ip({"netns", "add", ns});
            namespaces_.push_back(ns);
            Ip({"-n", ns, "link", "set", "lo", "up"});
            Ip({"-n", balancer_, "link", "add", link, "type", "veth", "peer", "name", "eth0",
                "netns", ns});
            Ip({"-n", balancer_, "link", "set", link, "master", "br0", "up"});
            Ip({"-n", ns, "addr", "add", HostAddress(i) + "/24", "dev", "eth0"});
            Ip({"-n", ns, "link", "set", "eth0", "up"});
        }
    }

    // One account and kit for all the hosts (they share this machine's
    // files), one host key for all as the docs say, an sshd per namespace.
    void MakeHosts(std::size_t hosts) {
        folder_.emplace("sqxcluster-" + std::to_string(getpid()), "/tmp");
        dir_ = folder_->Path().string();
        auto key = Run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", dir_ + "/host_key"});
        if (key.status != 0) throw std::runtime_error("ssh-keygen failed: " + key.err);
        ServerOptions options;
        options.hostSsh = {"--balancer", BalancerAddress};
        options.hostKey = dir_ + "/host_key";
        options.listeners.clear();
        for (std::size_t i = 0; i < hosts; ++i) {
            options.listeners.push_back({Namespace("h" + std::to_string(i)), HostAddress(i), 22});
        }
        hosts_ = std::make_unique<SshServer>(options);
    }

    // The shipped configuration with its log to a file and this cluster's
    // hosts on its server lines; all else as shipped.
    void StartBalancer(std::size_t hosts) {
        std::ifstream shipped(std::string(SQX_SOURCE_DIR) + "/dist/haproxy/haproxy.cfg");
        std::ostringstream config;
        bool serversWritten = false;
        for (std::string line; std::getline(shipped, line);) {
            if (line.rfind("    log /dev/log", 0) == 0) {
                config << "    log stdout format short local0 info\n";
            } else if (line.rfind("    server ", 0) == 0) {
                if (serversWritten) continue;
                for (std::size_t i = 0; i < hosts; ++i) {
                    config << "    server game" << i << " " << HostAddress(i) << ":22\n";
                }
                serversWritten = true;
            } else {
                config << line << "\n";
            }
        }
        std::ofstream(dir_ + "/haproxy.cfg") << config.str();
        const std::string log = dir_ + "/haproxy.log";
        balancerPid_ = fork();
        if (balancerPid_ == 0) {
            int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            execl("/usr/sbin/ip", "ip", "netns", "exec", balancer_.c_str(), "/usr/sbin/haproxy",
                  "-db", "-f", (dir_ + "/haproxy.cfg").c_str(), nullptr);
            _exit(127);
        }
        // Ready once it takes connections.
        const auto deadline = Clock::now() + 10s;
        while (Clock::now() < deadline) {
            const bool up = InNamespace(balancer_, [] {
                int fd = ConnectToBalancer("127.0.0.1");
                pollfd out{fd, POLLOUT, 0};
                const bool connected =
                    fd >= 0 && poll(&out, 1, 200) == 1 && (out.revents & (POLLERR | POLLHUP)) == 0;
                if (fd >= 0) close(fd);
                return connected;
            });
            if (up) return;
            int status = 0;
            if (waitpid(balancerPid_, &status, WNOHANG) == balancerPid_) {
                balancerPid_ = -1;
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
        throw std::runtime_error("haproxy does not listen:\n" + BalancerLog());
    }

    void TearDown() {
        if (balancerPid_ > 0) {
            kill(balancerPid_, SIGTERM);
            int status = 0;
            waitpid(balancerPid_, &status, 0);
        }
        hosts_.reset();
        for (const std::string& ns : namespaces_) {
            // Whatever still runs there was started by this test.
            std::istringstream pids(Run({"/usr/sbin/ip", "netns", "pids", ns}).out);
            for (pid_t pid; pids >> pid;) kill(pid, SIGKILL);
            Run({"/usr/sbin/ip", "netns", "del", ns});
        }
        folder_.reset();
    }

    // In /tmp, which the game's account can reach.
    std::optional<support::TempFolder> folder_;
    std::string dir_;
    std::string balancer_;
    std::vector<std::string> namespaces_;
    std::unique_ptr<SshServer> hosts_;
    pid_t balancerPid_ = -1;
    int players_ = 0;
};

// Root, ip and haproxy, and a kernel that lets the test make namespaces;
// otherwise every test is skipped, saying why.
std::optional<std::string> WhyNot() {
    if (geteuid() != 0) return "the cluster tests make namespaces and accounts: run as root";
    if (access("/usr/sbin/haproxy", X_OK) != 0) return "no haproxy (scripts/deps installs it)";
    if (access("/usr/sbin/ip", X_OK) != 0) return "no ip (scripts/deps installs iproute2)";
    const std::string probe = Namespace("probe");
    auto made = Run({"/usr/sbin/ip", "netns", "add", probe});
    if (made.status != 0) return "cannot make a network namespace: " + made.err;
    Run({"/usr/sbin/ip", "netns", "del", probe});
    return std::nullopt;
}

class SshCluster : public testing::Test {
protected:
    void SetUp() override {
        if (auto why = WhyNot()) GTEST_SKIP() << *why;
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
};

// A player's ssh, and whether it has ended.
struct Player {
    std::unique_ptr<e2e::PtyProgram> ssh;
    std::optional<int> status;
    bool Ended() {
        if (!status) status = ssh->WaitForExit(0ms);
        return status.has_value();
    }
};
using Players = std::vector<Player>;

// Starts `count` players at once; returns how many saw the first splash
// screen within `timeout`.
int Join(Cluster& cluster, Players& players, int count, Millis timeout = 20s) {
    const std::size_t first = players.size();
    for (int i = 0; i < count; ++i) players.push_back({cluster.Player(), std::nullopt});
    std::vector<bool> in(players.size(), false);
    int joined = 0;
    const auto deadline = Clock::now() + timeout;
    while (joined < count && Clock::now() < deadline) {
        for (std::size_t i = first; i < players.size(); ++i) {
            if (!in[i] && players[i].ssh->ReadUntil(e2e::FirstSplashText, 5ms)) {
                in[i] = true;
                ++joined;
            }
        }
    }
    return joined;
}

int CountEnded(Players& players) {
    int count = 0;
    for (Player& player : players) count += player.Ended() ? 1 : 0;
    return count;
}

// Waits until `count` players have ended, or `timeout`; how many had, and
// how long after the call the last of them ended.
std::pair<int, Millis> WaitForEnded(Players& players, int count, Millis timeout) {
    const auto start = Clock::now();
    int ended = CountEnded(players);
    Millis took{0};
    while (ended < count && Clock::now() < start + timeout) {
        std::this_thread::sleep_for(20ms);
        const int now = CountEnded(players);
        if (now != ended) took = std::chrono::duration_cast<Millis>(Clock::now() - start);
        ended = now;
    }
    return {ended, took};
}

std::vector<int> GamesPerHost(Cluster& cluster, std::size_t hosts) {
    std::vector<int> games;
    for (std::size_t i = 0; i < hosts; ++i) games.push_back(cluster.Hosts().Games(i));
    return games;
}

std::string Show(const std::vector<int>& counts) {
    std::string text;
    for (int n : counts) text += (text.empty() ? "" : " / ") + std::to_string(n);
    return text;
}

constexpr std::size_t Hosts = 3;

TEST_F(SshCluster, PlayersSpreadAndAHostThatCrashesTakesNoNewPlayer) {
    Cluster cluster(Hosts);
    Players players;
    ASSERT_EQ(Join(cluster, players, 6), 6) << cluster.BalancerLog();
    const std::vector<int> spread = GamesPerHost(cluster, Hosts);
    std::cout << "[ cluster ] 6 players: games per host " << Show(spread) << "\n";
    EXPECT_EQ(spread, (std::vector<int>{2, 2, 2}));

    // The crashed host's players, and only they, see their connection close.
    cluster.Hosts().Crash(0);
    auto [ended, took] = WaitForEnded(players, spread[0], 10s);
    EXPECT_EQ(ended, spread[0]);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(CountEnded(players), spread[0]);
    std::cout << "[ cluster ] host 1 crashed: " << ended << " of its " << spread[0]
              << " players' connections closed, the last after " << took.count() << " ms\n";

    // The next players come at once, before any check has seen the crash.
    const int in = Join(cluster, players, 12);
    EXPECT_EQ(in, 12) << cluster.BalancerLog();
    const std::vector<int> after = GamesPerHost(cluster, Hosts);
    std::cout << "[ cluster ] 12 new players right after: " << in << " got in; games per host "
              << Show(after) << "\n";
    EXPECT_EQ(after[0], 0);
    EXPECT_EQ(after[1] + after[2], 4 + 12);
}

TEST_F(SshCluster, AHostCutOffHasItsPlayersClosedAndTakesNoNewPlayer) {
    Cluster cluster(Hosts);
    Players players;
    ASSERT_EQ(Join(cluster, players, 6), 6) << cluster.BalancerLog();
    const std::vector<int> spread = GamesPerHost(cluster, Hosts);
    ASSERT_EQ(spread[0], 2) << Show(spread);

    // Players who come while the balancer has not yet seen the cut: those
    // sent to the cut-off host wait out the connect timeout and go on.
    const auto cut = Clock::now();
    cluster.CutOff(0);
    const int during = Join(cluster, players, 6, 30s);
    std::cout << "[ cluster ] host 1 cut off: " << during
              << " of 6 players who came at once got in\n";
    EXPECT_EQ(during, 6) << cluster.BalancerLog();

    // Its 2 players' connections hang until the balancer closes them.
    const int ended = WaitForEnded(players, spread[0], 30s).first;
    const auto took = std::chrono::duration_cast<Millis>(Clock::now() - cut);
    EXPECT_EQ(ended, spread[0]) << cluster.BalancerLog();
    std::cout << "[ cluster ] host 1 cut off: " << ended << " of its " << spread[0]
              << " players' connections closed by the balancer " << took.count()
              << " ms after the cut\n";
    EXPECT_NE(cluster.BalancerLog().find("game0 is DOWN"), std::string::npos);

    const int later = Join(cluster, players, 6);
    EXPECT_EQ(later, 6) << cluster.BalancerLog();
    const std::vector<int> after = GamesPerHost(cluster, Hosts);
    EXPECT_EQ(after[1] + after[2], 4 + during + later) << Show(after);
    std::cout << "[ cluster ] 6 players later: " << later << " got in; games per host "
              << Show(after) << " (host 1's still run, cut off)\n";
}

// 1000 connections from one address that never log in, held open, then ten
// players from ten others: the balancer turns the flood away past its
// limits, so the hosts' unfinished logins stay few and every player gets in.
TEST_F(SshCluster, AFloodFromOneAddressLeavesRoomForThePlayers) {
    constexpr int Flood = 1000;
    Cluster cluster(2);
    std::vector<int> flood = InNamespace(cluster.Balancer(), [] {
        std::vector<int> fds;
        for (int i = 0; i < Flood; ++i) {
            int fd = ConnectToBalancer("127.0.0.2");
            if (fd >= 0) fds.push_back(fd);
        }
        return fds;
    });
    ASSERT_EQ(flood.size(), std::size_t{Flood});

    Players players;
    const int in = Join(cluster, players, 10);
    EXPECT_EQ(in, 10) << cluster.BalancerLog();

    // Which of the flood's connections are still open, and which reached
    // an sshd (its greeting came through).
    int open = 0;
    int greeted = 0;
    for (int fd : flood) {
        char bytes[64];
        ssize_t n = read(fd, bytes, sizeof bytes);
        if (n > 0 && std::string_view(bytes, static_cast<std::size_t>(n)).starts_with("SSH-2.0-")) {
            ++greeted;
        }
        if (n > 0 || (n < 0 && errno == EAGAIN)) ++open;
        close(fd);
    }
    std::cout << "[ cluster ] a flood of " << Flood << " connections from one address: " << open
              << " still open, " << greeted << " reached an sshd; " << in
              << " of 10 players from other addresses got in\n";
    EXPECT_LE(greeted, 4);
}

}  // namespace
}  // namespace sshtest
