/*
 * Drives a program in a tmux pane and reports what it shows and does. Polled queries go over the
 * attached control client and fall back to a separate tmux process, while typing, pasting,
 * resizing and closing start a tmux process directly. The waits poll against a steady-clock
 * deadline and return a gtest result whose failure text describes the last state seen. The
 * program's pid, exit status and earlier terminal modes come from the notes of the server's
 * wrapper scripts, its running state from /proc. Closing the window changes which notes count as
 * the program's end.
 */
#include "TmuxTerminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Text.h"
#include "TmuxControl.h"

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// As a tmux target, the session's name stands for its current window and pane.
const std::string Window(TmuxServer::Session);

// Empty lines are kept, but a final line end adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// What /proc says a process is doing, for a failure message.
std::string ProcessState(pid_t pid) {
    std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream status(proc + "/status");
    std::string line;
    // Stays so when the process has no /proc entry, since the stream then yields no line.
    std::string state = "gone";
    while (std::getline(status, line)) {
        if (line.rfind("State:", 0) == 0) {
            state = line.substr(6);
        }
    }
    std::ifstream wchan(proc + "/wchan");
    std::string waiting;
    std::getline(wchan, waiting);
    std::ifstream syscall(proc + "/syscall");
    std::string call;
    std::getline(syscall, call);
    return state + ", waiting in " + (waiting.empty() ? "?" : waiting) + " (syscall " +
           (call.empty() ? "?" : call) + ")";
}

}  // namespace

// The control client attaches by the server's name, so the server must be running before it is
// made. A wrong window size marks the test as failed but does not stop the construction.
TmuxTerminal::TmuxTerminal(const std::string& command, const TerminalOptions& options)
    : server_(command, options), control_(std::make_unique<TmuxControl>(server_.Name(), Window)) {
    auto [width, height] = Size();
    if (width != options.width || height != options.height) {
        ADD_FAILURE() << "tmux made a window of " << width << " x " << height << ", not "
                      << options.width << " x " << options.height;
    }
}

// Defined here, where TmuxControl is a complete type, as the unique_ptr needs to delete it.
TmuxTerminal::~TmuxTerminal() = default;

// A command that fails over the control client, or cannot be quoted for it, is run again as a tmux
// process, which throws if it fails too. Pass only commands that change nothing, since one may run
// twice.
std::string TmuxTerminal::Query(const std::vector<std::string>& args) const {
    if (control_ != nullptr) {
        if (std::optional<std::string> out = control_->Run(args)) {
            return *out;
        }
    }
    return server_.Tmux(args);
}

std::string TmuxTerminal::Display(const std::string& format) const {
    std::string out = Query({"display-message", "-p", "-t", Window, format});
    while (!out.empty() && out.back() == '\n') {
        out.pop_back();
    }
    return out;
}

void TmuxTerminal::Type(std::string_view text) const {
    // With -l the text is sent literally, so "Enter" is five letters and not a key; "--" lets the
    // text begin with a dash.
    server_.Tmux({"send-keys", "-t", Window, "-l", "--", std::string(text)});
}

void TmuxTerminal::Press(std::string_view keyName) const {
    // Without -l tmux looks the name up as a key, such as "Enter" or "C-c".
    server_.Tmux({"send-keys", "-t", Window, std::string(keyName)});
}

void TmuxTerminal::Paste(std::string_view text) const {
    server_.Tmux({"set-buffer", "-b", "e2e-paste", "--", std::string(text)});
    // With -p tmux adds the bracketed-paste marks if the program has asked for them; -d deletes
    // the buffer after use.
    server_.Tmux({"paste-buffer", "-p", "-d", "-b", "e2e-paste", "-t", Window});
}

void TmuxSurface::Pause(Millis time) { std::this_thread::sleep_for(time); }

Screen TmuxTerminal::Capture() const {
    auto [width, height] = Size();
    std::vector<std::string> rows = SplitLines(Query({"capture-pane", "-p", "-t", Window}));
    // Brings the rows to exactly the pane's height, so that missing blank rows at the bottom do
    // not make the screen differ from an expected one.
    rows.resize(static_cast<std::size_t>(height));
    return Screen(std::move(rows), width);
}

Screen TmuxTerminal::CaptureWithHistory() const {
    auto [width, height] = Size();
    std::vector<std::string> rows =
        SplitLines(Query({"capture-pane", "-p", "-S", "-", "-E", "-", "-t", Window}));
    // Only pads, never cuts. Row 1 is the oldest line of the history: with 100 lines of it, the
    // visible screen starts at row 101.
    rows.resize(std::max(rows.size(), static_cast<std::size_t>(height)));
    return Screen(std::move(rows), width);
}

std::string TmuxTerminal::CaptureWithAttributes() const {
    // With -e the text holds the escape sequences for colours and attributes, so it is returned
    // raw and not as a Screen.
    return server_.Tmux({"capture-pane", "-p", "-e", "-t", Window});
}

