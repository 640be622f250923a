// A program run on a pseudo-terminal that the test holds itself, for cases a
// tmux window cannot make: hundreds of quick runs, a terminal whose other end
// is closed without a hang-up signal, terminals that answer as a kind of
// emulator does. The test reads everything the program writes, sees it on a
// screen, and can read the terminal's settings while and after it runs.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "EmulatedTerminal.h"
#include "PseudoTerminal.h"

namespace e2e {

// How the terminal at the test's end takes what the program sends. Each
// answers as it goes, from a libvterm screen that is sent everything (where
// the cursor is, ESC [ 6 n, from the screen's cursor).
enum class TerminalKind {
    // Answers where the cursor is and its device attributes (ESC [ c, as a
    // VT220); ignores the kitty keyboard protocol.
    Xterm,
    // As Xterm, and has the keyboard protocol: answers its question
    // (ESC [ ? u) with the flags on top of the screen's stack, which
    // ESC [ > f u pushes, ESC [ < n u pops and ESC [ = f ; m u sets.
    Kitty,
    // As Xterm, but as st does, takes every ESC [ ... u without >, < or =
    // (ESC [ ? u too) for "restore cursor" (ESC 8).
    St,
    // As Xterm with its alternate screen turned off (xterm's titeInhibit,
    // tmux's alternate-screen off): ESC [ ? 1049 h and l do nothing.
    NoAlternateScreen,
    // Answers nothing.
    Silent,
};

// The kitty terminal's stacks of keyboard flags, one per screen, as the
// bytes it got left them.
struct KeyboardStacks {
    int depth[2] = {0, 0};  // the normal screen's, the alternate screen's
    int deepest = 0;        // of either, at any time
    int emptyPops = 0;      // pops of an empty stack
    int emptySets = 0;      // flags set on an empty stack: the screen's own
};

struct PtyOptions {
    int width = 80;
    int height = 25;
    std::vector<std::pair<std::string, std::string>> env = {
        {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    // The terminal is the program's controlling terminal (closing its other
    // end then sends a hang-up), or only its standard streams (then nothing
    // does).
    bool controlling = true;
    TerminalKind kind = TerminalKind::Xterm;
    // What the screen showed before the program started (a shell's lines),
    // written to the stand-in terminal first.
    std::string shown;
};

class PtyProgram {
public:
    PtyProgram(const std::vector<std::string>& argv, const PtyOptions& options = {});
    ~PtyProgram();
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    pid_t Pid() const { return pid_; }
    // The terminal's settings as they were before the program started, and now.
    const termios& SettingsBefore() const { return before_; }
    termios SettingsNow() const { return terminal_.Settings(); }
    // Whether the terminal's open file, which the program shares, is
    // non-blocking now.
    bool NonBlocking() const;

    // Reads what the program writes until `text` has come (true) or the
    // time is up (false).
    // Only what was written from `from` on counts.
    bool ReadUntil(std::string_view text, std::chrono::milliseconds timeout, std::size_t from = 0);
    // Reads what the program writes for a while.
    void ReadFor(std::chrono::milliseconds wait) { Drain(wait); }
    // Everything the program has written so far.
    const std::string& Output() const { return output_; }
    // Closes the test's end of the terminal, as a terminal window that goes away.
    void CloseTerminal();
    // Sets the terminal's size, as a window that is resized: SIGWINCH goes
    // only to a program whose controlling terminal it is.
    void Resize(int width, int height) const;
    // Sends `bytes` as typed.
    void Type(std::string_view bytes) const;

    // Waits for the program to end and reads what it wrote until then: its
    // status (128 + the signal that ended it), or nothing on timeout.
    std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
    // The processor time the program has used so far, in clock ticks.
    long CpuTicks() const;
    // The program's state as /proc shows it ('T' stopped, 'S' sleeping...),
    // '?' once it is gone.
    char State() const;
    // Waits until the program is in `state`.
    bool WaitForState(char state, std::chrono::milliseconds timeout) const;

    // The stand-in terminal's screen, after everything read so far.
    const sqx::EmulatedTerminal& Screen() const { return *screen_; }
    const KeyboardStacks& Keyboard() const { return keyboard_; }

private:
    void Drain(std::chrono::milliseconds wait);
    // Sends the screen what the program wrote, and gives what the terminal
    // answers to it.
    std::string Take(std::string_view bytes);
    // What the terminal does for the control sequence ESC [ params final:
    // the bytes its screen gets instead (nullopt: the sequence itself), and
    // an answer.
    std::optional<std::string> Act(std::string_view params, char final, std::string& answers);
    // The keyboard protocol's flags asked for (?), pushed (>), popped (<) or
    // set (=) on the stack of the screen in view; false for any other leader.
    bool KeyboardFlags(char leader, int number, std::string& answers);

    support::PseudoTerminal terminal_;
    pid_t pid_ = -1;
    bool exited_ = false;
    TerminalKind kind_;
    std::unique_ptr<sqx::EmulatedTerminal> screen_;
    KeyboardStacks keyboard_;
    std::vector<int> flags_[2];  // the stacks themselves
    std::string unread_;         // a control sequence not yet whole
    termios before_{};
    std::string output_;
};

// Whether two terminal settings are the same in everything a program sets.
bool SameSettings(const termios& a, const termios& b);

}  // namespace e2e
