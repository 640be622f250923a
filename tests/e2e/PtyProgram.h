// A program run on a pseudo-terminal that the test holds itself, for cases a
// tmux window cannot make: hundreds of quick runs, a terminal whose other end
// is closed without a hang-up signal. The test reads everything the program
// writes and can read the terminal's settings while and after it runs.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "PseudoTerminal.h"

namespace e2e {

struct PtyOptions {
    int width = 80;
    int height = 25;
    std::vector<std::pair<std::string, std::string>> env = {
        {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    // The terminal is the program's controlling terminal (closing its other
    // end then sends a hang-up), or only its standard streams (then nothing
    // does).
    bool controlling = true;
    // Cursor position questions (ESC [ 6 n) are answered, as a terminal
    // does, with the top left corner, and device attributes questions
    // (ESC [ c) as a VT220 does.
    bool answerCursorQuestions = true;
    // The kitty keyboard protocol's question (ESC [ ? u) is answered, as
    // kitty does, with flags 0: the terminal has the protocol.
    bool keyboardProtocol = false;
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

private:
    void Drain(std::chrono::milliseconds wait);

    support::PseudoTerminal terminal_;
    pid_t pid_ = -1;
    bool exited_ = false;
    bool answerCursorQuestions_;
    termios before_{};
    std::string output_;
};

// Whether two terminal settings are the same in everything a program sets.
bool SameSettings(const termios& a, const termios& b);

}  // namespace e2e
