// A console for tests: a virtual clock that jumps to the next thing that
// happens, a timeline of bytes arriving and of the window's resizes at given
// times, answers handed out one per key read, and a snapshot of the view at
// every key read. Its window shows what a player would see, through the one
// presenter, applied cell by cell; while it is too small the notice shows
// and the game's clock stands still, as on every back end. A whole game
// runs in milliseconds of real time.
#pragma once

#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "CellFrame.h"
#include "Console.h"
#include "ExitStatus.h"
#include "Presenter.h"

namespace sqx {

struct Snapshot {
    std::int64_t TimeMs = 0;                 // on the virtual clock, which does not wrap
    std::array<std::string, ViewRows> Rows;  // each 80 bytes
    int CursorX = 1;
    int CursorY = 1;
    int ViewTop = 1;
    // Row r (1..25) with trailing blanks removed.
    std::string Row(int r) const;
    // The view as text: rows without trailing blanks, joined by "\n".
    std::string Text() const;
};

// The program ended through the console (Ctrl+C): carries the status.
struct ProgramEnded {
    int Status;
};

// A key read found no key and nothing left to answer with.
class ScriptExhausted : public std::runtime_error {
public:
    explicit ScriptExhausted(const Snapshot& last);
    Snapshot Last;
};

class ScriptedConsole : public Console {
public:
    // Decides the bytes to type at a key read that finds the queue empty;
    // an empty result means the script has nothing more to say.
    using Responder = std::function<std::string(const Snapshot&)>;

    // The virtual clock starts at startMs.
    explicit ScriptedConsole(std::int64_t startMs = 0) : now_(startMs) {}

    // Bytes that arrive at virtual time atMs (as one read of the terminal).
    ScriptedConsole& At(std::int64_t atMs, std::string bytes);
    // The window becomes `size` at virtual time atMs.
    ScriptedConsole& ResizeAt(std::int64_t atMs, TerminalSize size);
    // The name that opens the small-window notice.
    ScriptedConsole& Named(std::string gameName);
    // Keeps the window's rows at every frame presented (Frames()).
    ScriptedConsole& KeepFrames() {
        keepFrames_ = true;
        return *this;
    }
    // Answers for the key reads that find the queue empty, one each, in order,
    // once every arrival on the timeline has been delivered.
    ScriptedConsole& Answer(std::string bytes);
    ScriptedConsole& Answers(std::initializer_list<std::string> answers);
    // Asked after the answers are used up.
    ScriptedConsole& OnKeyWait(Responder responder);
    // Decodes the bytes as the terminal console does in a UTF-8 locale (the
    // default) or in one that is not.
    ScriptedConsole& Utf8Locale(bool utf8) {
        SetUtf8Input(utf8);
        return *this;
    }

    const std::vector<Snapshot>& Reads() const { return reads_; }
    // The window as the player sees it now.
    const CellScreen& Seen() const { return seen_; }
    struct Frame {
        std::int64_t TimeMs;            // on the virtual clock
        std::vector<std::string> Rows;  // the window's, trailing blanks removed
    };
    const std::vector<Frame>& Frames() const { return frames_; }
    // The game's clock now: the virtual one less the time it stood still.
    std::int64_t GameMs() { return NowMs(); }
    std::int64_t Now() const { return now_; }
    Snapshot Capture() const;

protected:
    std::int64_t SourceNow() override { return now_; }
    void Present() override;
    void AwaitInput(std::optional<std::int64_t> deadlineMs) override;
    [[noreturn]] void Break() override { throw ProgramEnded{ExitStatus::Break}; }
    void BeforeKeyWait() override;
    void OnKeyRead() override { reads_.push_back(Capture()); }

private:
    struct Arrival {
        std::int64_t AtMs;
        std::string Bytes;
        std::optional<TerminalSize> Size;  // a resize, not bytes
    };
    void Insert(Arrival arrival);

    std::vector<Arrival> timeline_;  // kept sorted by time
    std::deque<std::string> answers_;
    Responder responder_;
    std::vector<Snapshot> reads_;
    std::int64_t now_ = 0;
    Presenter presenter_{XtermCaps(), GlyphTable::Utf8(), "The game"};
    CellScreen seen_;
    bool keepFrames_ = false;
    std::vector<Frame> frames_;
};

// Runs a program body on the scripted console, as the terminal would run it:
// returns the body's result, or the status it ended with.
int RunScripted(ScriptedConsole& console, int (*body)());

}  // namespace sqx
