// Watching over ssh (host-ssh --watch): the watchers' account lists the
// games in progress, with where each is and nothing of who plays, and shows
// the one chosen from its current screen. What a watcher types reaches no
// game: at the menu, where 1, 2 and 3 would each change the screen, the
// player's screen and the watcher's stay as they were, and the player's own
// key shows on both.
#include <unistd.h>

#include <regex>
#include <thread>

#include "GamePlay.h"
#include "SshServer.h"

namespace sshtest {
namespace {

using namespace e2e;

TEST(SshWatch, AWatcherSeesThePlayersScreenAndCannotType) {
    SshServer server({{}, {"--watch", "--wait", "4"}});
    setenv("SQX_E2E_PROGRAM", server.ClientScript("-tt").c_str(), 1);
    SqxPlayer player;
    ASSERT_TRUE(player.ShowsMenu());
    const Screen menu = player.Capture();

    setenv("SQX_E2E_PROGRAM",
           server.ClientScript("-tt", "", "", "", "", server.WatchAccount()).c_str(), 1);
    SqxPlayer watcher;
    ASSERT_TRUE(watcher.Terminal().WaitForText("Watch which (1-1, Enter leaves)?", 15s));
    const Screen list = watcher.Capture();
    EXPECT_TRUE(std::regex_search(list.Row(2), std::regex("^  1  at the menu, [0-9]+ min played$")))
        << list;
    EXPECT_FALSE(list.Contains(server.Account())) << list;
    EXPECT_FALSE(list.Contains("127.0.0.1")) << list;
    watcher.Type("1");
    watcher.Press("Enter");
    EXPECT_TRUE(watcher.ShowsExactly("the player's menu, as it is", menu, 10s));

    // The menu's three choices, Escape and Ctrl+C, typed by the watcher,
    // change nothing.
    watcher.Type("213");
    watcher.Press("Escape");
    watcher.Press("C-c");
    EXPECT_TRUE(player.Keeps("the player's menu", menu, 2s));
    EXPECT_TRUE(watcher.Keeps("the watcher's menu", menu, 1s));
    EXPECT_EQ(server.Games(0), 1);

    // The player's own key shows on both.
    player.Type("2");
    Screen instructions;
    ASSERT_TRUE(player.Shows("the instructions page", IsInstructionsPage, ToReact, &instructions));
    EXPECT_TRUE(watcher.ShowsExactly("the player's instructions page", instructions, 10s));

    // q leaves; the game plays on.
    watcher.Type("q");
    EXPECT_TRUE(watcher.Terminal().WaitForExit(10s));
    player.Press("Space");
    EXPECT_TRUE(player.ShowsExactly("the menu again", menu));
}

// Without --watch the account does not exist: sshd lets nobody in by it.
TEST(SshWatch, IsOffUnlessTheHostTurnsItOn) {
    SshServer server;
    EXPECT_EQ(sshtest::Run({"getent", "passwd", server.WatchAccount()}).status, 2);
    auto denied = sshtest::Run({"sh", "-c", server.Client("-T", "", server.WatchAccount())}, 15s);
    EXPECT_NE(denied.status, 0);
    EXPECT_EQ(denied.out.find("Games in progress"), std::string::npos) << denied.out;
}

}  // namespace
}  // namespace sshtest
