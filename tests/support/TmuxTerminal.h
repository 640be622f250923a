// A real terminal for end-to-end tests: a private tmux server running one
// command in a window of a chosen size. Tests type keys into it, read the
// screen back as rows of text, watch the caret, resize the window and send
// signals to the program. The command runs inside a small wrapper shell that
// records the terminal's stty modes before and after it and its exit status,
// then prints a prompt and stays alive, so the screen the program left behind
// can still be read.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Files.h"
#include "Surface.h"

namespace e2e {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

// One captured screen, as rows of UTF-8 text with trailing blanks removed.
// Rows and columns are 1-based, columns counted in characters.
class Screen {
public:
    Screen() = default;
    Screen(std::vector<std::string> rows, int width);

    int Width() const { return width_; }
    int Height() const { return static_cast<int>(rows_.size()); }
    const std::vector<std::string>& Rows() const { return rows_; }
    // The row's text, or "" for a row outside the screen.
    const std::string& Row(int row) const;
    // `length` characters starting at (col, row), blanks beyond the row's end.
    std::string TextAt(int col, int row, int length) const;
    bool HasTextAt(int col, int row, std::string_view text) const;
    bool Contains(std::string_view text) const;
    // The first row holding `text`, or 0.
    int FindRow(std::string_view text) const;
    bool RowIsBlank(int row) const { return Row(row).empty(); }
    bool IsBlank() const;

    // Numbered rows framed by a ruler, for failure messages.
    std::string Dump() const;

    bool operator==(const Screen& other) const = default;

private:
    std::vector<std::string> rows_;
    int width_ = 0;
};

std::ostream& operator<<(std::ostream& out, const Screen& screen);

// Builds the screen a test expects: texts placed at positions, all else blank.
class ScreenLayout {
public:
    ScreenLayout(int width, int height);
    ScreenLayout& Put(int col, int row, std::string_view text);
    Screen Build() const;

private:
    int width_;
    std::vector<std::u32string> cells_;
};

// Number of characters (code points) in UTF-8 text.
std::size_t Utf8Length(std::string_view text);

struct Caret {
    int col = 0;  // 1-based
    int row = 0;  // 1-based
    bool visible = false;
};

// The terminal modes a program can leave changed behind it.
struct TerminalModes {
    bool caretVisible = true;
    bool alternateScreen = false;
    bool insert = false;
    bool keypad = false;
    bool applicationCursorKeys = false;
    bool mouse = false;
    bool origin = false;
    bool autoWrap = true;
    int scrollTop = 0;     // 0-based, as tmux reports it
    int scrollBottom = 0;  // 0-based

    // A freshly opened terminal of `height` rows.
    static TerminalModes Fresh(int height);
    bool operator==(const TerminalModes& other) const = default;
};

std::ostream& operator<<(std::ostream& out, const TerminalModes& modes);

struct TerminalOptions {
    int width = 80;
    int height = 25;
    std::string term = "xterm-256color";
    // Variables set for the command, on top of the test's own environment.
    std::vector<std::pair<std::string, std::string>> env;
    // The path of the e2e-foreground helper, or empty. When set, the command
    // runs as a shell with job control runs a foreground job (in a process
    // group of its own, holding the terminal's foreground), so SIGTSTP stops
    // it; the wrappers alone leave it in an orphaned group, where it cannot.
    std::string foregroundJobHelper;
};

class TmuxControl;

class TmuxTerminal {
public:
    // What the wrapper prints once the command has ended, as a shell would
    // (followed by a blank).
    static constexpr std::string_view Prompt = "e2e$";

    // Starts a server and runs `command` (a shell command line) in it.
    explicit TmuxTerminal(const std::string& command, const TerminalOptions& options = {});
    ~TmuxTerminal();
    TmuxTerminal(const TmuxTerminal&) = delete;
    TmuxTerminal& operator=(const TmuxTerminal&) = delete;

    const std::string& ServerName() const { return server_; }

    // Types text as it is, each character a key.
    void Type(std::string_view text) const;
    // Presses named keys: "Escape", "Enter", "C-c", "Up", "F1", ...
    void Press(std::string_view keyName) const;
    // Pastes text as a terminal does: wrapped in bracketed-paste marks when
    // the program has asked for them, line feeds sent as carriage returns.
    void Paste(std::string_view text) const;

