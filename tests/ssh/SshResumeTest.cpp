// Games over ssh that come back after a dropped link: the wrapper runs each
// game in a tmux server of its own and gives a player without a key a resume
// code. A client killed in a room, then `resume CODE` from a new one, gets
// the same screen and the same position; codes that are wrong or not codes
// at all get nothing; a game nobody comes back for ends on time with nothing
// of it left; on a host that takes keys, the key brings its game back.
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <thread>

#include "GamePlay.h"
#include "PtyProgram.h"
#include "SshServer.h"

namespace sshtest {
namespace {

using namespace e2e;
using Clock = std::chrono::steady_clock;

// The seconds a dropped game waits in these tests (host-ssh --wait).
constexpr int Wait = 4;

ServerOptions Waiting() { return {{}, {"--wait", std::to_string(Wait)}}; }

void PlayThrough(const std::string& clientScript) {
    setenv("SQX_E2E_PROGRAM", clientScript.c_str(), 1);
}

// The resume code the wrapper shows before the game starts.
std::string ResumeCode(const SqxPlayer& player) {
    std::string code;
    const std::regex shown("Resume code: ([2-9A-Z]{4}-[2-9A-Z]{4}-[2-9A-Z]{4})");
    player.Terminal().WaitFor(
        "the resume code",
        [&](const Screen& screen) {
            std::smatch found;
            for (const std::string& row : screen.Rows()) {
                if (std::regex_search(row, found, shown)) {
                    code = found[1];
                    return true;
                }
            }
            return false;
        },
        15s);
    return code;
}

std::size_t GamesWaiting(const SshServer& server) {
    std::size_t sockets = 0;
    for (const auto& entry : std::filesystem::directory_iterator(server.Dir() + "/home/games")) {
        sockets += entry.is_socket() ? 1 : 0;
    }
    return sockets;
}

TEST(SshResume, AClientKilledInARoomComesBackToTheSameScreenAndPosition) {
    SshServer server(Waiting());
    PlayThrough(server.ClientScript("-tt"));
    auto player = std::make_unique<SqxPlayer>();
    const std::string code = ResumeCode(*player);
    ASSERT_FALSE(code.empty());
    ASSERT_TRUE(player->ShowsMenu());
    ASSERT_TRUE(player->ReachesRoomOne());
    Cell at = StartCell;
    ASSERT_TRUE(player->Moves(1, at, "kkl"));
    const Screen before = player->Capture();
    const pid_t game = server.GamePid();

    player->Terminal().Signal(SIGKILL);
    player->Terminal().WaitForExit(5s);
    player.reset();
    // The game waits, the same process.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(server.GamePid(0ms), game);
    EXPECT_EQ(GamesWaiting(server), 1u);

    PlayThrough(server.ClientScript("-tt", "", "resume " + code));
    SqxPlayer back;
    EXPECT_TRUE(back.ShowsExactly("room 1 as it was left", before, 15s));
    // It plays on from there: the next move starts from where Dorvan was.
    EXPECT_TRUE(back.Moves(1, at, "i"));
    EXPECT_EQ(server.GamePid(0ms), game);
}

// A code of the right form in lower case is the same code.
TEST(SshResume, ACodeTypedInLowerCaseIsTheSame) {
    SshServer server(Waiting());
    PlayThrough(server.ClientScript("-tt"));
    auto player = std::make_unique<SqxPlayer>();
    std::string code = ResumeCode(*player);
    ASSERT_TRUE(player->ShowsMenu());
    const Screen menu = player->Capture();
    player->Terminal().Signal(SIGKILL);
    player.reset();
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    PlayThrough(server.ClientScript("-tt", "", "resume " + code));
    SqxPlayer back;
    EXPECT_TRUE(back.ShowsExactly("the menu as it was left", menu, 15s));
}

struct Refused {
    const char* name;
    std::string request;  // what the client asks the server to run
    const char* answer;   // what the wrapper says
};

const char* const NotACode = "that is not a resume code";
const char* const NoGame = "no game is waiting for that code";

// CODE stands for the waiting game's code with its first letter changed.
const Refused RefusedRows[] = {
    {"WrongCode", "resume CODE", NoGame},
    {"WellFormedUnknown", "resume 2222-2222-2222", NoGame},
    {"NoCode", "resume", NotACode},
    {"TooShort", "resume 7QKM-4MXR-2PD", NotACode},
    {"TooLong", "resume 7QKM-4MXR-2PD99", NotACode},
    {"NoDashes", "resume 7QKM4MXR2PD9", NotACode},
    {"LettersNotUsed", "resume 0OIL-4MXR-2PD9", NotACode},
    {"ShellAfter", "resume 7QKM-4MXR-2PD9;id", NotACode},
    {"APath", "resume ../../../tmp/x", NotACode},
    {"TwoBlanks", "resume  7QKM-4MXR-2PD9", NotACode},
    {"ANewLine", "resume 7QKM-4MXR-2PD9\nid", NotACode},
    {"AGlob", "resume \?\?\?\?-\?\?\?\?-\?\?\?\?", NotACode},
};

// With a game waiting for its code (its player still on), each request that
// is not that code gets no game, says why, and leaves the game as it was.
TEST(SshResume, ARequestThatIsNotTheCodeGetsNoGameAndLeavesTheWaitingOneAlone) {
    SshServer server(Waiting());
    PlayThrough(server.ClientScript("-tt"));
    SqxPlayer player;
    const std::string code = ResumeCode(player);
    ASSERT_TRUE(player.ShowsMenu());
    const Screen menu = player.Capture();
    const pid_t game = server.GamePid();

    for (const Refused& row : RefusedRows) {
        SCOPED_TRACE(row.name);
        std::string request = row.request;
        if (const std::size_t at = request.find("CODE"); at != std::string::npos) {
            std::string near = code;
            near[0] = near[0] == '2' ? '3' : '2';
            request.replace(at, 4, near);
        }
        PtyProgram client({"/bin/sh", "-c", server.Client("-tt", ShellQuote(request))});
        EXPECT_TRUE(client.ReadUntil(row.answer, 15s)) << client.Output();
        EXPECT_EQ(client.WaitForExit(10s), std::optional<int>(1));
        EXPECT_EQ(client.Output().find(FirstSplashText), std::string::npos);
        EXPECT_EQ(server.GamePid(0ms), game);
        EXPECT_EQ(GamesWaiting(server), 1u);
        std::cout << "[ resume ] " << row.name << ": \"" << row.answer << "\"\n";
    }
    EXPECT_TRUE(player.Keeps("the player's menu", menu, 1s));
}

// A game whose player never comes back ends once it has waited, as a
// hang-up ends it, and takes its holder and its socket with it.
TEST(SshResume, AGameLeftAloneEndsOnTimeLeavingNothing) {
    SshServer server(Waiting());
    PlayThrough(server.ClientScript("-tt"));
    auto player = std::make_unique<SqxPlayer>();
    ASSERT_FALSE(ResumeCode(*player).empty());
    ASSERT_TRUE(player->ShowsMenu());
    player->Terminal().Signal(SIGKILL);
    player.reset();
    const auto left = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(Wait) / 2);
    EXPECT_GT(server.GamePid(0ms), 0) << "the game ended before it had waited";
    EXPECT_TRUE(server.AccountEmptyWithin(std::chrono::seconds(Wait) + 10s))
        << Describe(server.AccountProcesses());
    EXPECT_EQ(GamesWaiting(server), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(server.Dir() + "/home/games"));
    std::cout << "[ resume ] a game left alone (wait " << Wait << " s) ended, its account empty "
              << std::chrono::duration_cast<Millis>(Clock::now() - left).count()
              << " ms after its client was killed\n";
}

}  // namespace
}  // namespace sshtest

