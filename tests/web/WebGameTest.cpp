// The game in the browser: the site built with emscripten, played in
// headless Chromium with real key presses by the same player as in a real
// terminal (GamePlay.h), each step once the last one's effect is on the
// page's terminal, and the screens expected those the terminal tests expect.
// How long the splash screens stood and the whole game took are printed as
// figures, not checked.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "BrowserPage.h"
#include "GamePlay.h"

namespace webtest {
namespace {

using e2e::Cell;
using e2e::Screen;
using e2e::ScreenCheck;
using Clock = std::chrono::steady_clock;

constexpr std::string_view Running = R"({"state":"running"})";

std::string EndedWith(int status) {
    return R"({"state":"ended","status":)" + std::to_string(status) + "}";
}

// ------------------------------------------------------------ the player

// The game's page, opened, and the one player at it; skipped where the
// browser tests cannot run.
class WebGame : public testing::Test {
protected:
    void SetUp() override {
        if (std::string missing = MissingForBrowserTests(); !missing.empty()) {
            GTEST_SKIP() << missing << " is not installed; scripts/deps installs it";
        }
        openedAt_ = Clock::now();
        page_ = std::make_unique<BrowserPage>();
        page_->Open();
        surface_ = std::make_unique<PageSurface>(*page_);
        player_ = std::make_unique<e2e::SqxPlayer>(*surface_);
    }
    BrowserPage& Page() { return *page_; }
    e2e::SqxPlayer& Player() { return *player_; }
    Clock::time_point OpenedAt() const { return openedAt_; }

private:
    Clock::time_point openedAt_;
    std::unique_ptr<BrowserPage> page_;
    std::unique_ptr<PageSurface> surface_;
    std::unique_ptr<e2e::SqxPlayer> player_;
};

// The page reports the game ended with `status`, and keeps `last` on the
// terminal, titled inactive, with "Play again" holding the keyboard.
testing::AssertionResult EndsWith(BrowserPage& page, int status, const ScreenCheck& last) {
    const auto deadline = Clock::now() + e2e::ToReact;
    std::string state;
    while ((state = page.State()) == Running && Clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    if (state != EndedWith(status)) {
        return testing::AssertionFailure()
               << "state() is " << state << ", not " << EndedWith(status);
    }
    if (auto kept = last(page.Capture()); !kept) return kept;
    if (const std::string title = page.Eval("document.title"); title != "(Inactive sqx)") {
        return testing::AssertionFailure() << "the title is \"" << title << "\"";
    }
    if (page.Eval("document.activeElement.id") != "play-again" ||
        page.Eval("document.getElementById('ended').hidden") != "false") {
        return testing::AssertionFailure() << "no \"Play again\" with the keyboard";
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult NoProblems(BrowserPage& page) {
    const std::vector<std::string> problems = page.Problems();
    if (problems.empty()) return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "the page reported:";
    for (const std::string& problem : problems) failure << "\n  " << problem;
    return failure;
}

// The first screen `check` passes among those the page showed, from `from`.
std::optional<std::size_t> FirstShown(const std::vector<TimedScreen>& screens,
                                      const ScreenCheck& check, std::size_t from = 0) {
    for (std::size_t i = from; i < screens.size(); ++i) {
        if (check(screens[i].Shown)) return i;
    }
    return std::nullopt;
}

TEST_F(WebGame, SplashScreensOneAfterTheOtherThenTheMenuAndTheInstructions) {
    e2e::SqxPlayer& player = Player();
    BrowserPage& page = Page();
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
    const auto first = FirstShown(screens, e2e::Exactly(e2e::FirstSplashScreen()));
    ASSERT_TRUE(first) << "the first splash is not among the screens shown";
    const auto second = FirstShown(screens, e2e::Exactly(e2e::SecondSplashScreen()), *first);
    ASSERT_TRUE(second);
    const auto menuAt = FirstShown(screens, e2e::IsMenuScreen, *second);
    ASSERT_TRUE(menuAt);
    EXPECT_EQ(*first, 0u) << "something was shown before the first splash";
    EXPECT_EQ(*second, *first + 1) << "something was shown between the splash screens";
    const double firstMs = screens[*first].Ms;
    const double secondMs = screens[*second].Ms - firstMs;
    const double thirdMs = screens[*menuAt].Ms - screens[*second].Ms;
    // How long each stood is a figure for the web's performance figures,
    // not a check: five seconds each by the game's clock, each screen
    // stamped when xterm.js has taken it in, a few milliseconds after the
    // game drew it.
    std::cout << "first splash on the terminal " << firstMs << " ms after navigation; it stood "
              << secondMs << " ms, the second splash " << thirdMs << " ms" << std::endl;
    RecordProperty("first_splash_ms", static_cast<int>(firstMs));
    RecordProperty("first_splash_stood_ms", static_cast<int>(secondMs));
    RecordProperty("second_splash_stood_ms", static_cast<int>(thirdMs));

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
    EXPECT_TRUE(NoProblems(page));
}

TEST_F(WebGame, QuitLeavesTheGoodbyeScreenAndPlayAgainStartsAfresh) {
    e2e::SqxPlayer& player = Player();
    BrowserPage& page = Page();
    ASSERT_TRUE(player.ShowsMenu());
    page.Type("3");
    ASSERT_TRUE(EndsWith(page, 0, e2e::IsGoodbyeScreen));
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
    ASSERT_TRUE(EndsWith(page, 0, e2e::IsGoodbyeScreen));
    EXPECT_TRUE(NoProblems(page));
}

TEST_F(WebGame, EscapeInARoomGoesBackToTheMenuAndCtrlCEndsTheGame) {
    e2e::SqxPlayer& player = Player();
    BrowserPage& page = Page();
    ASSERT_TRUE(player.ShowsMenu());
    const Screen menu = player.Capture();
    ASSERT_TRUE(player.ReachesRoomOne());
    page.Type("k");
    ASSERT_TRUE(player.ShowsExactly("room 1 after a move", e2e::RoomScreen(1, Cell{1, 1})));
    page.Press("Escape");
    ASSERT_TRUE(player.ShowsExactly("the menu after Escape in room 1", menu));
    page.Press("Control+c");
    ASSERT_TRUE(EndsWith(page, 255, [&](const Screen& screen) {
        if (screen == menu) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the menu did not stay:" << screen;
    }));
    EXPECT_TRUE(NoProblems(page));
}

TEST_F(WebGame, WholeGameEveryRoomWalkedBySolvingTheScreen) {
    e2e::SqxPlayer& player = Player();
    BrowserPage& page = Page();
    ASSERT_TRUE(player.ShowsMenu());
    const Screen menu = player.Capture();
    ASSERT_TRUE(player.ReachesRoomOne());

    std::size_t moves = 0;
    ASSERT_TRUE(player.PlaysOnToTheMenu(menu, &moves));
    page.Type("3");
    ASSERT_TRUE(EndsWith(page, 0, e2e::IsGoodbyeScreen));
    EXPECT_TRUE(NoProblems(page));

    const auto whole = std::chrono::duration_cast<Millis>(Clock::now() - OpenedAt());
    std::cout << "whole game in the browser: " << moves << " moves in ten rooms, " << whole.count()
              << " ms from opening the page to the goodbye" << std::endl;
    RecordProperty("whole_game_ms", static_cast<int>(whole.count()));
}

}  // namespace
}  // namespace webtest
