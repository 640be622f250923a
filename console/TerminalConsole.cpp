// The real terminal behind the console.
//
// Output: each Present() compares the view with what the terminal was last
// sent and sends only the cells that differ, cursor moves included, built in
// one buffer and written with one write(); a frame that changes nothing
// sends nothing. The sequences come from the terminfo entry of TERM, read
// through the terminal library. Input: the bytes are read from the terminal
// and decoded by KeyDecoder, so no terminfo entry can turn a cursor key into
// Escape.
//
// Sequences sent:
//   smcup / rmcup (terminfo)  alternate screen on / off
//   clear, cup, sgr0          clear, cursor to (row, column), plain text
//   civis / cnorm             caret hidden while the cursor is out of view
//   bel                       a beep, for a byte 7 written
//   ESC [ ? 2004 h / l        bracketed paste on (a paste is not typing) / off
//   ESC ] 2 ; title BEL       window title: the program's path, then
//                             "(Inactive <path>)" once the program has ended
//
// Every exit leaves the terminal as it was found, through RestoreTerminal():
// return from the program, exit() from deep code (an atexit handler), fatal
// signals (handlers that restore, then exit or re-raise) and std::terminate.
// It only writes prepared bytes and calls tcsetattr, so a signal handler may
// run it. After the alternate screen is left the last view is printed again
// on the normal screen, so it stays in sight above the shell's prompt.

#include "TerminalConsole.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "Console.h"
#include "apassert.h"

