// One whole game of the built sqx in real time, about two and a half minutes:
// the briefing, the first call, rooms 1-4, the second call, rooms 5-10, the
// closing call, the teaser and the menu again, played as a player would:
// each prompt answered once it shows, each room walked by its shortest way,
// one move at a time, each once the last one is on the screen.
#include <chrono>
#include <iostream>
#include <vector>

#include "GamePlay.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// How the briefing came out: when its first letters and its prompt were
// first seen, and how far apart two looks at the screen were at most.
struct BriefingWatch {
    Clock::time_point firstSeen;
    std::size_t firstLetters = 0;  // letters on the screen when first seen
    Clock::time_point promptSeen;
    Millis longestLook{0};
    std::size_t looks = 0;
};

// Watches the briefing from the menu key to its prompt, looking as often as
// the terminal allows. Every screen on the way must be the menu (not yet
// cleared) or the briefing typed up to some letter, never fewer than before.
testing::AssertionResult WatchBriefing(const SqxPlayer& player, BriefingWatch& watch) {
    const std::size_t letters = BriefingText().size();
    std::vector<Screen> typed;
    for (std::size_t n = 0; n <= letters; ++n) {
        typed.push_back(BriefingScreen(n, false));
    }
    const Screen done = BriefingScreen(letters, true);
    const auto deadline = Clock::now() + ToReact + TypingBound(letters);
    std::size_t shown = 0;
    Clock::time_point last{};
    for (;;) {
        const Clock::time_point at = Clock::now();
        if (watch.looks++ > 0) {
            watch.longestLook =
                std::max(watch.longestLook, std::chrono::duration_cast<Millis>(at - last));
        }
        last = at;
        const Screen screen = player.Capture();
        if (screen == done) {
            if (shown == 0) {
                return testing::AssertionFailure() << "the prompt came before any letter was seen";
            }
            watch.promptSeen = at;
            return testing::AssertionSuccess();
        }
        std::size_t n = shown;
        while (n <= letters && screen != typed[n]) {
            ++n;
        }
        if (n > letters) {
            if (shown == 0 && IsMenuScreen(screen)) {
                continue;
            }
            return testing::AssertionFailure()
                   << "not the briefing typed to " << shown << " letters or more:" << screen;
        }
        if (shown == 0 && n > 0) {
            watch.firstSeen = at;
            watch.firstLetters = n;
        }
        shown = n;
        if (at > deadline) {
            return testing::AssertionFailure()
                   << "no prompt after " << shown << " letters of the briefing:" << screen;
        }
    }
}

TEST(SqxFullGame, WalksEveryRoomByItsShortestWayFromTheBriefingBackToTheMenu) {
    const auto gameStart = Clock::now();
    SqxPlayer player;
    ASSERT_TRUE(player.ShowsMenu());
    const Screen menu = player.Capture();

    player.Type("1");
    BriefingWatch watch;
    ASSERT_TRUE(WatchBriefing(player, watch));
    const std::size_t letters = BriefingText().size();
    const Screen briefing = player.Capture();
    EXPECT_EQ(briefing, BriefingScreen(letters, true));
    for (int row = 1; row <= 8; ++row) {
        EXPECT_EQ(briefing.RowIsBlank(row), row == 2 || row == 7) << "row " << row << briefing;
    }
    for (int row = 9; row <= 24; ++row) {
        EXPECT_TRUE(briefing.RowIsBlank(row)) << "row " << row << briefing;
    }

    // From the first letter written to the prompt: a pause after each of the
    // letters, the first one seen included.
    const auto measured = std::chrono::duration_cast<Millis>(watch.promptSeen - watch.firstSeen);
    const Millis nominal = LetterTime * static_cast<long>(letters - watch.firstLetters + 1);
    std::cout << "briefing typing time: " << measured.count() << " ms from the first letter seen ("
              << watch.firstLetters << " on screen) to the prompt, against " << nominal.count()
              << " ms nominal; " << watch.looks << " looks at the screen, at most "
              << watch.longestLook.count() << " ms apart" << std::endl;
    RecordProperty("briefing_typing_ms", static_cast<int>(measured.count()));
    RecordProperty("briefing_nominal_ms", static_cast<int>(nominal.count()));
    RecordProperty("briefing_look_interval_max_ms", static_cast<int>(watch.longestLook.count()));

    // Any key that yields a character answers a prompt, Escape too.
    player.Press("Escape");
    ASSERT_TRUE(player.PlaysCall("the first call", FirstCallLines(), "Space"));

    std::size_t moves = 0;
    ASSERT_TRUE(player.PlaysOnToTheMenu(menu, &moves));
    EXPECT_TRUE(IsMenuScreen(player.Capture()));

    player.Type("3");
    EXPECT_TRUE(player.EndsLeaving(IsGoodbyeScreen));
    EXPECT_EQ(player.Terminal().ExitStatus(), 0);

    const auto whole = std::chrono::duration_cast<Millis>(Clock::now() - gameStart);
    std::cout << "whole game: " << moves << " moves in ten rooms, " << whole.count()
              << " ms from start to goodbye" << std::endl;
    RecordProperty("whole_game_ms", static_cast<int>(whole.count()));
}

}  // namespace
}  // namespace e2e