    Screen Capture() const;
    // The rows scrolled off the top since the window opened, then the screen:
    // a last screen that filled the window is still whole here once the
    // prompt below it has scrolled its first rows away.
    Screen CaptureWithHistory() const;
    // The screen with attributes and colours as escape sequences.
    std::string CaptureWithAttributes() const;
    Caret GetCaret() const;
    TerminalModes Modes() const;
    std::pair<int, int> Size() const;  // width, height
    void Resize(int width, int height);

    // Polls the screen until `ready` holds. On timeout the result is a
    // failure naming `what` and showing the last screen.
    testing::AssertionResult WaitFor(std::string_view what,
                                     const std::function<bool(const Screen&)>& ready,
                                     Millis timeout) const;
    testing::AssertionResult WaitForText(std::string_view text, Millis timeout) const;

    // The process the command runs as (the shell command exec's into it).
    // Waits for it to have started; -1 if it never did.
    pid_t ProgramPid(Millis timeout = 5s) const;
    void Signal(int signo) const;
    // The program's state as the kernel shows it ('S' asleep, 'R' running,
    // 'T' stopped, ...), or '?' once it is gone.
    char ProgramState() const;
    testing::AssertionResult WaitForProgramState(char state, Millis timeout) const;
    // The pane's terminal device, and its `stty -g` read from outside now,
    // while the command may still be running (or stopped).
    std::string PaneTty() const;
    std::string SttyNow() const;
    // Waits until the program has read all it was typed: the pane's terminal
    // (in raw mode, where every byte counts) holds no unread input. Typing
    // returns once tmux has the keys, which a program starved of the
    // processor may read a good while later.
    testing::AssertionResult WaitForInputRead(Millis timeout) const;
    // Waits until the pane's terminal has every local mode of `off` (ECHO,
    // ICANON, ISIG, ...) turned off, as a program sets them before it reads
    // keys: typed any sooner, a key may be echoed or Ctrl+C raise SIGINT.
    testing::AssertionResult WaitForLocalModesOff(tcflag_t off, Millis timeout) const;
    // Closes the window, as a user closing the terminal does: the pane and
    // its terminal go away. Nothing can be captured after this.
    void CloseWindow();

    // Waits for the command to end; failure on timeout, with the screen.
    testing::AssertionResult WaitForExit(Millis timeout) const;
    // The command's exit status (as the shell reports it), once it has ended.
    std::optional<int> ExitStatus() const;
    // `stty -g` of the terminal just before the command and just after it.
    std::string SttyBefore() const;
    std::string SttyAfter() const;

private:
    // Kills the server (and a command that outlives it), removes the files.
    void ShutDown();
    std::string Tmux(const std::vector<std::string>& args, bool mustSucceed = true) const;
    // A command that only reads (capture-pane, display-message), over the
    // control client while it lasts, else as Tmux() runs it.
    std::string Query(const std::vector<std::string>& args) const;
    std::string Display(const std::string& format) const;
    std::string ReadFile(const std::string& name) const;

    std::string server_;
    std::unique_ptr<support::TempFolder> folder_;
    std::string dir_;
    std::string socketPath_;
    bool closed_ = false;
    mutable pid_t programPid_ = -1;
    std::unique_ptr<TmuxControl> control_;
};

// The terminal as a surface to play on.
class TmuxSurface final : public support::Surface {
public:
    explicit TmuxSurface(const TmuxTerminal& term) : term_(term) {}
    support::Rows Capture() override { return term_.Capture().Rows(); }
    int Width() const override { return term_.Size().first; }
    void Type(std::string_view keys) override { term_.Type(keys); }
    void Press(std::string_view keyName) override { term_.Press(keyName); }
    void Pause(Millis time) override;

private:
    const TmuxTerminal& term_;
};

// A program run to its end, its standard streams wired as given.
struct ProcessSetup {
    std::vector<std::string> argv;
    int stdinFd = -1;         // -1: /dev/null
    int stdoutFd = -1;        // -1: captured into ProcessResult::out
    bool newSession = false;  // setsid(), so it has no controlling terminal
    std::vector<std::pair<std::string, std::string>> env;  // set on top
    std::vector<std::string> unsetEnv;
    Millis timeout = 10s;  // then it is killed
};

struct ProcessResult {
    int status = -1;  // exit status, or 128 + the signal that ended it
    bool timedOut = false;
    std::string out;
    std::string err;
};

ProcessResult RunProcess(const ProcessSetup& setup);

// Quotes text for a POSIX shell.
std::string ShellQuote(std::string_view text);

}  // namespace e2e