namespace sqx {

namespace {

constexpr int HangupStatus = 255;
constexpr int InputFd = STDIN_FILENO;
constexpr int OutputFd = STDOUT_FILENO;
constexpr const char* PasteOn = "\x1b[?2004h";
constexpr const char* PasteOff = "\x1b[?2004l";

// Fixed-size text built without allocating, for use in signal handlers.
template <std::size_t N>
struct FixedText {
    char Bytes[N];
    std::size_t Length = 0;
    void Add(const char* s, std::size_t n) {
        if (n > N - Length) n = N - Length;
        std::memcpy(Bytes + Length, s, n);
        Length += n;
    }
    void Add(const char* s) {
        if (s != nullptr) Add(s, std::strlen(s));
    }
    void Clear() { Length = 0; }
};

void WriteAll(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

void WriteAll(int fd, const std::string& bytes) { WriteAll(fd, bytes.data(), bytes.size()); }

// Whether a terminfo string is there: absent is null, cancelled is (char*)-1.
bool HasString(const char* value) {
    return value != nullptr && reinterpret_cast<std::intptr_t>(value) != -1;
}

// Where cell (row, column) of the view, both counted from 0, is kept in a
// row-by-row copy of the view.
std::size_t CellIndex(int row, int column) {
    return static_cast<std::size_t>(row) * GridColumns + static_cast<std::size_t>(column);
}

// A terminfo string with its padding worked out, or "" when absent.
// A terminfo string as bytes to send: padding such as "$<5>" is worked out
// (the terminal library leaves it in place until the string is output).
std::string Padded(const char* value) {
    static std::string* collecting = nullptr;
    std::string result;
    collecting = &result;
    tputs(value, 1, [](int c) { return collecting->push_back(static_cast<char>(c)), c; });
    collecting = nullptr;
    return result;
}

// A terminfo string ready to send, or "" when the terminal has none.
std::string Capability(const char* name) {
    char* value = tigetstr(name);
    return HasString(value) ? Padded(value) : std::string();
}

bool TerminalHasTitles(const char* term) {
    if (tigetflag("hs") > 0 && !Capability("tsl").empty()) return true;
    static const char* const titled[] = {"xterm", "tmux",  "screen", "rxvt",  "alacritty",
                                         "kitty", "foot",  "vte",    "gnome", "konsole",
                                         "st-",   "putty", "wezterm"};
    for (const char* prefix : titled) {
        if (std::strncmp(term, prefix, std::strlen(prefix)) == 0) return true;
    }
    return false;
}

class TerminalConsole;
TerminalConsole* active = nullptr;

class TerminalConsole final : public Console {
public:
    TerminalConsole(const char* programPath, const char* term);
    ~TerminalConsole() override { Restore(); }

    // Signal-safe: the prepared bytes and tcsetattr, then the last view.
    void Restore();

protected:
    std::int32_t NowMs() override;
    void Present() override;
    void AwaitInput(std::optional<std::int32_t> deadlineMs) override;
    [[noreturn]] void Break() override { std::exit(HangupStatus); }

private:
    using Clock = std::chrono::steady_clock;

    void PrepareGlyphs();
    void PrepareSequences(const char* programPath, const char* term);
    void EnterProgramMode();
    void InstallSignalHandlers();
    void HandleSignals();
    void Suspend();
    void Resize();
    void PauseClock(bool paused);
    void DrawView(std::string& frame);
    void DrawNotice(std::string& frame);
    void MoveTo(std::string& frame, int row, int column);
    bool ClearingIsShorter() const;
    void ReadInput();
    [[noreturn]] void Hangup() { std::exit(HangupStatus); }
    static void OnSignal(int signal);
    static void OnFatalSignal(int signal);

    Clock::time_point start_ = Clock::now();
    Clock::duration paused_{};
    Clock::time_point pausedSince_{};
    bool clockPaused_ = false;

    termios saved_{};
    termios program_{};
    std::atomic<bool> restored_{false};
    FixedText<256> leaveBytes_;               // what undoes our modes, in order
    std::string enterBytes_;                  // what sets them, at the start and after a suspend
    std::string pendingBytes_;                // sent ahead of the next frame
    volatile std::sig_atomic_t entered_ = 0;  // the enter bytes reached the terminal
    FixedText<512> inactiveTitle_;
    std::string clear_;
    std::string caretOn_;
    std::string caretOff_;
    const char* cursorAddress_ = nullptr;
    bool skipLastCell_ = false;  // writing it would scroll the terminal

    // The bytes each cell value is shown as, in the user's locale.
    char glyph_[256][MB_LEN_MAX]{};
    std::size_t glyphLength_[256]{};

    int selfPipe_[2] = {-1, -1};
    int timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    volatile std::sig_atomic_t resized_ = 0;
    volatile std::sig_atomic_t stopRequested_ = 0;
    volatile std::sig_atomic_t continued_ = 0;

    std::vector<unsigned char> shown_;  // the view as the terminal shows it
    std::uint64_t shownVersion_ = ~std::uint64_t{0};
    int beepsRung_ = 0;
    std::string bell_;
    int physicalRow_ = -1;  // where the terminal's cursor is, -1 if unknown
    int physicalColumn_ = -1;
    bool caretShown_ = true;
    bool fullRedraw_ = true;
    bool tooSmall_ = false;
    int lines_ = 0;
    int columns_ = 0;
};

TerminalConsole::TerminalConsole(const char* programPath, const char* term)
    : shown_(static_cast<std::size_t>(GridColumns) * ViewRows, ' ') {
    tcgetattr(InputFd, &saved_);
    program_ = saved_;
    program_.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    program_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    program_.c_cc[VMIN] = 1;
    program_.c_cc[VTIME] = 0;
    SetUtf8Input(MB_CUR_MAX > 1);
    PrepareGlyphs();
    PrepareSequences(programPath, term);

    active = this;
    InstallSignalHandlers();
    EnterProgramMode();
    Resize();
    if (TerminalHasTitles(term)) pendingBytes_ += std::string("\x1b]2;") + programPath + "\a";
}

void TerminalConsole::PrepareGlyphs() {
    for (int b = 0; b < 256; ++b) {
        wchar_t wide = L' ';
        if ((b >= 0x20 && b < 0x7f) || b >= 0xa0) wide = static_cast<wchar_t>(b);
        std::mbstate_t state{};
        std::size_t n = std::wcrtomb(glyph_[b], wide, &state);
        if (n == static_cast<std::size_t>(-1) || wcwidth(wide) != 1) {
            // Not in this locale's character set: something plain instead.
            glyph_[b][0] = (b == 0xaf) ? '-' : '?';
            n = 1;
        }
        glyphLength_[b] = n;
    }
}

void TerminalConsole::PrepareSequences(const char* programPath, const char* term) {
    const std::string leaveAlternate = Capability("rmcup");
    leaveBytes_.Add(Capability("sgr0").c_str());
    // Without an alternate screen the game drew on the normal one: clear it,
    // so the last view printed after this stands alone above the prompt.
    leaveBytes_.Add((leaveAlternate.empty() ? Capability("clear") : leaveAlternate).c_str());
    // After rmcup, which may bring back a saved caret state.
    leaveBytes_.Add(Capability("cnorm").c_str());
    leaveBytes_.Add(PasteOff);
    enterBytes_ = Capability("smcup") + Capability("sgr0") + PasteOn;
    clear_ = Capability("clear");
    caretOn_ = Capability("cnorm");
    caretOff_ = Capability("civis");
    bell_ = Capability("bel");
    cursorAddress_ = tigetstr("cup");
    skipLastCell_ = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
    if (TerminalHasTitles(term)) {
        inactiveTitle_.Add("\x1b]2;(Inactive ");
        inactiveTitle_.Add(programPath);
        inactiveTitle_.Add(")\a");
    }
}

// The modes are set now; their bytes go out with the next frame, in its write.
void TerminalConsole::EnterProgramMode() {
    tcsetattr(InputFd, TCSADRAIN, &program_);
    pendingBytes_ = enterBytes_ + pendingBytes_;
    fullRedraw_ = true;
    caretShown_ = true;
}

void TerminalConsole::Restore() {
    if (restored_.exchange(true)) return;
    // One write: what undoes our modes (if they ever reached the terminal),
    // the last view again on the normal screen, rows up to the last one with
    // anything on it, trailing blanks left out, and the title.
    constexpr std::size_t ViewBytes = std::size_t{GridColumns} * ViewRows * MB_LEN_MAX + ViewRows;
    static FixedText<sizeof leaveBytes_.Bytes + ViewBytes + sizeof inactiveTitle_.Bytes> view;
    view.Clear();
    if (entered_) view.Add(leaveBytes_.Bytes, leaveBytes_.Length);
    const ScreenModel& screen = Screen();
    int lastRow = 0;
    for (int r = 1; r <= ViewRows; ++r) {
        if (screen.ViewRow(r).find_last_not_of(' ') != std::string_view::npos) lastRow = r;
    }
    for (int r = 1; r <= lastRow; ++r) {
        std::string_view row = screen.ViewRow(r);
        const std::size_t end = row.find_last_not_of(' ') + 1;  // 0 for a blank row
        for (std::size_t c = 0; c < end; ++c) {
            const auto b = static_cast<unsigned char>(row[c]);
            view.Add(glyph_[b], glyphLength_[b]);
        }
        view.Add("\n", 1);
    }
    view.Add(inactiveTitle_.Bytes, inactiveTitle_.Length);
    WriteAll(OutputFd, view.Bytes, view.Length);
    tcsetattr(InputFd, TCSADRAIN, &saved_);
}

std::int32_t TerminalConsole::NowMs() {
    const Clock::time_point now = Clock::now();
    Clock::duration running = now - start_ - paused_;
    if (clockPaused_) running -= now - pausedSince_;
    return static_cast<std::int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(running).count());
}

// The clock stands still while the game cannot be seen (terminal too small,
// or the process stopped), so no pause runs out unseen.
void TerminalConsole::PauseClock(bool paused) {
    if (paused == clockPaused_) return;
    if (paused) {
        pausedSince_ = Clock::now();
    } else {
        paused_ += Clock::now() - pausedSince_;
    }
    clockPaused_ = paused;
}

void TerminalConsole::Present() {
    if (restored_) return;
    if (!tooSmall_ && !fullRedraw_ && Screen().Version() == shownVersion_) return;
    std::string frame = std::move(pendingBytes_);
    pendingBytes_.clear();
    if (!frame.empty()) entered_ = 1;
    if (tooSmall_) {
        DrawNotice(frame);
    } else {
        DrawView(frame);
    }
    WriteAll(OutputFd, frame);
}

void TerminalConsole::MoveTo(std::string& frame, int row, int column) {
    if (row == physicalRow_ && column == physicalColumn_) return;
    constexpr int ShortHop = 6;  // rewriting a few cells is shorter than a cursor move
    if (row == physicalRow_ && physicalColumn_ >= 0 && column > physicalColumn_ &&
        column - physicalColumn_ <= ShortHop) {
        for (int c = physicalColumn_; c < column; ++c) {
            const unsigned char b = shown_[CellIndex(row, c)];
            frame.append(glyph_[b], glyphLength_[b]);
        }
    } else {
        frame += Padded(tiparm(cursorAddress_, row, column));
    }
    physicalRow_ = row;
    physicalColumn_ = column;
}

void TerminalConsole::DrawView(std::string& frame) {
    const ScreenModel& screen = Screen();
    if (!fullRedraw_ && ClearingIsShorter()) fullRedraw_ = true;
    if (fullRedraw_) {
        frame += clear_;
        std::fill(shown_.begin(), shown_.end(), ' ');
        physicalRow_ = physicalColumn_ = 0;
    }
    for (int r = 0; r < ViewRows; ++r) {
        std::string_view row = screen.ViewRow(r + 1);
        for (int c = 0; c < GridColumns; ++c) {
            const auto b = static_cast<unsigned char>(row[static_cast<std::size_t>(c)]);
            unsigned char& shown = shown_[CellIndex(r, c)];
            if (shown == b) continue;
            if (skipLastCell_ && r == lines_ - 1 && c == columns_ - 1) continue;
            MoveTo(frame, r, c);
            frame.append(glyph_[b], glyphLength_[b]);
            shown = b;
            // At the right margin the terminal's cursor position is unclear.
            physicalColumn_ = (c + 1 < columns_) ? c + 1 : -1;
        }
    }
    const bool caret = screen.CursorInView();
    if (caret) {
        MoveTo(frame, screen.CursorY() - screen.ViewTop(), screen.CursorX() - 1);
    } else if (caretOff_.empty()) {
        // A terminal that cannot hide its caret gets it parked in the corner.
        MoveTo(frame, lines_ - 1, columns_ - 1);
    }
    if (caret != caretShown_ || fullRedraw_) {
        frame += caret ? caretOn_ : caretOff_;
        caretShown_ = caret;
    }
    if (screen.Beeps() != beepsRung_) {
        frame += bell_;  // once a frame, however many beeps came since the last
        beepsRung_ = screen.Beeps();
    }
    shownVersion_ = screen.Version();
    fullRedraw_ = false;
}

// After a clear of the screen most changed cells become blank: clearing the
// terminal and drawing what is left is then less to send than every blank.
bool TerminalConsole::ClearingIsShorter() const {
    int changed = 0;
    int filled = 0;
    for (int r = 1; r <= ViewRows; ++r) {
        std::string_view row = Screen().ViewRow(r);
        for (int c = 0; c < GridColumns; ++c) {
            const char b = row[static_cast<std::size_t>(c)];
            if (b != ' ') ++filled;
            if (static_cast<unsigned char>(b) != shown_[CellIndex(r - 1, c)]) ++changed;
        }
    }
    return changed > filled + 64;
}

// "by 1 row", "by 3 columns": how much larger the window must get.
std::string Shortfall(int have, int need, const char* unit) {
    if (have >= need) return {};
    const int missing = need - have;
    return " by " + std::to_string(missing) + " " + unit + (missing == 1 ? "" : "s");
}

void TerminalConsole::DrawNotice(std::string& frame) {
    if (!fullRedraw_) return;  // already on screen
    const std::string rows = Shortfall(lines_, ViewRows, "row");
    const std::string cols = Shortfall(columns_, GridColumns, "column");
    const std::string notice[] = {
        "Snurfle Quandrivex needs a terminal of at least 80 columns by 25 rows.",
        "This one is " + std::to_string(columns_) + " x " + std::to_string(lines_) + ".",
        "Please make the window larger" + rows + (rows.empty() || cols.empty() ? "" : " and") +
            cols + ".",
        "The game is paused until then. Ctrl+C quits.",
    };
    frame += clear_;
    frame += caretOff_;
    caretShown_ = false;
    int y = 0;
    for (const std::string& line : notice) {
        // Word-wrapped to whatever width there is.
        std::size_t at = 0;
        while (at < line.size() && y < lines_) {
            std::size_t take =
                std::min<std::size_t>(static_cast<std::size_t>(columns_), line.size() - at);
            if (at + take < line.size()) {
                const std::size_t space = line.rfind(' ', at + take);
                if (space != std::string::npos && space > at) take = space - at;
            }
            frame += Padded(tiparm(cursorAddress_, y++, 0));
            frame.append(line, at, take);
            at += take;
            while (at < line.size() && line[at] == ' ') ++at;
        }
    }
    physicalRow_ = physicalColumn_ = -1;
    // Drawn whole once; the view is drawn whole once there is room again.
    fullRedraw_ = false;
}

void TerminalConsole::AwaitInput(std::optional<std::int32_t> deadlineMs) {
    // The wake-up is a timer armed at the deadline itself: a poll time-out
    // may fire late by a thousandth of its length, 5 ms on a 5 s pause.
    itimerspec wake{};
    if (deadlineMs && !clockPaused_) {
        const auto at = start_ + paused_ + std::chrono::milliseconds(*deadlineMs);
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
        wake.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        wake.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        if (wake.it_value.tv_sec == 0 && wake.it_value.tv_nsec == 0) wake.it_value.tv_nsec = 1;
    }
    timerfd_settime(timer_, TFD_TIMER_ABSTIME, &wake, nullptr);  // all zero disarms it
    pollfd fds[3] = {{InputFd, POLLIN, 0}, {selfPipe_[0], POLLIN, 0}, {timer_, POLLIN, 0}};
    const int ready = ::poll(fds, 3, -1);
    if (ready < 0) {
        if (errno == EINTR) HandleSignals();
        return;
    }
    if (fds[2].revents & POLLIN) {
        std::uint64_t expirations = 0;
        [[maybe_unused]] ssize_t n = ::read(timer_, &expirations, sizeof expirations);
    }
    if (fds[1].revents & POLLIN) HandleSignals();
    if (fds[0].revents & POLLIN) {
        ReadInput();
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        Hangup();
    }
}

void TerminalConsole::ReadInput() {
    char bytes[4096];
    const ssize_t n = ::read(InputFd, bytes, sizeof bytes);
    if (n == 0) Hangup();
    if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) return;
        Hangup();
    }
    Deliver(std::string_view(bytes, static_cast<std::size_t>(n)), NowMs());
    if (tooSmall_) {
        // Keys typed at the notice act on nothing; Ctrl+C still quits.
        if (BreakPending()) Break();
        DropPendingKeys();
    }
}