namespace sshtest {
namespace {

// On a host set up with --keys, where players log in with any key of
// theirs, a player is known by the key: the same key comes back to its game
// with no code, and another key gets a game of its own.
TEST(SshResume, APlayerWithAKeyComesBackByTheKey) {
    ServerOptions options = Waiting();
    options.hostSsh.emplace_back("--keys");
    SshServer server(options);
    for (const char* name : {"one", "two"}) {
        const std::string key = server.Dir() + "/key-" + name;
        ASSERT_EQ(sshtest::Run({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key}).status,
                  0);
    }
    const std::string one = "-tt -o IdentitiesOnly=yes -i " + server.Dir() + "/key-one";
    PlayThrough(server.ClientScript(one));
    auto player = std::make_unique<SqxPlayer>();
    ASSERT_TRUE(player->ShowsMenu());
    EXPECT_FALSE(player->Capture().Contains("Resume code"));
    player->Type("2");
    Screen instructions;
    ASSERT_TRUE(player->Shows("the instructions page", IsInstructionsPage, ToReact, &instructions));
    const pid_t game = server.GamePid();
    player->Terminal().Signal(SIGKILL);
    player.reset();

    PlayThrough(server.ClientScript(one));
    SqxPlayer back;
    EXPECT_TRUE(back.ShowsExactly("the instructions page as it was left", instructions, 15s));
    EXPECT_EQ(server.GamePid(0ms), game);

    PlayThrough(server.ClientScript("-tt -o IdentitiesOnly=yes -i " + server.Dir() + "/key-two"));
    SqxPlayer other;
    EXPECT_TRUE(other.ShowsExactly("a game of its own", FirstSplashScreen(), 15s));
    EXPECT_EQ(GamesWaiting(server), 2u);
}

}  // namespace
}  // namespace sshtest
