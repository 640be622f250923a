// The player by ear: one who knows sqx --reader only by the lines it says,
// never by a screen, and plays it through on any surface that carries the
// lines (a pseudo-terminal's bytes, ssh, a tmux pane with wine's console).
// Each surface brings its ear, which turns what reaches it into whole lines;
// the player, the same on all of them, answers the lines with keys.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "TmuxTerminal.h"

namespace e2e {

class PtyProgram;

// What the player hears, a line at a time, and the keys it types.
class Ear {
public:
    Ear() = default;
    Ear(const Ear&) = delete;
    Ear& operator=(const Ear&) = delete;
    virtual ~Ear() = default;

    // The next line said, or "" when none comes in `timeout`. A blank line
    // says nothing and is never given.
    std::string Next(Millis timeout = 15s);
    const std::vector<std::string>& Heard() const { return heard_; }
    // The line before the last one heard, "" if none.
    std::string BeforeLast() const;
    virtual void Type(std::string_view keys) = 0;

protected:
    // Listens for about `wait`, handing each whole line that came to Hear().
    virtual void Listen(Millis wait) = 0;
    void Hear(std::string line);

private:
    std::deque<std::string> unheard_;
    std::vector<std::string> heard_;
};

// A terminal's bytes as they come to it, split at each CR LF, the control
// sequences that a terminal acts on silently left out.
class BytesEar final : public Ear {
public:
    explicit BytesEar(PtyProgram& program) : program_(program) {}
    void Type(std::string_view keys) override;

private:
    void Listen(Millis wait) override;

    PtyProgram& program_;
    std::size_t read_ = 0;
};

// A tmux pane's text, its history first, as lines appended: every row above
// the one the caret is on is said, once. A row filled to the pane's width
// goes on in the next one, as the console wraps a long line.
class PaneEar final : public Ear {
public:
    explicit PaneEar(const TmuxTerminal& term) : term_(term) {}
    void Type(std::string_view keys) override { term_.Type(keys); }
    // Rows scrolled out of the pane's history before they were read would go
    // unheard: true while none has.
    bool HistoryWhole() const;

private:
    void Listen(Millis wait) override;
    std::vector<std::string> Rows() const;

    const TmuxTerminal& term_;
    std::size_t rowsRead_ = 0;
    std::string wrapped_;  // a line's rows so far, while it runs to the width
};

// From the first line to room 1's words: 1 at the menu, a key at each prompt.
// Fails the test (fatally) when nothing more is said on the way.
void ListenToRoomOne(Ear& ear);

// What a whole game told the player, counted as it went.
struct GameHeard {
    int calls = 0;
    int prompts = 0;
    std::vector<int> rooms;
};

// Plays from the first line to the quit: 1 at the menu, a key at each
// prompt, each room read row by row (Tab) and walked by its shortest way,
// each move's words checked against the room's rows, and 3 at the menu that
// follows the end. Fails the test (fatally) when a line is not what the
// game must say there.
void PlayAWholeGameByEar(Ear& ear, GameHeard& game);
// The end of a whole game: the goodbye's two lines, every call, every room
// in order, every prompt.
void ExpectTheWholeGameHeard(Ear& ear, const GameHeard& game);

}  // namespace e2e
