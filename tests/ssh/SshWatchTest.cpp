// Watching over ssh (host-ssh --watch): the watchers' account lists the
// games in progress, with where each is and nothing of who plays, and shows
// the one chosen from its current screen. What a watcher types reaches no
// game: the player's screen and the watcher's stay as they were, and the
// player's next move shows on both.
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
    ASSERT_TRUE(player.ReachesRoomOne());
    Cell at = StartCell;
    ASSERT_TRUE(player.Moves(1, at, "kk"));
    const Screen room = player.Capture();

    setenv("SQX_E2E_PROGRAM",
           server.ClientScript("-tt", "", "", "", "", server.WatchAccount()).c_str(), 1);
    SqxPlayer watcher;
    ASSERT_TRUE(watcher.Terminal().WaitForText("Watch which (1-1, Enter leaves)?", 15s));
    const Screen list = watcher.Capture();
    EXPECT_TRUE(std::regex_search(list.Row(2), std::regex("^  1  in a room, [0-9]+ min played$")))
        << list;
    EXPECT_FALSE(list.Contains(server.Account())) << list;
    EXPECT_FALSE(list.Contains("127.0.0.1")) << list;
    watcher.Type("1");
    watcher.Press("Enter");
    EXPECT_TRUE(watcher.ShowsExactly("the player's room, as it is", room, 10s));

    // Moves, Escape (the menu), 3 (quit from it) and Ctrl+C, typed by the
    // watcher, change nothing.
    watcher.Type("jjii");
    watcher.Press("Escape");
    watcher.Type("3");
    watcher.Press("C-c");
    EXPECT_TRUE(player.Keeps("the player's room", room, 2s));
    EXPECT_TRUE(watcher.Keeps("the watcher's room", room, 1s));
    EXPECT_EQ(server.Games(0), 1);

    // The player's own move shows on both.
    ASSERT_TRUE(player.Moves(1, at, "i"));
    const Screen moved = player.Capture();
    EXPECT_NE(moved, room);
    EXPECT_TRUE(watcher.ShowsExactly("the player's move", moved, 10s));

    // q leaves; the game plays on.
    watcher.Type("q");
    EXPECT_TRUE(watcher.Terminal().WaitForExit(10s));
    EXPECT_TRUE(player.Moves(1, at, "k"));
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