Caret TmuxTerminal::GetCaret() const {
    std::istringstream in(Display("#{cursor_x} #{cursor_y} #{cursor_flag}"));
    Caret caret;
    int visible = 0;
    in >> caret.col >> caret.row >> visible;
    // tmux counts the cursor's position from 0, Caret from 1.
    caret.col += 1;
    caret.row += 1;
    caret.visible = visible != 0;
    return caret;
}

TerminalModes TmuxTerminal::Modes() const {
    // The format's fields and the variables read below are paired by position alone: a field added
    // or moved in one must be in the other too. The scroll region stays 0-based, as in
    // TerminalModes::Fresh.
    std::istringstream in(
        Display("#{cursor_flag} #{alternate_on} #{insert_flag} #{keypad_flag} "
                "#{keypad_cursor_flag} #{mouse_any_flag} #{origin_flag} #{wrap_flag} "
                "#{scroll_region_upper} #{scroll_region_lower}"));
    int caret, alternate, insert, keypad, cursorKeys, mouse, origin, wrap;
    TerminalModes modes;
    in >> caret >> alternate >> insert >> keypad >> cursorKeys >> mouse >> origin >> wrap >>
        modes.scrollTop >> modes.scrollBottom;
    modes.caretVisible = caret != 0;
    modes.alternateScreen = alternate != 0;
    modes.insert = insert != 0;
    modes.keypad = keypad != 0;
    modes.applicationCursorKeys = cursorKeys != 0;
    modes.mouse = mouse != 0;
    modes.origin = origin != 0;
    modes.autoWrap = wrap != 0;
    return modes;
}

std::pair<int, int> TmuxTerminal::Size() const {
    std::istringstream in(Display("#{pane_width} #{pane_height}"));
    int width = 0;
    int height = 0;
    in >> width >> height;
    return {width, height};
}

void TmuxTerminal::Resize(int width, int height) {
    // When this returns, tmux has taken the new size, but the program may not have redrawn yet;
    // wait for the screen before checking it.
    server_.Tmux(
        {"resize-window", "-t", Window, "-x", std::to_string(width), "-y", std::to_string(height)});
}

// The screen is tested before the clock, so `ready` runs at least once even with a timeout of 0,
// and a failure shows the very screen that was last refused. `ready` may be called many times and
// should have no side effects.
testing::AssertionResult TmuxTerminal::WaitFor(std::string_view what,
                                               const std::function<bool(const Screen&)>& ready,
                                               Millis timeout) const {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        Screen screen = Capture();
        if (ready(screen)) {
            return testing::AssertionSuccess();
        }
        if (Clock::now() > deadline) {
            return testing::AssertionFailure() << "waited " << timeout.count() << " ms for " << what
                                               << "; the screen was:" << screen;
        }
        std::this_thread::sleep_for(20ms);
    }
}

// The text must stand within one row, and blanks at its end are not found where the row ends.
testing::AssertionResult TmuxTerminal::WaitForText(std::string_view text, Millis timeout) const {
    return WaitFor(
        "\"" + std::string(text) + "\"",
        [&](const Screen& screen) { return screen.Contains(text); }, timeout);
}

// The pid is kept once found, so later calls do not read the note again. Gives -1 if no pid is
// noted in time; callers must check for that before using it.
pid_t TmuxTerminal::ProgramPid(Millis timeout) const {
    if (programPid_ > 0) {
        return programPid_;
    }
    auto deadline = Clock::now() + timeout;
    for (;;) {
        std::string text = server_.Note("pid");
        if (!text.empty()) {
            programPid_ = static_cast<pid_t>(std::stol(text));
            return programPid_;
        }
        if (Clock::now() > deadline) {
            return -1;
        }
        std::this_thread::sleep_for(20ms);
    }
}

void TmuxTerminal::Signal(int signo) const {
    pid_t pid = ProgramPid();
    // kill() with -1 would signal every process the user may signal, so a missing pid must not get
    // through.
    if (pid <= 0) {
        throw std::runtime_error("the program never started");
    }
    kill(pid, signo);
}

char TmuxTerminal::ProgramState() const {
    // Takes the pid if it is noted already, without waiting for it.
    pid_t pid = ProgramPid(0ms);
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // "pid (name) S ...": the name may hold blanks and parentheses.
    std::size_t end = stat.rfind(')');
    // In "42 (a b) S 1" the last parenthesis is at 7 and the state at 9. The npos test comes
    // before the sum, which would wrap. An ended process, with no stat file left, gives '?'.
    if (pid <= 0 || end == std::string::npos || end + 2 >= stat.size()) {
        return '?';
    }
    return stat[end + 2];
}

