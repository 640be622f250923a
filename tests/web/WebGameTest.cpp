// The game in the browser: the site built with emscripten, played in
// headless Chromium with real key presses, each step once the last one's
// effect is on the page's terminal. The screens expected are those the
// terminal tests expect, built from the game's own texts and room maps.
#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <optional>
#include <queue>
#include <thread>

#include "BrowserPage.h"
#include "GamePlay.h"

namespace webtest {
namespace {

using e2e::Cell;
using e2e::Screen;
using e2e::ScreenCheck;
using Clock = std::chrono::steady_clock;

constexpr Millis ToMenu = 30s;
constexpr Millis ToReact = 10s;
constexpr std::string_view Running = R"({"state":"running"})";

std::string EndedWith(int status) {
    return R"({"state":"ended","status":)" + std::to_string(status) + "}";
}

#define SKIP_WITHOUT_BROWSER_TOOLS()                                              \
    if (std::string missing = MissingForBrowserTests(); !missing.empty()) {       \
        GTEST_SKIP() << missing << " is not installed; scripts/deps installs it"; \
    }

// ------------------------------------------------- the room read off the screen

// A room as the screen shows it: 20 x 10 cells from (30, 8), Dorvan's "!"
// among them.
struct ShownRoom {
    std::array<std::string, 10> cells;
    std::optional<Cell> dorvan;
    std::optional<Cell> exit;
};

ShownRoom ReadRoom(const Screen& screen) {
    ShownRoom room;
    for (int y = 0; y < 10; ++y) {
        room.cells[static_cast<std::size_t>(y)] = screen.TextAt(30, 8 + y, 20);
        for (int x = 0; x < 20; ++x) {
            const char cell = room.cells[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            if (cell == '!') room.dorvan = Cell{x, y};
            if (cell == '$') room.exit = Cell{x, y};
        }
    }
    return room;
}

// Breadth-first search over the cells the screen shows as floor, from
// Dorvan to the exit; a walk stops at the last column or row, where room
// play ends. Gives the keys, or "" when there is no way.
std::string SolveShownRoom(const ShownRoom& room) {
    if (!room.dorvan || !room.exit) return "";
    constexpr std::string_view Keys = "IJKL";
    constexpr std::array<Cell, 4> Moves{{{0, -1}, {-1, 0}, {0, 1}, {1, 0}}};
    std::array<std::array<int, 20>, 10> cameBy{};  // key index + 1; 0 unreached
    std::queue<Cell> frontier;
    frontier.push(*room.dorvan);
    cameBy[room.dorvan->y][room.dorvan->x] = -1;
    while (!frontier.empty()) {
        const Cell cell = frontier.front();
        frontier.pop();
        if (cell == *room.exit) {
            std::string keys;
            for (Cell at = cell; at != *room.dorvan;) {
                const int k = cameBy[at.y][at.x] - 1;
                keys.insert(keys.begin(), Keys[static_cast<std::size_t>(k)]);
                at = {at.x - Moves[static_cast<std::size_t>(k)].x,
                      at.y - Moves[static_cast<std::size_t>(k)].y};
            }
            return keys;
        }
        if (cell.x == 19 || cell.y == 9) continue;
        for (std::size_t k = 0; k < Moves.size(); ++k) {
            const Cell next{cell.x + Moves[k].x, cell.y + Moves[k].y};
            if (next.x < 0 || next.x >= 20 || next.y < 0 || next.y >= 10) continue;
            if (room.cells[static_cast<std::size_t>(next.y)][static_cast<std::size_t>(next.x)] ==
                    'X' ||
                cameBy[next.y][next.x] != 0) {
                continue;
            }
            cameBy[next.y][next.x] = static_cast<int>(k) + 1;
            frontier.push(next);
        }
    }
    return "";
}

Cell Moved(Cell from, char key) {
    switch (key) {
    case 'I':
        return {from.x, from.y - 1};
    case 'J':
        return {from.x - 1, from.y};
    case 'K':
        return {from.x, from.y + 1};
    default:
        return {from.x + 1, from.y};
    }
}

// ------------------------------------------------------------ the player

// A player at the game's page.
class WebPlayer {
public:
    WebPlayer() { page_.Open(); }

    BrowserPage& Page() { return page_; }
    Screen Capture() { return page_.Capture(); }

    testing::AssertionResult Shows(std::string_view what, const ScreenCheck& check,
                                   Millis timeout = ToReact, Screen* seen = nullptr) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            Screen screen = page_.Capture();
            if (testing::AssertionResult passed = check(screen)) {
                if (seen != nullptr) *seen = screen;
                return passed;
            } else if (Clock::now() > deadline) {
                return testing::AssertionFailure() << "no " << what << " within " << timeout.count()
                                                   << " ms; last check: " << passed.message();
            }
            std::this_thread::sleep_for(10ms);
        }
    }
    testing::AssertionResult ShowsExactly(std::string_view what, const Screen& expected,
                                          Millis timeout = ToReact, Screen* seen = nullptr) {
        return Shows(
            what,
            [&](const Screen& screen) {
                if (screen == expected) return testing::AssertionSuccess();
                return testing::AssertionFailure() << "expected:" << expected << "seen:" << screen;
            },
            timeout, seen);
    }
    testing::AssertionResult ShowsMenu(Millis timeout = ToMenu) {
        return Shows("the menu", e2e::IsMenuScreen, timeout);
    }

