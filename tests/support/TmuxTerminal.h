// A real terminal for end-to-end tests: a private tmux server running one
// command in a window of a chosen size. Tests type keys into it, read the
// screen back as rows of text, watch the caret, resize the window and send
// signals to the program. The command runs inside a small wrapper shell that
// records the terminal's stty modes before and after it and its exit status,
// then prints a prompt and stays alive, so the screen the program left behind
// can still be read. The server and its wrappers are TmuxServer's, the quick
// reads go over a TmuxControl client, the screens are TmuxScreen's.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Process.h"
#include "Surface.h"
#include "TmuxScreen.h"
#include "TmuxServer.h"

namespace e2e {

class TmuxControl;

class TmuxTerminal {
public:
    // What the wrapper prints once the command has ended, as a shell would
    // (followed by a blank).
    static constexpr std::string_view Prompt = TmuxServer::Prompt;

    // Starts a server and runs `command` (a shell command line) in it.
    explicit TmuxTerminal(const std::string& command, const TerminalOptions& options = {});
    ~TmuxTerminal();
    TmuxTerminal(const TmuxTerminal&) = delete;
    TmuxTerminal& operator=(const TmuxTerminal&) = delete;

    const std::string& ServerName() const { return server_.Name(); }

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
    // A command that only reads (capture-pane, display-message), over the
    // control client while it lasts, else as the server runs tmux.
    std::string Query(const std::vector<std::string>& args) const;
    std::string Display(const std::string& format) const;

    TmuxServer server_;
    // Declared after the server, so it detaches before the server is killed.
    std::unique_ptr<TmuxControl> control_;
    bool closed_ = false;
    mutable pid_t programPid_ = -1;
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

}  // namespace e2e