void TerminalConsole::HandleSignals() {
    char drain[64];
    while (::read(selfPipe_[0], drain, sizeof drain) > 0) {
    }
    if (stopRequested_) {
        stopRequested_ = 0;
        Suspend();
    }
    if (continued_) {
        // Stopped from outside: the terminal may have been used meanwhile.
        continued_ = 0;
        EnterProgramMode();
    }
    if (resized_) {
        resized_ = 0;
        Resize();
    }
    Present();
}

// Stopped from outside (SIGTSTP): the terminal is handed back as it was
// while the game is stopped, and taken again and redrawn whole after.
void TerminalConsole::Suspend() {
    PauseClock(true);
    WriteAll(OutputFd, leaveBytes_.Bytes, leaveBytes_.Length);
    tcsetattr(InputFd, TCSADRAIN, &saved_);
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);  // stops here until continued
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &action, nullptr);
    continued_ = 0;
    EnterProgramMode();
    Resize();  // the size may have changed while stopped
}

void TerminalConsole::Resize() {
    winsize size{};
    if (ioctl(OutputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        lines_ = size.ws_row;
        columns_ = size.ws_col;
    } else {
        lines_ = std::max(0, tigetnum("lines"));
        columns_ = std::max(0, tigetnum("cols"));
    }
    tooSmall_ = lines_ < ViewRows || columns_ < GridColumns;
    PauseClock(tooSmall_);
    fullRedraw_ = true;
}

void TerminalConsole::OnSignal(int signal) {
    if (active == nullptr) return;
    const int savedErrno = errno;
    if (signal == SIGWINCH) active->resized_ = 1;
    if (signal == SIGTSTP) active->stopRequested_ = 1;
    if (signal == SIGCONT) active->continued_ = 1;
    const char wake = 1;
    [[maybe_unused]] ssize_t ignored = ::write(active->selfPipe_[1], &wake, 1);
    errno = savedErrno;
}

void TerminalConsole::OnFatalSignal(int signal) {
    RestoreTerminal();
    // Hanging up and interrupting end like Ctrl+C; the others end as the
    // signal itself, so a core dump or a parent's check still sees it.
    if (signal == SIGHUP || signal == SIGINT) _exit(HangupStatus);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void TerminalConsole::InstallSignalHandlers() {
    if (::pipe(selfPipe_) == 0) {
        for (int fd : selfPipe_) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        for (int fd : selfPipe_) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGWINCH, SIGTSTP, SIGCONT}) sigaction(signal, &action, nullptr);
    action.sa_handler = OnFatalSignal;
    action.sa_flags = 0;
    for (int signal :
         {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
          SIGSYS, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF}) {
        sigaction(signal, &action, nullptr);
    }
}

void RestoreAtExit() {
    RestoreTerminal();
    DetachStreams();
}

[[noreturn]] void Terminate() {
    RestoreTerminal();
    DetachStreams();
    std::fputs("sqx: ended by an unexpected error", stderr);
    if (auto error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            std::fprintf(stderr, ": %s", e.what());
        } catch (...) {
        }
    }
    std::fputs("\n", stderr);
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

// Refuses terminals the game cannot draw on, with one line saying why.
bool UsableTerminal(const char* term) {
    if (!isatty(InputFd) || !isatty(OutputFd)) {
        std::fputs("sqx: needs a terminal: standard input and output must both be a terminal\n",
                   stderr);
        return false;
    }
    if (term == nullptr || *term == '\0') {
        std::fputs(
            "sqx: TERM is not set, so the terminal type is unknown; set TERM (for example "
            "TERM=xterm-256color)\n",
            stderr);
        return false;
    }
    int error = 0;
    if (setupterm(term, OutputFd, &error) != OK) {
        std::fprintf(stderr, "sqx: unknown terminal type '%s'; set TERM to your terminal's type\n",
                     term);
        return false;
    }
    const bool addressable = HasString(tigetstr("cup"));
    const bool hardcopy = tigetflag("hc") > 0;
    if (!addressable || hardcopy) {
        std::fprintf(stderr,
                     "sqx: the terminal type '%s' cannot place the cursor; run it in a full-screen "
                     "terminal\n",
                     term);
        return false;
    }
    return true;
}

}  // namespace

void RestoreTerminal() {
    if (active != nullptr) active->Restore();
}

int RunInTerminal(const char* programPath, int (*body)()) {
    std::setlocale(LC_ALL, "");
    const char* term = std::getenv("TERM");
    if (!UsableTerminal(term)) return 1;
    static bool registered = false;
    if (!registered) {
        std::atexit(RestoreAtExit);
        std::set_terminate(Terminate);
        apSetAbortHook(RestoreTerminal);
        registered = true;
    }
    TerminalConsole console(programPath, term);
    int status = 0;
    {
        ConsoleSession session(console);
        status = body();
    }
    console.Restore();
    active = nullptr;
    return status;
}

}  // namespace sqx