    // Waits for `expected` under the key prompt, then presses `key`.
    testing::AssertionResult Answers(std::string_view what, const Screen& expected, Millis timeout,
                                     std::string_view key = "Space") {
        testing::AssertionResult shown = ShowsExactly(what, expected, timeout);
        if (shown) page_.Press(key);
        return shown;
    }

    testing::AssertionResult PlaysCall(std::string_view name, e2e::CallLines lines,
                                       std::string_view key = "Space") {
        const std::string call(name);
        if (auto sign = ShowsExactly("the call sign of " + call, e2e::CallSignScreen()); !sign) {
            return sign;
        }
        for (std::size_t line = 0; line < lines.size(); ++line) {
            const std::string_view text = lines[line];
            auto answered =
                Answers(call + ", line " + std::to_string(line + 1) + " at its prompt",
                        e2e::CodecScreen(text, true), e2e::TypingBound(text.size() + 100), key);
            if (!answered) return answered;
        }
        return testing::AssertionSuccess();
    }

    // Room `room` on entry with Dorvan at the start, then walked by the
    // solver on what the screen shows, each move once the last one is on
    // the page, every screen exactly the room with Dorvan where he went.
    // The exit's move is typed; what follows is left to the caller.
    testing::AssertionResult WalksRoom(int room, bool upperCase, std::size_t* moves = nullptr) {
        const std::string name = "room " + std::to_string(room);
        Screen screen;
        if (auto entered = ShowsExactly(name + " on entry", e2e::RoomScreen(room, e2e::StartCell),
                                        ToReact, &screen);
            !entered) {
            return entered;
        }
        const ShownRoom shown = ReadRoom(screen);
        const std::string walk = SolveShownRoom(shown);
        if (walk.empty()) return testing::AssertionFailure() << name << ": no way to the exit";
        if (moves != nullptr) *moves += walk.size();
        Cell at = *shown.dorvan;
        for (std::size_t i = 0; i < walk.size(); ++i) {
            const char key = upperCase ? walk[i] : static_cast<char>(walk[i] - 'A' + 'a');
            page_.Type(std::string_view(&key, 1));
            if (i + 1 == walk.size()) break;
            at = Moved(at, walk[i]);
            auto moved = ShowsExactly(name + ": Dorvan at (" + std::to_string(at.x) + ", " +
                                          std::to_string(at.y) + ") after " + key,
                                      e2e::RoomScreen(room, at));
            if (!moved) return moved;
        }
        return testing::AssertionSuccess();
    }

    // From the menu: a new game, the briefing and the first call answered,
    // up to room 1 with Dorvan at the start.
    testing::AssertionResult ReachesRoomOne() {
        if (auto menu = ShowsMenu(); !menu) return menu;
        page_.Type("1");
        const std::size_t letters = e2e::BriefingText().size();
        if (auto briefing = Answers("the briefing at its prompt",
                                    e2e::BriefingScreen(letters, true), e2e::TypingBound(letters));
            !briefing) {
            return briefing;
        }
        if (auto call = PlaysCall("the first call", e2e::FirstCallLines()); !call) return call;
        return ShowsExactly("room 1 on entry", e2e::RoomScreen(1, e2e::StartCell));
    }

