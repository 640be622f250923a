// Playing whole games of sqx on a surface (a tmux terminal, the browser's
// page): the screens a game shows on its way, built from the tests' own copy
// of the story and the game's room maps, and a player that answers the
// prompts and walks the rooms, each step once the last one's effect is on
// the screen.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "GameScreens.h"
#include "Rooms.h"
#include "StoryCopy.h"
#include "TmuxTerminal.h"

namespace e2e {

// The game types a letter every 50 ms.
inline constexpr Millis LetterTime = 50ms;

// Time to type `letters` letters, with room to spare on a busy machine.
Millis TypingBound(std::size_t letters);

// ------------------------------------------------------------- the story

// The lines of each call, from the tests' own copy of the story.
using CallLines = std::span<const std::string>;
inline CallLines FirstCallLines() { return sqxtest::FirstCallCopy; }
inline CallLines SecondCallLines() { return sqxtest::SecondCallCopy; }
inline CallLines ClosingCallLines() { return sqxtest::ClosingCallCopy; }

std::string BriefingText();
std::string TeaserText();

// Writes text from (col, row) as the game's typewriter does: "\n" goes on to
// column 1 of the next row.
ScreenLayout& PutTyped(ScreenLayout& layout, int col, int row, std::string_view text);

// The briefing typed from (1, 1) up to `letters` letters, with or without
// the key prompt under it.
Screen BriefingScreen(std::size_t letters, bool prompt);
// The call sign, alone on the screen.
Screen CallSignScreen();
Screen BlankScreen();
// The codec frame on rows 2-16 with `typed` in the dialogue band from
// (1, 18), with or without the key prompt.
Screen CodecScreen(std::string_view typed, bool prompt);
// The title banner's rows 1-16 taken from `menu`, with `typed` of the teaser
// from (1, 17), with or without the key prompt.
Screen TeaserScreen(const Screen& menu, std::string_view typed, bool prompt);

// Passes a screen that is `typedTo(n)` for some n from `atLeast` to
// `letters`: a text typed part of the way, or all of it before its prompt.
ScreenCheck TypedPart(std::string what, std::function<Screen(std::size_t)> typedTo,
                      std::size_t letters, std::size_t atLeast = 1);
// The n for which `screen` is `typedTo(n)`, if any.
std::optional<std::size_t> LettersTyped(const Screen& screen,
                                        const std::function<Screen(std::size_t)>& typedTo,
                                        std::size_t letters);

// Whether a screen shows the codec frame on rows 2-16 and nothing else on
// rows 1-17.
bool ShowsCodecFrame(const Screen& screen);
// How many macrons "¯" a row holds.
int MacronsIn(const Screen& screen, int row);

// ------------------------------------------------------------- the rooms

using support::Cell;
using support::ExitCell;
using support::StartCell;

// The room screen with Dorvan on `dorvan`, or without him.
Screen RoomScreen(int room, std::optional<Cell> dorvan);
// Where a key takes Dorvan from `from` in room `room`, by the room's rules.
Cell Step(int room, Cell from, char key);
// The keys of a shortest walk from `from` to the exit, upper-case.
std::string ShortestWalk(int room, Cell from);
// The keys of a shortest walk from `from` to the nearest floor cell whose
// four neighbours are all floor, and that cell; nullopt if there is none.
std::optional<std::pair<std::string, Cell>> WalkToCrossing(int room, Cell from);

// ------------------------------------------------------------ the player

// A player at a surface running sqx: a tmux terminal of its own, or one
// that the test holds (the browser's page).
class SqxPlayer {
public:
    explicit SqxPlayer(const TerminalOptions& options = SqxTerminal());
    explicit SqxPlayer(support::Surface& surface) : surface_(&surface) {}

    // The tmux player's terminal.
    TmuxTerminal& Terminal() const;
    Screen Capture() const { return Screen(surface_->Capture(), surface_->Width()); }
    void Type(std::string_view keys) { surface_->Type(keys); }
    void Press(std::string_view keyName) { surface_->Press(keyName); }

    // Waits for a screen that passes `check`; `seen`, if given, gets it.
    testing::AssertionResult Shows(std::string_view what, const ScreenCheck& check,
                                   Millis timeout = ToReact, Screen* seen = nullptr) const {
        return e2e::Shows(*surface_, what, check, timeout, seen);
    }
    testing::AssertionResult ShowsExactly(std::string_view what, const Screen& expected,
                                          Millis timeout = ToReact, Screen* seen = nullptr) const {
        return e2e::ShowsExactly(*surface_, what, expected, timeout, seen);
    }
    testing::AssertionResult ShowsMenu(Millis timeout = ToMenu) const;
    testing::AssertionResult CaretHidden() const;
    // The screen stays `expected` for `time` (checked every few captures).
    testing::AssertionResult Keeps(std::string_view what, const Screen& expected,
                                   Millis time) const;

    // Waits for `expected`, a screen under the key prompt, then presses
    // `keyName` to answer it.
    testing::AssertionResult Answers(std::string_view what, const Screen& expected, Millis timeout,
                                     std::string_view keyName = "Space");
    // The call sign flashes, then each line of the call types under the
    // codec frame and is answered once its prompt shows.
    testing::AssertionResult PlaysCall(std::string_view name, CallLines lines,
                                       std::string_view keyName = "Space");
    // The same from line `first` (0 the first) on, the call sign and the
    // lines before it past.
    testing::AssertionResult AnswersLines(std::string_view name, CallLines lines, std::size_t first,
                                          std::string_view keyName = "Space");
    // Room `room` is on screen with Dorvan at the start; he walks a shortest
    // way through the room the screen shows, each move once the last one
    // shows; the exit's move is typed and whatever follows is left to the
    // caller. Keys typed upper- or lower-case as asked; `moves`, if given,
    // is added the walk's length.
    testing::AssertionResult WalksRoom(int room, bool upperCase = false,
                                       std::size_t* moves = nullptr);
    // Moves Dorvan by `keys` in room `room` from `from`, each once the last
    // one shows; none of them may reach the exit. Gives where he ends.
    testing::AssertionResult Moves(int room, Cell& at, std::string_view keys);

    // From the menu: starts a game and answers the briefing and the first
    // call, each prompt once it shows, up to room 1 with Dorvan at the start.
    testing::AssertionResult ReachesRoomOne();
    // From room 1 on entry: walks rooms 1-10, odd ones in upper case, and
    // answers the second call (with Enter), the closing call (with "z") and
    // the teaser (with "q") up to `menu` again. `moves` is added the moves.
    testing::AssertionResult PlaysOnToTheMenu(const Screen& menu, std::size_t* moves = nullptr);

    // The program has ended with the terminal as it found it (same stty
    // modes, caret shown, no modes or attributes left on) and `last` in view
    // above the prompt.
    testing::AssertionResult EndsLeaving(const ScreenCheck& last) const;
    testing::AssertionResult EndsLeaving(const Screen& last) const;

private:
    std::unique_ptr<TmuxTerminal> term_;
    std::unique_ptr<TmuxSurface> tmux_;
    support::Surface* surface_;
};

}  // namespace e2e
