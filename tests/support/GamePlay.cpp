/*
 * Builds the screens the game must show, 80 by 25 with rows and columns from 1, and plays the game
 * by waiting for them. The free functions lay out whole screens from the texts and room maps the
 * tests hold; the player compares them exactly with what its surface shows and types the next key
 * only after a match. A failure is handed up at once, so a run stops at the first wrong screen.
 * ReachesRoomOne leaves room 1 unwalked on the screen, which is where PlaysOnToTheMenu starts.
 */
#include "GamePlay.h"

#include <cctype>
#include <functional>
#include <stdexcept>
#include <thread>

#include "EndChecks.h"
#include "PlayScript.h"
#include "Text.h"

namespace e2e {

namespace {

constexpr int Width = 80;
constexpr int Height = 25;

ScreenLayout& PutPrompt(ScreenLayout& layout, bool prompt) {
    return prompt ? layout.Put(25, 25, KeyPromptText) : layout;
}

// Row `row` (2-16) of the codec frame as the terminal shows it: the game's
// one byte beyond ASCII, the macron "\xAF", is U+00AF there.
std::string CodecFrameRow(int row) { return support::Latin1ToUtf8(sqxtest::CodecFrame[row - 2]); }

ScreenLayout& PutCodecFrame(ScreenLayout& layout) {
    for (int row = 2; row < 2 + sqxtest::CodecFrameRows; ++row) {
        layout.Put(6, row, CodecFrameRow(row));
    }
    return layout;
}

// The program has ended, the terminal is restored and `last`, a screen or a
// check of one, is kept above the prompt.
template <typename Last>
testing::AssertionResult EndedLeaving(const TmuxTerminal& term, const Last& last) {
    // The restore check waits for the exit and the prompt, so the capture below is taken when the
    // last screen has settled.
    if (testing::AssertionResult restored = EndedAndRestored(term, ToReact); !restored) {
        return restored;
    }
    return KeepsAboveThePrompt(term.Capture(), last);
}

}  // namespace

// Twice the time the letters should take, plus 15 seconds for a slow machine: 100 letters may take
// 200 letter times and 15 seconds.
Millis TypingBound(std::size_t letters) {
    return LetterTime * static_cast<long>(letters) * 2 + 15s;
}

std::string BriefingText() { return sqxtest::BriefingCopy; }
std::string TeaserText() { return sqxtest::TeaserCopy; }

// A newline goes back to column 1, not to `col`: "AB\nC" from column 1 of row 1 puts A and B on
// row 1 and C at column 1 of row 2. Text is placed byte by byte, so it must be ASCII, and long
// lines are not wrapped.
ScreenLayout& PutTyped(ScreenLayout& layout, int col, int row, std::string_view text) {
    int at = col;
    for (char c : text) {
        if (c == '\n') {
            at = 1;
            ++row;
        } else {
            layout.Put(at++, row, std::string_view(&c, 1));
        }
    }
    return layout;
}

Screen BriefingScreen(std::size_t letters, bool prompt) {
    ScreenLayout layout(Width, Height);
    // `letters` counts newlines too, and a count beyond the text's end gives all of it. The view
    // is of a temporary string, which lives until PutTyped has returned.
    PutTyped(layout, 1, 1, std::string_view(BriefingText()).substr(0, letters));
    return PutPrompt(layout, prompt).Build();
}

Screen CallSignScreen() {
    return ScreenLayout(Width, Height)
        .Put(35, 10, "+----+")
        .Put(35, 11, "|CALL|")
        .Put(35, 12, "+----+")
        .Put(32, 13, "PRESS SELECT")
        .Build();
}

Screen BlankScreen() { return ScreenLayout(Width, Height).Build(); }

Screen CodecScreen(std::string_view typed, bool prompt) {
    ScreenLayout layout(Width, Height);
    PutTyped(PutCodecFrame(layout), 1, 18, typed);
    return PutPrompt(layout, prompt).Build();
}

Screen TeaserScreen(const Screen& menu, std::string_view typed, bool prompt) {
    ScreenLayout layout(Width, Height);
    // The teaser is typed below what the menu left: its rows 1 to 16 stay, and only what follows
    // is new.
    for (int row = 1; row <= 16; ++row) {
        layout.Put(1, row, menu.Row(row));
    }
    PutTyped(layout, 1, 17, typed);
    return PutPrompt(layout, prompt).Build();
}

// Makes a check for a text caught while it is still being typed: the screen must match some prefix
// exactly, and that prefix must have at least `atLeast` letters.
ScreenCheck TypedPart(std::string what, std::function<Screen(std::size_t)> typedTo,
                      std::size_t letters, std::size_t atLeast) {
    return [what = std::move(what), typedTo = std::move(typedTo), letters,
            atLeast](const Screen& screen) -> testing::AssertionResult {
        if (auto typed = LettersTyped(screen, typedTo, letters); typed && *typed >= atLeast) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
               << "not " << what << " typed to at least " << atLeast << " letters" << screen;
    };
}

// Builds the screen for each count from 0 up and gives the first that matches. A newline or a
// blank changes nothing that can be seen, so counts can look alike: with "AB\nC", 2 and 3 letters
// make the same screen and the answer is 2.
std::optional<std::size_t> LettersTyped(const Screen& screen,
                                        const std::function<Screen(std::size_t)>& typedTo,
                                        std::size_t letters) {
    for (std::size_t n = 0; n <= letters; ++n) {
        if (screen == typedTo(n)) {
            return n;
        }
    }
    return std::nullopt;
}

bool ShowsCodecFrame(const Screen& screen) {
    // Only the frame and the blank rows around it are looked at, so this holds whatever text is
    // typed below.
    if (!screen.RowIsBlank(1) || !screen.RowIsBlank(17)) {
        return false;
    }
    for (int row = 2; row < 2 + sqxtest::CodecFrameRows; ++row) {
        // Five blanks, because the frame is drawn from column 6.
        if (screen.Row(row) != "     " + CodecFrameRow(row)) {
            return false;
        }
    }
    return true;
}

int MacronsIn(const Screen& screen, int row) {
    int count = 0;
    const std::string& text = screen.Row(row);
    // The macron is two bytes in UTF-8. Going on one byte after a match lands inside it, where no
    // whole macron can begin, so none is counted twice.
    for (std::size_t at = text.find("¯"); at != std::string::npos; at = text.find("¯", at + 1)) {
        ++count;
    }
    return count;
}

Screen RoomScreen(int room, std::optional<Cell> dorvan) {
    ScreenLayout layout(Width, Height);
    layout.Put(1, 1, "Life").Put(1, 2, "======").Put(10, 1, "Current Level");
    layout.Put(15, 2, std::to_string(room));
    const sqxtest::RoomCells cells = sqxtest::Room(room);
    for (std::size_t y = 0; y < cells.size(); ++y) {
        // The map's cell (0, 0) is at column 30 of row 8, so cell (3, 2) is at column 33 of row
        // 10.
        layout.Put(30, 8 + static_cast<int>(y), cells[y]);
    }
    // Drawn after the map so that the "!" replaces the cell he stands on. Without a cell, the room
    // is shown with nobody in it.
    if (dorvan) {
        layout.Put(30 + dorvan->x, 8 + dorvan->y, "!");
    }
    return layout.Build();
}

Cell Step(int room, Cell from, char key) { return support::Step(sqxtest::Room(room), from, key); }

std::string ShortestWalk(int room, Cell from) {
    return support::ShortestWalk(sqxtest::Room(room), from);
}

std::optional<std::pair<std::string, Cell>> WalkToCrossing(int room, Cell from) {
    const sqxtest::RoomCells cells = sqxtest::Room(room);
    // A crossing is a cell with floor above, left, below and right, so that a step in each
    // direction is possible from where the walk ends.
    auto walk = support::ShortestWalkTo(cells, from, [&cells](Cell at) {
        return support::IsFloor(cells, {at.x, at.y - 1}) &&
               support::IsFloor(cells, {at.x - 1, at.y}) &&
               support::IsFloor(cells, {at.x, at.y + 1}) &&
               support::IsFloor(cells, {at.x + 1, at.y});
    });
    if (!walk) {
        return std::nullopt;
    }
    return std::pair{walk->keys, walk->end};
}

// ------------------------------------------------------------ the player

SqxPlayer::SqxPlayer(const TerminalOptions& options)
    : term_(std::make_unique<TmuxTerminal>(ShellQuote(SqxProgram()), options)),
      tmux_(std::make_unique<TmuxSurface>(*term_)),
      surface_(tmux_.get()) {}

TmuxTerminal& SqxPlayer::Terminal() const {
    // A player can be on a surface that isn't tmux, and then has no terminal to give. Checks that
    // ask tmux about the caret or the end come through here and throw at once.
    if (!term_) {
        throw std::logic_error("this player plays no tmux terminal");
    }
    return *term_;
}

testing::AssertionResult SqxPlayer::ShowsMenu(Millis timeout) const {
    return Shows("the menu", IsMenuScreen, timeout);
}

testing::AssertionResult SqxPlayer::CaretHidden() const {
    Caret caret = Terminal().GetCaret();
    if (!caret.visible) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "the caret shows at (" << caret.col << ", " << caret.row << ")";
}

testing::AssertionResult SqxPlayer::Keeps(std::string_view what, const Screen& expected,
                                          Millis time) const {
    auto until = std::chrono::steady_clock::now() + time;
    // The screen is looked at before the time is, so even a `time` of 0 compares it once. The
    // first difference ends the wait.
    do {
        Screen screen = Capture();
        if (screen != expected) {
            return testing::AssertionFailure()
                   << what << " did not stay; expected:" << expected << "seen:" << screen;
        }
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < until);
    return testing::AssertionSuccess();
}

testing::AssertionResult SqxPlayer::Answers(std::string_view what, const Screen& expected,
                                            Millis timeout, std::string_view keyName) {
    testing::AssertionResult shown = ShowsExactly(what, expected, timeout);
    // The key goes out only once the screen is right; typed sooner, it could be taken by whatever
    // was showing before.
    if (shown) {
        Press(keyName);
    }
    return shown;
}

testing::AssertionResult SqxPlayer::PlaysCall(std::string_view name, CallLines lines,
                                              std::string_view keyName) {
    std::string call(name);
    if (auto sign = ShowsExactly("the call sign of " + call, CallSignScreen()); !sign) {
        return sign;
    }
    return AnswersLines(name, lines, 0, keyName);
}

testing::AssertionResult SqxPlayer::AnswersLines(std::string_view name, CallLines lines,
                                                 std::size_t first, std::string_view keyName) {
    std::string call(name);
    // `first` lets a caller that has already answered some lines go on from there. It counts from
    // 0, while messages count from 1.
    for (std::size_t line = first; line < lines.size(); ++line) {
        std::string what = call + ", line " + std::to_string(line + 1) + " at its prompt";
        std::string_view text = lines[line];
        Screen seen;
        testing::AssertionResult shown =
            ShowsExactly(what, CodecScreen(text, true), TypingBound(text.size() + 100), &seen);
        if (!shown) {
            return shown;
        }
        // The two mouths are macrons, the only letters beyond ASCII the game
        // draws: the exact match holds them, this names them.
        if (int macrons = MacronsIn(seen, 11); macrons != 4) {
            return testing::AssertionFailure() << what << ": " << macrons << " macrons on row 11";
        }
        Press(keyName);
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult SqxPlayer::Moves(int room, Cell& at, std::string_view keys) {
    for (char key : keys) {
        // The expected cell is worked out before the key is typed, and `at` takes it only when the
        // screen agrees. After a failure, `at` is still the last cell that was seen to be right.
        Cell next = Step(room, at, key);
        Type(std::string_view(&key, 1));
        std::string what = "room " + std::to_string(room) + ": Dorvan at (" +
                           std::to_string(next.x) + ", " + std::to_string(next.y) + ") after " +
                           std::string(1, key);
        if (auto moved = ShowsExactly(what, RoomScreen(room, next)); !moved) {
            return moved;
        }
        at = next;
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult SqxPlayer::WalksRoom(int room, bool upperCase, std::size_t* moves) {
    std::string name = "room " + std::to_string(room);
    Screen entry;
    if (auto entered =
            ShowsExactly(name + " on entry", RoomScreen(room, StartCell), ToReact, &entry);
        !entered) {
        return entered;
    }
    // Solved as the screen shows it, which is the room's map here.
    support::RoomCells cells;
    for (int y = 0; y < support::RoomRows; ++y) {
        cells[static_cast<std::size_t>(y)] = entry.TextAt(30, 8 + y, support::RoomColumns);
    }
    std::string walk = support::ShortestWalk(cells, StartCell);
    // This must come before the last key is split off below: with an empty walk, size() - 1 would
    // wrap round to a huge number.
    if (walk.empty()) {
        return testing::AssertionFailure() << name << " has no way to its exit";
    }
    // Added to, not set, so that one counter can run through several rooms; null means that nobody
    // is counting.
    if (moves != nullptr) {
        *moves += walk.size();
    }
    if (!upperCase) {
        for (char& key : walk) {
            key = static_cast<char>(std::tolower(static_cast<unsigned char>(key)));
        }
    }
    Cell at = StartCell;
    // All keys but the last are checked move by move. The last one leaves the room, so no screen
    // of this room follows it: with a walk of "DDR", the two D's go through Moves and the R is
    // typed alone below. The caller's next check sees where it led.
    if (auto moved = Moves(room, at, std::string_view(walk).substr(0, walk.size() - 1)); !moved) {
        return moved;
    }
    Type(std::string_view(walk).substr(walk.size() - 1));
    return testing::AssertionSuccess();
}

testing::AssertionResult SqxPlayer::ReachesRoomOne() {
    if (auto menu = ShowsMenu(); !menu) {
        return menu;
    }
    Type("1");
    std::size_t letters = BriefingText().size();
    auto briefing =
        Answers("the briefing at its prompt", BriefingScreen(letters, true), TypingBound(letters));
    if (!briefing) {
        return briefing;
    }
    if (auto call = PlaysCall("the first call", FirstCallLines()); !call) {
        return call;
    }
    return ShowsExactly("room 1 on entry", RoomScreen(1, StartCell));
}

testing::AssertionResult SqxPlayer::PlaysOnToTheMenu(const Screen& menu, std::size_t* moves) {
    for (int room = 1; room <= 10; ++room) {
        // The second call comes between leaving room 4 and entering room 5, so it is answered
        // before the room is waited for.
        if (room == 5) {
            if (auto call = PlaysCall("the second call", SecondCallLines(), "Enter"); !call) {
                return call;
            }
        }
        // Odd rooms are walked in upper case and even ones in lower case, so one game tries both.
        if (auto walked = WalksRoom(room, room % 2 == 1, moves); !walked) {
            return walked;
        }
    }
    // The calls and the teaser are answered with different keys, Enter, z and q, since any of them
    // should do at a prompt.
    if (auto call = PlaysCall("the closing call", ClosingCallLines(), "z"); !call) {
        return call;
    }
    const std::string teaser = TeaserText();
    auto answered = Answers("the teaser at its prompt", TeaserScreen(menu, teaser, true),
                            TypingBound(teaser.size()), "q");
    if (!answered) {
        return answered;
    }
    // The game must come back to the same menu it was started from, letter for letter.
    return ShowsExactly("the menu again", menu);
}

testing::AssertionResult SqxPlayer::EndsLeaving(const ScreenCheck& last) const {
    return EndedLeaving(Terminal(), last);
}

testing::AssertionResult SqxPlayer::EndsLeaving(const Screen& last) const {
    return EndedLeaving(Terminal(), last);
}

}  // namespace e2e
