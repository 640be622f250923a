// The page records its own game: played into room 2 in headless Chromium,
// its "Save recording" gives an asciicast with the frames and the chapters
// of sqx --record, which plays in a terminal to the same screens as a
// recording of the same moves made by sqx --record in tmux.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "BrowserPage.h"
#include "CastChecks.h"
#include "EndChecks.h"
#include "Files.h"
#include "GamePlay.h"

namespace webtest {
namespace {

using e2e::Screen;
using e2e::ShellQuote;
using Clock = std::chrono::steady_clock;

// From the menu into room 2: the briefing, the first call, room 1 walked.
testing::AssertionResult PlaysIntoRoomTwo(e2e::SqxPlayer& player) {
    if (auto room = player.ReachesRoomOne(); !room) return room;
    if (auto walked = player.WalksRoom(1); !walked) return walked;
    return player.ShowsExactly("room 2 on entry", e2e::RoomScreen(2, e2e::StartCell));
}

// A whole .cast file in `folder` other than `before`, once the browser has
// finished it; none if none comes.
std::filesystem::path SavedCast(const std::filesystem::path& folder,
                                const std::filesystem::path& before = {}) {
    const auto deadline = Clock::now() + e2e::ToReact;
    while (Clock::now() < deadline) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() == ".cast" && entry.path() != before) return entry.path();
        }
        std::this_thread::sleep_for(50ms);
    }
    return {};
}

// What the recording at `cast` shows played by asciinema cat in an 80 x 25
// terminal, once its last screen passes `check`.
testing::AssertionResult PlaysTo(const std::filesystem::path& cast, const e2e::ScreenCheck& check,
                                 Screen& shown) {
    e2e::TmuxTerminal player("sh -c " + ShellQuote("asciinema cat \"$1\"; exec sleep 60") + " sh " +
                                 ShellQuote(cast.string()),
                             e2e::SqxTerminal());
    return e2e::Shows(player, "the recording played", check, e2e::ToReact, &shown);
}

TEST(WebRecording, SavesTheGameWithItsChaptersAndPlaysAsTheTerminalsRecordingDoes) {
    if (std::string missing = MissingForBrowserTests(); !missing.empty()) {
        GTEST_SKIP() << missing << " is not installed; scripts/deps installs it";
    }
    support::TempFolder dir("sqx-web-recording");
    const std::filesystem::path downloads = dir.File("downloads");
    std::filesystem::create_directory(downloads);

    BrowserPage page;
    page.Open();
    page.DownloadTo(downloads.string());
    PageSurface surface(page);
    e2e::SqxPlayer player(surface);
    ASSERT_TRUE(PlaysIntoRoomTwo(player));
    page.Click("#save-recording");
    const std::filesystem::path saved = SavedCast(downloads);
    ASSERT_FALSE(saved.empty()) << "no .cast was downloaded";
    EXPECT_TRUE(saved.filename().string().starts_with("sqx-")) << saved;

    const auto facts = e2e::CastFacts(saved, "Current Level", "|CALL|");
    ASSERT_EQ(facts.count("error"), 0u) << facts.at("error");
    EXPECT_EQ(facts.at("version"), "2");
    EXPECT_EQ(facts.at("width"), "80");
    EXPECT_EQ(facts.at("height"), "25");
    EXPECT_EQ(facts.at("term"), "xterm-256color");
    EXPECT_EQ(facts.at("in_order"), "1");
    EXPECT_EQ(facts.at("mode_events"), "0") << "the recording holds more than the frames";
    EXPECT_GT(std::stoi(facts.at("events")), 3);
    EXPECT_EQ(facts.at("markers"), e2e::MarkerList({"Codec call 1", "Room 1", "Room 2"}));
    EXPECT_EQ(e2e::NotPlayedByAsciinema(saved), "");

    // The same moves in a terminal, recorded by sqx --record, left at room 2.
    const std::filesystem::path recorded = dir.File("terminal.cast");
    e2e::TmuxTerminal term(
        ShellQuote(e2e::SqxProgram()) + " --record " + ShellQuote(recorded.string()),
        e2e::SqxTerminal());
    e2e::TmuxSurface tmux(term);
    e2e::SqxPlayer terminalPlayer(tmux);
    ASSERT_TRUE(PlaysIntoRoomTwo(terminalPlayer));
    term.Press("Escape");
    ASSERT_TRUE(terminalPlayer.ShowsMenu());
    term.Type("3");
    ASSERT_TRUE(e2e::EndedAndRestored(term, e2e::ToReact));

    // Each chapter of the two recordings, and the page's to its end, show
    // the same screens in a terminal: room 1's walls and Dorvan at its
    // start, then room 2's.
    struct {
        const char* label;
        int room;
    } chapters[] = {{"Room 1", 1}, {"Room 2", 2}};
    for (const auto& chapter : chapters) {
        SCOPED_TRACE(chapter.label);
        const Screen room = e2e::RoomScreen(chapter.room, e2e::StartCell);
        const std::filesystem::path fromPage = dir.File(std::string("page ") + chapter.label);
        const std::filesystem::path fromTerminal = dir.File(std::string("term ") + chapter.label);
        ASSERT_EQ(e2e::CastUntil(saved, chapter.label, fromPage), "");
        ASSERT_EQ(e2e::CastUntil(recorded, chapter.label, fromTerminal), "");
        Screen pageShows;
        Screen terminalShows;
        EXPECT_TRUE(PlaysTo(fromPage, e2e::Exactly(room), pageShows));
        EXPECT_TRUE(PlaysTo(fromTerminal, e2e::Exactly(room), terminalShows));
        EXPECT_EQ(pageShows, terminalShows);
    }
    Screen last;
    EXPECT_TRUE(PlaysTo(saved, e2e::Exactly(e2e::RoomScreen(2, e2e::StartCell)), last));

    // Once the game has gone (a move on, then Ctrl+C in room 2), the page
    // still saves it whole, the move too, as the game handed it over at its end.
    page.Eval("document.querySelector('.xterm textarea').focus()");  // from the button
    e2e::Cell at = e2e::StartCell;
    ASSERT_TRUE(player.Moves(2, at, e2e::ShortestWalk(2, at).substr(0, 1)));
    page.Press("Control+c");
    const auto deadline = Clock::now() + e2e::ToReact;
    while (page.State() != R"({"state":"ended","status":255})" && Clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(page.State(), R"({"state":"ended","status":255})");
    page.Click("#save-recording");
    const std::filesystem::path atTheEnd = SavedCast(downloads, saved);
    ASSERT_FALSE(atTheEnd.empty()) << "nothing was downloaded after the end";
    const auto endFacts = e2e::CastFacts(atTheEnd, "Current Level", "|CALL|");
    ASSERT_EQ(endFacts.count("error"), 0u) << endFacts.at("error");
    EXPECT_EQ(endFacts.at("markers"), e2e::MarkerList({"Codec call 1", "Room 1", "Room 2"}));
    EXPECT_GT(std::stoi(endFacts.at("events")), std::stoi(facts.at("events")));
    EXPECT_TRUE(PlaysTo(atTheEnd, e2e::Exactly(e2e::RoomScreen(2, at)), last));
}

}  // namespace
}  // namespace webtest
