// Games of the built sqx played in a real terminal up to room 1 and beyond:
// keys typed ahead, Escape in a room, keys that are not letters, and a
// terminal resized under the game. Each test gets to room 1 through the
// briefing and the first call in real time, about a minute; they run in
// parallel, each on its own server.
#include <iostream>
#include <random>
#include <thread>

#include "GamePlay.h"

namespace e2e {
namespace {

ScreenCheck BriefingTyped(std::size_t atLeast) {
    return TypedPart(
        "the briefing", [](std::size_t n) { return BriefingScreen(n, false); },
        BriefingText().size(), atLeast);
}

ScreenCheck LineTyped(std::string_view line) {
    std::string text(line);
    return TypedPart(
        "the line \"" + text + "\"",
        [text](std::size_t n) { return CodecScreen(std::string_view(text).substr(0, n), false); },
        text.size());
}

// Two keys typed while the briefing types and one during the call sign end
// the briefing's prompt and those of the first two lines, one each; the
// third line waits. Then Escape in room 1 goes straight back to the menu.
TEST(SqxPlay, KeysTypedAheadEndLaterPromptsOneEachAndEscapeInARoomReturnsToTheMenu) {
    SqxPlayer player;
    ASSERT_TRUE(player.ShowsMenu());
    const Screen menu = player.Capture();
    player.Type("1");
    ASSERT_TRUE(player.Shows("the briefing being typed", BriefingTyped(20)));
    player.Type("xy");
    ASSERT_TRUE(player.ShowsExactly("the call sign with no key pressed at the briefing's prompt",
                                    CallSignScreen(), TypingBound(BriefingText().size())));
    player.Type(" ");

    CallLines call = FirstCallLines();
    ASSERT_TRUE(player.Shows("line 1 being typed", LineTyped(call[0]), 15s));
    ASSERT_TRUE(player.Shows("line 2 being typed", LineTyped(call[1]), 15s));
    const Screen third = CodecScreen(call[2], true);
    ASSERT_TRUE(player.ShowsExactly("line 3 at its prompt", third, 15s));
    EXPECT_TRUE(player.Keeps("line 3 waiting for its key", third, 1s));
    player.Press("Space");
    ASSERT_TRUE(player.AnswersLines("the first call", call, 3));

    ASSERT_TRUE(player.ShowsExactly("room 1 on entry", RoomScreen(1, StartCell)));
    Cell at = StartCell;
    ASSERT_TRUE(player.Moves(1, at, "kK"));
    player.Press("Escape");
    ASSERT_TRUE(player.ShowsExactly("the menu straight after Escape", menu, 3s));
    // No second call, nothing else: the menu waits for its key.
    EXPECT_TRUE(player.Keeps("the menu", menu, 2s));

    player.Type("3");
    EXPECT_TRUE(player.EndsLeaving(IsGoodbyeScreen));
    EXPECT_EQ(player.Terminal().ExitStatus(), 0);
}

// tmux and GNU screen send Escape and a key pressed within their escape
// time as one ESC k: that is Escape, then k, and the player is back at the
// menu, where the k means nothing.
TEST(SqxPlay, EscapeMergedWithTheNextKeyStillLeavesTheRoom) {
    SqxPlayer player;
    ASSERT_TRUE(player.ReachesRoomOne());
    player.Type("\x1bk");
    ASSERT_TRUE(player.ShowsMenu(3s));
    player.Type("3");
    EXPECT_TRUE(player.EndsLeaving(IsGoodbyeScreen));
    EXPECT_EQ(player.Terminal().ExitStatus(), 0);
}

// A paste of some length, with the move letters and Escapes in it.
std::string PastedText() {
    std::string text;
    for (int i = 0; i < 30; ++i) {
        text += "look left, kill time, jump like a kangaroo\x1bk, i like llamas\x1b lol\n";
    }
    return text + "kl\x1b";
}

struct KeyCase {
    const char* name;
    std::function<void(TmuxTerminal&)> send;
};

KeyCase Named(const char* name, const char* key) {
    return {name, [key](TmuxTerminal& term) { term.Press(key); }};
}

KeyCase Typed(const char* name, std::string text) {
    return {name, [text = std::move(text)](TmuxTerminal& term) { term.Type(text); }};
}

// In room 1, on a cell where any of I, J, K and L would move him, keys and
// sequences that make no letter leave Dorvan where he is and the game in
// the room; then "k" still moves him one row down.
TEST(SqxPlay, KeysThatMakeNoLetterNeitherMoveDorvanNorLeaveTheRoom) {
    SqxPlayer player;
    ASSERT_TRUE(player.ReachesRoomOne());
    auto crossing = WalkToCrossing(1, StartCell);
    ASSERT_TRUE(crossing.has_value()) << "room 1 has no cell open on all four sides";
    Cell at = StartCell;
    ASSERT_TRUE(player.Moves(1, at, crossing->first));
    ASSERT_EQ(at, crossing->second);
    const Screen before = RoomScreen(1, at);

    const KeyCase cases[] = {
        Named("Up", "Up"),
        Named("Down", "Down"),
        Named("Left", "Left"),
        Named("Right", "Right"),
        Named("Home", "Home"),
        Named("End", "End"),
        Named("PageUp", "PPage"),
        Named("F1", "F1"),
        Named("F5", "F5"),
        Named("F12", "F12"),
        Typed("a mouse click reported with the bytes k and l", "\x1b[M kl"),
        Typed("a mouse click reported in decimals", "\x1b[<0;41;12M\x1b[<0;41;12m"),
        {"a bracketed paste", [](TmuxTerminal& term) { term.Paste(PastedText()); }},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.send(player.Terminal());
        // Past the wait for the rest of an Escape sequence, then unchanged.
        std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(player.Keeps(std::string("the room after ") + c.name, before, 300ms));
    }
    // The keys are read in order: this one comes after all of them.
    ASSERT_TRUE(player.Moves(1, at, "k"));
    EXPECT_EQ(at, (Cell{crossing->second.x, crossing->second.y + 1}));

    player.Press("Escape");
    ASSERT_TRUE(player.ShowsMenu(3s));
    player.Type("3");
    EXPECT_TRUE(player.EndsLeaving(IsGoodbyeScreen));
    EXPECT_EQ(player.Terminal().ExitStatus(), 0);
}

// While the terminal is too small the game stands still behind a notice,
// and keys typed at it are dropped; grown back, the screen is drawn again as
// it was. Checked while the briefing types, during the call sign and in a
// room, then through a storm of random resizes in the room.
TEST(SqxPlay, ShrinkingPausesTheGameAndGrowingBackRedrawsItExactly) {
    SqxPlayer player;
    TmuxTerminal& term = player.Terminal();
    ASSERT_TRUE(player.ShowsMenu());
    const Screen menu = player.Capture();
    const std::size_t letters = BriefingText().size();
    auto typedTo = [](std::size_t n) { return BriefingScreen(n, false); };

    // While the briefing types. The game may type a letter or two between
    // the last look and the shrink, and again between the redraw and the
    // next look, so the letters after are those before or a few more; had
    // its clock run on behind the notice, 3 s would have typed 60.
    player.Type("1");
    Screen seen;
    ASSERT_TRUE(player.Shows("the briefing being typed", BriefingTyped(40), 15s, &seen));
    const std::size_t lettersBefore = *LettersTyped(seen, typedTo, letters);
    term.Resize(60, 20);
    ASSERT_TRUE(player.Shows("the notice at 60 x 20", IsTooSmallNotice));
    player.Type("x");
    std::this_thread::sleep_for(3s);
    EXPECT_TRUE(IsTooSmallNotice(player.Capture()));
    term.Resize(80, 25);
    ASSERT_TRUE(
        player.Shows("the briefing drawn again", BriefingTyped(lettersBefore), ToReact, &seen));
    const std::size_t lettersAfter = *LettersTyped(seen, typedTo, letters);
    std::cout << "briefing: " << lettersBefore << " letters before the shrink, " << lettersAfter
              << " when drawn again" << std::endl;
    EXPECT_GE(lettersAfter, lettersBefore);
    EXPECT_LE(lettersAfter, lettersBefore + 10);
    // The "x" typed at the notice was dropped: the prompt waits for a key.
    const Screen prompt = BriefingScreen(letters, true);
    ASSERT_TRUE(player.ShowsExactly("the briefing at its prompt", prompt, TypingBound(letters)));
    EXPECT_TRUE(player.Keeps("the briefing's prompt", prompt, 500ms));
    player.Press("Space");

    // During the call sign. Held behind the notice longer than the whole
    // animation, which must not have run on: grown back, the screen is one
    // of its two, lit or dark (the sign may have gone dark between the last
    // look and the shrink), not the codec frame.
    ASSERT_TRUE(player.ShowsExactly("the call sign", CallSignScreen()));
    term.Resize(79, 25);
    ASSERT_TRUE(player.Shows("the notice at 79 x 25", IsTooSmallNotice));
    std::this_thread::sleep_for(6s);
    term.Resize(80, 25);
    const Screen sign = CallSignScreen();
    const Screen dark = BlankScreen();
    ASSERT_TRUE(player.Shows(
        "the call sign animation drawn again",
        [&](const Screen& screen) {
            if (screen == sign || screen == dark || ShowsCodecFrame(screen)) {
                return testing::AssertionSuccess();
            }
            return testing::AssertionFailure() << "neither the call sign nor the codec" << screen;
        },
        ToReact, &seen));
    EXPECT_TRUE(seen == sign || seen == dark) << "the animation ran on while paused" << seen;
    ASSERT_TRUE(player.AnswersLines("the first call", FirstCallLines(), 0));

    // In the room, which waits for a key: exactly as before, and the "k"
    // typed at the notice has not moved Dorvan.
    ASSERT_TRUE(player.ShowsExactly("room 1 on entry", RoomScreen(1, StartCell)));
    Cell at = StartCell;
    ASSERT_TRUE(player.Moves(1, at, "k"));
    const Screen room = RoomScreen(1, at);
    term.Resize(40, 12);
    ASSERT_TRUE(player.Shows("the notice at 40 x 12", IsTooSmallNotice));
    player.Type("k");
    std::this_thread::sleep_for(300ms);
    term.Resize(80, 25);
    ASSERT_TRUE(player.ShowsExactly("room 1 drawn again", room));
    EXPECT_TRUE(player.Keeps("room 1", room, 500ms));

    // A hundred random sizes, a few milliseconds apart, then 80 x 25 again.
    constexpr unsigned Seed = 20250611;
    std::mt19937 random(Seed);
    std::uniform_int_distribution<int> width(10, 120);
    std::uniform_int_distribution<int> height(3, 40);
    std::uniform_int_distribution<int> gap(0, 5);
    for (int i = 0; i < 100; ++i) {
        term.Resize(width(random), height(random));
        std::this_thread::sleep_for(Millis(gap(random)));
    }
    term.Resize(80, 25);
    ASSERT_TRUE(player.ShowsExactly(
        "room 1 after a hundred resizes (seed " + std::to_string(Seed) + ")", room));
    EXPECT_TRUE(player.Keeps("room 1", room, 500ms));
    ASSERT_TRUE(player.Moves(1, at, "k"));

    player.Press("Escape");
    ASSERT_TRUE(player.ShowsExactly("the menu after Escape", menu, 3s));
    player.Type("3");
    EXPECT_TRUE(player.EndsLeaving(IsGoodbyeScreen));
    EXPECT_EQ(player.Terminal().ExitStatus(), 0);
}

}  // namespace
}  // namespace e2e
