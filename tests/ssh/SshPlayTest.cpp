// sqx played over ssh as a player reaches it: `ssh -tt` in a real terminal
// (tmux) against a private sshd set up by scripts/host-ssh. A whole visit
// from the splash screens to the goodbye; the ways a connection drops, after
// each of which the game waits (here 2 s) and then no process of the
// player's may be left; and a session left idle, which ends at the
// configured timeout.
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "GamePlay.h"
#include "PtyProgram.h"
#include "SshServer.h"

namespace sshtest {
namespace {

using namespace e2e;
using Clock = std::chrono::steady_clock;

// The e2e player plays the program SQX_E2E_PROGRAM names: here, a script
// that runs the ssh client.
void PlayThrough(const std::string& clientScript) {
    setenv("SQX_E2E_PROGRAM", clientScript.c_str(), 1);
}

TEST(SshPlay, SplashMenuInstructionsARoomEscapeAndQuit) {
    SshServer server;
    PlayThrough(server.ClientScript("-tt"));
    SqxPlayer player;
    ASSERT_TRUE(player.ShowsExactly("the first splash", FirstSplashScreen(), 15s));
    ASSERT_TRUE(player.ShowsExactly("the second splash", SecondSplashScreen(), 10s));
    ASSERT_TRUE(player.ShowsMenu());
    const Screen menu = player.Capture();
    EXPECT_TRUE(player.CaretHidden());

    player.Type("2");
    ASSERT_TRUE(player.Shows("the instructions page", IsInstructionsPage));
    player.Press("Space");
    ASSERT_TRUE(player.ShowsExactly("the menu again", menu));

    ASSERT_TRUE(player.ReachesRoomOne());
    Cell at = StartCell;
    ASSERT_TRUE(player.Moves(1, at, "kkl"));
    player.Press("Escape");
    ASSERT_TRUE(player.ShowsExactly("the menu after Escape in room 1", menu));

    player.Type("3");
    EXPECT_TRUE(player.EndsLeaving(IsGoodbyeScreen));
    // ssh ends with the game's own status.
    EXPECT_EQ(player.Terminal().ExitStatus(), 0);
    EXPECT_TRUE(server.AccountEmptyWithin(1s));
}

// ------------------------------------------------------------ dropped

struct Drop {
    const char* name;
    std::vector<std::string> settings;  // the server's, for this case
    std::function<void(SqxPlayer&)> drop;
    Millis bound;  // by when the connection is gone; the game then waits
};

void PrintTo(const Drop& drop, std::ostream* out) { *out << drop.name; }

class SshDrop : public testing::TestWithParam<Drop> {};

// A dropped game waits for its player this long (host-ssh --wait), then ends.
constexpr Millis GameWaits = 2s;

TEST_P(SshDrop, LeavesNoProcessOfThePlayersBehind) {
    const Drop& drop = GetParam();
    SshServer server({drop.settings, {"--wait", std::to_string(GameWaits.count() / 1000)}});
    PlayThrough(server.ClientScript("-tt"));
    SqxPlayer player;
    ASSERT_TRUE(player.ShowsMenu());

    const auto dropped = Clock::now();
    drop.drop(player);
    const Millis bound = drop.bound + GameWaits + 3s;
    const bool empty = server.AccountEmptyWithin(bound);
    const auto took = std::chrono::duration_cast<Millis>(Clock::now() - dropped);
    EXPECT_TRUE(empty) << "still running " << bound.count()
                       << " ms after the drop: " << Describe(server.AccountProcesses());
    EXPECT_TRUE(std::filesystem::is_empty(server.Dir() + "/home/games"));
    std::cout << "[ drop ] " << drop.name << ": the account empty after " << took.count()
              << " ms\n";
    player.Terminal().Signal(SIGCONT);
}

const Drop Drops[] = {
    {"ClientKilled", {}, [](SqxPlayer& p) { p.Terminal().Signal(SIGKILL); }, 1s},
    {"TildeDot", {}, [](SqxPlayer& p) { p.Terminal().Type("\r~."); }, 1s},
    {"TerminalClosed", {}, [](SqxPlayer& p) { p.Terminal().CloseWindow(); }, 1s},
    // A frozen client still has its connection. At the menu the game sends
    // nothing, so sshd probes every 2 s (more than ClientAliveInterval) and
    // drops it at the third probe unanswered, after about 6 s.
    {"ClientFrozen",
     {"ClientAliveInterval 1", "ClientAliveCountMax 2"},
     [](SqxPlayer& p) { p.Terminal().Signal(SIGSTOP); },
     10s},
    // The same with the drop-in's own keep-alives, which the docs promise
    // end it within 45 s.
    {"ClientFrozenKitKeepAlives", {}, [](SqxPlayer& p) { p.Terminal().Signal(SIGSTOP); }, 45s},
};

INSTANTIATE_TEST_SUITE_P(Ways, SshDrop, testing::ValuesIn(Drops),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ per address

// The wrapper lets one address hold only so many games: the next player from
// it is told so and let go, and a game that ends frees its place.
TEST(SshPerAddress, ALoginPastTheLimitIsToldAndAnEndedGameFreesItsPlace) {
    SshServer server({{}, {"--games-per-address", "2"}});
    const std::string client = server.ClientScript("-tt");
    PlayThrough(client);
    SqxPlayer first;
    SqxPlayer second;
    ASSERT_TRUE(first.ShowsMenu());
    ASSERT_TRUE(second.ShowsMenu());

    SqxPlayer third;
    EXPECT_TRUE(third.Terminal().WaitForText("2 games are on from your address already", 15s));
    EXPECT_TRUE(third.Terminal().WaitForExit(5s));
    EXPECT_EQ(server.Games(0), 2);

    first.Type("3");
    ASSERT_TRUE(first.EndsLeaving(IsGoodbyeScreen));
    SqxPlayer fourth;
    EXPECT_TRUE(fourth.ShowsExactly("the first splash", FirstSplashScreen(), 15s));
    EXPECT_EQ(server.Games(0), 2);
}

// ------------------------------------------------------------ a flood

// 300 connections from one address that never log in, held open, then ten
// players from ten other addresses: PerSourceMaxStartups keeps the flood to
// 10 of sshd's unfinished logins, so MaxStartups (200) never starts dropping
// and every player gets in. Without it (as --balancer writes the drop-in),
// sshd held about 250 of them and let 8 of 10 players in.
TEST(SshFlood, ConnectionsThatNeverLogInFromOneAddressLeaveRoomForPlayers) {
    constexpr int Flood = 300;
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    SshServer server;
    std::vector<int> flood;
    for (int i = 0; i < Flood; ++i) {
        int fd = ConnectFrom("127.0.0.2", "127.0.0.1", server.Port());
        if (fd >= 0) flood.push_back(fd);
    }
    ASSERT_EQ(flood.size(), std::size_t{Flood});
    // A connection sshd took has its greeting; one it dropped got
    // "Exceeded MaxStartups" and was closed.
    std::this_thread::sleep_for(2s);
    int held = 0;
    for (int fd : flood) {
        char bytes[64];
        const ssize_t n = read(fd, bytes, sizeof bytes);
        if (n > 0 && std::string_view(bytes, static_cast<std::size_t>(n)).starts_with("SSH-2.0-")) {
            ++held;
        }
    }

    std::vector<std::unique_ptr<PtyProgram>> players;
    for (int i = 1; i <= 10; ++i) {
        players.push_back(std::make_unique<PtyProgram>(std::vector<std::string>{
            "/bin/sh", "-c", server.Client("-tt -b 127.1.0." + std::to_string(i))}));
    }
    int in = 0;
    for (auto& player : players) in += player->ReadUntil(FirstSplashText, 20s) ? 1 : 0;
    for (int fd : flood) close(fd);
    std::cout << "[ flood ] " << Flood << " connections from one address: sshd held " << held
              << "; " << in << " of 10 players from other addresses got in\n";
    EXPECT_EQ(in, 10);
    EXPECT_LE(held, 10);
}

// ------------------------------------------------------------ removing

// --remove with a game on changes nothing and names what is in the way;
// --end-games ends the game and removes it all.
TEST(SshRemove, RefusesWithAGameOnAndEndsItWhenAsked) {
    SshServer server;
    PlayThrough(server.ClientScript("-tt"));
    SqxPlayer player;
    ASSERT_TRUE(player.ShowsMenu());
    const std::string dropin = server.Dir() + "/sshd_config.d/sqx.conf";

    auto refused = sshtest::Run(server.HostSsh({"--remove"}));
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("players are on as " + server.Account() + ", games: 1"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find(std::to_string(server.GamePid(0ms)) + " sqx"), std::string::npos)
        << refused.err;
    EXPECT_TRUE(std::filesystem::exists(dropin));
    EXPECT_EQ(server.Games(0), 1);

    // The test process reaps what the ended game leaves (see SshServer), as
    // init does on a host, while host-ssh waits for the account to empty.
    auto removing = std::async(std::launch::async, [&server] {
        return sshtest::Run(server.HostSsh({"--remove", "--end-games"}));
    });
    while (removing.wait_for(50ms) != std::future_status::ready) server.AccountProcesses();
    auto removed = removing.get();
    EXPECT_EQ(removed.status, 0) << removed.out << removed.err;
    EXPECT_TRUE(player.Terminal().WaitForExit(10s));
    EXPECT_EQ(getpwnam(server.Account().c_str()), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dropin));
    EXPECT_FALSE(std::filesystem::exists(server.Dir() + "/lib/sqx-ssh-session"));
}

// ------------------------------------------------------------ idle

// ChannelTimeout (global; the drop-in has 30 minutes, here 8 s, more than
// the 5 s each splash screen stays) closes a session with no traffic either
// way; the game at its menu sends nothing. The game then waits as after any
// dropped link (here 2 s), and ends.
TEST(SshIdle, AnIdleSessionEndsAtTheConfiguredTimeout) {
    constexpr Millis timeout = 8s;
    SshServer server({{"ChannelTimeout session:*=8s"}, {"--wait", "2"}});
    PlayThrough(server.ClientScript("-tt"));
    SqxPlayer player;
    ASSERT_TRUE(player.ShowsMenu());
    const auto idleFrom = Clock::now();
    std::this_thread::sleep_for(timeout / 2);
    EXPECT_GT(server.GamePid(0ms), 0) << "the game ended before the timeout";
    EXPECT_TRUE(player.Terminal().WaitForExit(timeout + 5s));
    EXPECT_TRUE(server.AccountEmptyWithin(2s + 5s));
    const auto took = std::chrono::duration_cast<Millis>(Clock::now() - idleFrom);
    std::cout << "[ idle ] the session ended " << took.count() << " ms after the menu\n";
}

}  // namespace
}  // namespace sshtest