    // The page reports the game ended with `status`, and keeps `last` on
    // the terminal, titled inactive, with "Play again" holding the keyboard.
    testing::AssertionResult EndsWith(int status, const ScreenCheck& last) {
        const auto deadline = Clock::now() + ToReact;
        std::string state;
        while ((state = page_.State()) == Running && Clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        if (state != EndedWith(status)) {
            return testing::AssertionFailure()
                   << "state() is " << state << ", not " << EndedWith(status);
        }
        if (auto kept = last(page_.Capture()); !kept) return kept;
        if (const std::string title = page_.Eval("document.title"); title != "(Inactive sqx)") {
            return testing::AssertionFailure() << "the title is \"" << title << "\"";
        }
        if (page_.Eval("document.activeElement.id") != "play-again" ||
            page_.Eval("document.getElementById('ended').hidden") != "false") {
            return testing::AssertionFailure() << "no \"Play again\" with the keyboard";
        }
        return testing::AssertionSuccess();
    }

    testing::AssertionResult NoProblems() {
        const std::vector<std::string> problems = page_.Problems();
        if (problems.empty()) return testing::AssertionSuccess();
        testing::AssertionResult failure = testing::AssertionFailure();
        failure << "the page reported:";
        for (const std::string& problem : problems) failure << "\n  " << problem;
        return failure;
    }

private:
    BrowserPage page_;
};

// The first screen `check` passes among those the page showed, from `from`.
std::optional<std::size_t> FirstShown(const std::vector<TimedScreen>& screens,
                                      const ScreenCheck& check, std::size_t from = 0) {
    for (std::size_t i = from; i < screens.size(); ++i) {
        if (check(screens[i].Shown)) return i;
    }
    return std::nullopt;
}

ScreenCheck Exactly(const Screen& expected) {
    return [expected](const Screen& screen) {
        return screen == expected ? testing::AssertionSuccess() : testing::AssertionFailure();
    };
}

TEST(WebGame, SplashScreensStandFiveSecondsEachThenTheMenuAndTheInstructions) {
    SKIP_WITHOUT_BROWSER_TOOLS();
    WebPlayer player;
    BrowserPage& page = player.Page();
    ASSERT_TRUE(player.ShowsExactly("the first splash", e2e::FirstSplashScreen()));
    EXPECT_EQ(page.State(), Running);
    EXPECT_EQ(page.Eval("document.title"), "sqx");
    EXPECT_EQ(page.Eval("document.activeElement === document.querySelector('.xterm textarea')"),
              "true")
        << "the terminal does not have the keyboard on load";
    ASSERT_TRUE(player.ShowsExactly("the second splash", e2e::SecondSplashScreen()));
    ASSERT_TRUE(player.ShowsMenu());
    const Screen menu = player.Capture();

    // When each screen reached the terminal, on the page's clock.
    const std::vector<TimedScreen> screens = page.Screens();
    const auto first = FirstShown(screens, Exactly(e2e::FirstSplashScreen()));
    ASSERT_TRUE(first) << "the first splash is not among the screens shown";
    const auto second = FirstShown(screens, Exactly(e2e::SecondSplashScreen()), *first);
    ASSERT_TRUE(second);
    const auto menuAt = FirstShown(screens, e2e::IsMenuScreen, *second);
    ASSERT_TRUE(menuAt);
    EXPECT_EQ(*first, 0u) << "something was shown before the first splash";
    EXPECT_EQ(*second, *first + 1) << "something was shown between the splash screens";
    const double firstMs = screens[*first].Ms;
    const double secondMs = screens[*second].Ms - firstMs;
    const double thirdMs = screens[*menuAt].Ms - screens[*second].Ms;
    std::cout << "first splash on the terminal " << firstMs << " ms after navigation; it stood "
              << secondMs << " ms, the second splash " << thirdMs << " ms" << std::endl;
    RecordProperty("first_splash_ms", static_cast<int>(firstMs));
    RecordProperty("first_splash_stood_ms", static_cast<int>(secondMs));
    RecordProperty("second_splash_stood_ms", static_cast<int>(thirdMs));
    // Five seconds each, as the game's clock counts them; each screen is
    // stamped when xterm.js has taken it in, a few milliseconds after the
    // game drew it. The upper bound only catches a pause that waits for
    // something else.
    EXPECT_GE(secondMs, 4950);
    EXPECT_LE(secondMs, 6500);
    EXPECT_GE(thirdMs, 4950);
    EXPECT_LE(thirdMs, 6500);

    page.Type("2");
    ASSERT_TRUE(player.Shows("the instructions page", e2e::IsInstructionsPage));
    page.Press("Escape");
    ASSERT_TRUE(player.ShowsExactly("the menu after Escape", menu));

    // Losing the keyboard shows a hint; the next key only gives it back.
    page.Eval("document.activeElement.blur()");
    EXPECT_EQ(page.Eval("document.getElementById('focus-hint').hidden"), "false");
    page.Type("2");
    EXPECT_EQ(page.Eval("document.getElementById('focus-hint').hidden"), "true");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(player.Capture(), menu) << "the key that gave the keyboard back chose something";
    page.Type("2");
    ASSERT_TRUE(player.Shows("the instructions page again", e2e::IsInstructionsPage));
    page.Press("Enter");
    ASSERT_TRUE(player.ShowsExactly("the menu after Enter", menu));
    EXPECT_EQ(page.State(), Running);

    // The 80 x 25 cells fit the window, whatever its size, and use most of
    // its width or height.
    const std::string fits =
        "(() => { const box = document.querySelector('.xterm-screen').getBoundingClientRect();"
        " const inside = box.left >= 0 && box.top >= 0 && box.right <= innerWidth &&"
        " box.bottom <= innerHeight;"
        " const used = Math.max(box.width / innerWidth, box.height / innerHeight);"
        " return inside && used > 0.75 ? 'fits' : JSON.stringify([box, innerWidth, innerHeight]);"
        " })()";
    for (auto [width, height] : {std::pair{1000, 700}, {480, 320}, {1600, 500}, {700, 1000}}) {
        page.Resize(width, height);
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(page.Eval(fits), "fits") << "at " << width << " x " << height;
    }
    EXPECT_EQ(player.Capture(), menu);
    EXPECT_TRUE(player.NoProblems());
}

TEST(WebGame, QuitLeavesTheGoodbyeScreenAndPlayAgainStartsAfresh) {
    SKIP_WITHOUT_BROWSER_TOOLS();
    WebPlayer player;
    BrowserPage& page = player.Page();
    ASSERT_TRUE(player.ShowsMenu());
    page.Type("3");
    ASSERT_TRUE(player.EndsWith(0, e2e::IsGoodbyeScreen));
    // Keys typed now reach nothing, and the goodbye screen stays.
    page.Type("1");
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(e2e::IsGoodbyeScreen(player.Capture()));

    page.Press("Enter");  // on "Play again"
    ASSERT_TRUE(player.ShowsExactly("the first splash again", e2e::FirstSplashScreen()));
    EXPECT_EQ(page.State(), Running);
    EXPECT_EQ(page.Eval("document.title"), "sqx");
    EXPECT_EQ(page.Eval("document.getElementById('ended').hidden"), "true");
    ASSERT_TRUE(player.ShowsExactly("the second splash again", e2e::SecondSplashScreen()));
    ASSERT_TRUE(player.ShowsMenu());
    page.Type("3");
    ASSERT_TRUE(player.EndsWith(0, e2e::IsGoodbyeScreen));
    EXPECT_TRUE(player.NoProblems());
}

TEST(WebGame, EscapeInARoomGoesBackToTheMenuAndCtrlCEndsTheGame) {
    SKIP_WITHOUT_BROWSER_TOOLS();
    WebPlayer player;
    BrowserPage& page = player.Page();
    ASSERT_TRUE(player.ShowsMenu());
    const Screen menu = player.Capture();
    ASSERT_TRUE(player.ReachesRoomOne());
    page.Type("k");
    ASSERT_TRUE(player.ShowsExactly("room 1 after a move", e2e::RoomScreen(1, Cell{1, 1})));
    page.Press("Escape");
    ASSERT_TRUE(player.ShowsExactly("the menu after Escape in room 1", menu));
    page.Press("Control+c");
    ASSERT_TRUE(player.EndsWith(255, [&](const Screen& screen) {
        if (screen == menu) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the menu did not stay:" << screen;
    }));
    EXPECT_TRUE(player.NoProblems());
}

TEST(WebGame, WholeGameEveryRoomWalkedBySolvingTheScreen) {
    SKIP_WITHOUT_BROWSER_TOOLS();
    const auto start = Clock::now();
    WebPlayer player;
    BrowserPage& page = player.Page();
    ASSERT_TRUE(player.ShowsMenu());
    const Screen menu = player.Capture();
    ASSERT_TRUE(player.ReachesRoomOne());

    std::size_t moves = 0;
    for (int room = 1; room <= 10; ++room) {
        SCOPED_TRACE("room " + std::to_string(room));
        if (room == 5) {
            ASSERT_TRUE(player.PlaysCall("the second call", e2e::SecondCallLines(), "Enter"));
        }
        ASSERT_TRUE(player.WalksRoom(room, room % 2 == 1, &moves));
    }
    ASSERT_TRUE(player.PlaysCall("the closing call", e2e::ClosingCallLines(), "z"));
    const std::string teaser = e2e::TeaserText();
    ASSERT_TRUE(player.Answers("the teaser at its prompt", e2e::TeaserScreen(menu, teaser, true),
                               e2e::TypingBound(teaser.size()), "q"));
    ASSERT_TRUE(player.ShowsExactly("the menu again", menu));
    page.Type("3");
    ASSERT_TRUE(player.EndsWith(0, e2e::IsGoodbyeScreen));
    EXPECT_TRUE(player.NoProblems());

    const auto whole = std::chrono::duration_cast<Millis>(Clock::now() - start);
    std::cout << "whole game in the browser: " << moves << " moves in ten rooms, " << whole.count()
              << " ms from opening the page to the goodbye" << std::endl;
    RecordProperty("whole_game_ms", static_cast<int>(whole.count()));
}

}  // namespace
}  // namespace webtest