// The state is sampled every 10 ms, so one that passes quickly can be missed; wait for lasting
// ones, such as 'T' for stopped.
testing::AssertionResult TmuxTerminal::WaitForProgramState(char state, Millis timeout) const {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        char now = ProgramState();
        if (now == state) {
            return testing::AssertionSuccess();
        }
        if (Clock::now() > deadline) {
            return testing::AssertionFailure()
                   << "waited " << timeout.count() << " ms for the program to be in state '"
                   << state << "'; it is in '" << now << "': " << ProcessState(ProgramPid(0ms));
        }
        std::this_thread::sleep_for(10ms);
    }
}

std::string TmuxTerminal::PaneTty() const { return Display("#{pane_tty}"); }

testing::AssertionResult TmuxTerminal::WaitForInputRead(Millis timeout) const {
    const std::string tty = PaneTty();
    // O_NOCTTY keeps the pane's terminal from becoming the test's controlling terminal, and
    // O_CLOEXEC keeps the descriptor out of the processes the test starts.
    const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return testing::AssertionFailure() << "cannot open " << tty << ": " << std::strerror(errno);
    }
    auto deadline = Clock::now() + timeout;
    int unread = 0;
    // FIONREAD counts the waiting bytes without taking them from the program. A count of 0 means
    // they were read, not that the program has acted on them.
    while (ioctl(fd, FIONREAD, &unread) == 0 && unread > 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    close(fd);
    if (unread > 0) {
        return testing::AssertionFailure()
               << unread << " bytes typed were still unread after " << timeout.count() << " ms";
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult TmuxTerminal::WaitForLocalModesOff(tcflag_t off, Millis timeout) const {
    const std::string tty = PaneTty();
    const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return testing::AssertionFailure() << "cannot open " << tty << ": " << std::strerror(errno);
    }
    const auto deadline = Clock::now() + timeout;
    termios modes{};
    bool read = false;
    // The modes are read afresh before each test of them, and all the bits in `off` must be clear.
    // `read` keeps the last outcome, which tells a failed read from a timeout below.
    while ((read = tcgetattr(fd, &modes) == 0) && (modes.c_lflag & off) != 0 &&
           Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    close(fd);
    if (!read) {
        return testing::AssertionFailure() << "cannot read the modes of " << tty;
    }
    if ((modes.c_lflag & off) != 0) {
        // Prints only the bits still on, in octal as the termios flags are usually written.
        // std::dec must come before the timeout, or 500 would show as 764.
        return testing::AssertionFailure()
               << "local modes 0" << std::oct << (modes.c_lflag & off) << " still on after "
               << std::dec << timeout.count() << " ms";
    }
    return testing::AssertionSuccess();
}

std::string TmuxTerminal::SttyNow() const {
    ProcessSetup setup;
    // The -g form is the one the wrapper's notes use, so the result can be compared with
    // SttyBefore and SttyAfter as a string.
    setup.argv = {"stty", "-F", PaneTty(), "-g"};
    ProcessResult result = RunProcess(setup);
    if (result.status != 0) {
        throw std::runtime_error("stty -F " + PaneTty() + " failed: " + result.err);
    }
    return support::TrimmedRight(result.out.substr(0, result.out.find('\n')));
}

void TmuxTerminal::CloseWindow() {
    // Failure is allowed, as the pane may already be gone.
    server_.Tmux({"kill-pane", "-t", Window}, false);
    closed_ = true;
}

testing::AssertionResult TmuxTerminal::WaitForExit(Millis timeout) const {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        // Once the window is closed no prompt follows: the status is all.
        bool done = server_.HasNote("status") && (closed_ || server_.HasNote("stty-after"));
        if (done) {
            return testing::AssertionSuccess();
        }
        if (Clock::now() > deadline) {
            auto failure = testing::AssertionFailure()
                           << "the program did not end within " << timeout.count() << " ms";
            if (pid_t pid = ProgramPid(0ms); pid > 0) {
                failure << "; process " << pid << " is " << ProcessState(pid);
            }
            // A closed window has no pane to capture, and the query would throw in place of
            // reporting the failure.
            if (!closed_) {
                failure << "; the screen was:" << Capture();
            }
            return failure;
        }
        std::this_thread::sleep_for(20ms);
    }
}

// Empty until the status is noted. The value is the shell's $?: a command run without the helper
// and ended by SIGTERM gives 128 + 15 = 143.
std::optional<int> TmuxTerminal::ExitStatus() const {
    std::string text = server_.Note("status");
    if (text.empty()) {
        return std::nullopt;
    }
    return std::stoi(text);
}

std::string TmuxTerminal::SttyBefore() const {
    return support::TrimmedRight(server_.Note("stty-before"));
}

// Stays "" if the terminal went away before the wrapper could read its modes, as after CloseWindow
// on a running program.
std::string TmuxTerminal::SttyAfter() const {
    return support::TrimmedRight(server_.Note("stty-after"));
}

}  // namespace e2e
