// The terminal guard: the one owner of every change made to the terminal.
// It saves the terminal's settings and puts them back, sets and undoes the
// modes (alternate screen, bracketed paste, caret), handles the signals, and
// hooks every exit (return, exit(), fatal signals, std::terminate, a failed
// container check) to the one restore path, which leaves the last view on the
// normal screen above the shell's prompt.
//
// Signal handlers only record and wake the console through a pipe; stop and
// continue are acted on when the console calls HandleSignals, and what the
// console must do then reaches it through a Client.
#pragma once

#include <termios.h>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "FrameRenderer.h"
#include "ScreenModel.h"
#include "TerminalCaps.h"

namespace sqx {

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
    void Add(std::string_view s) { Add(s.data(), s.size()); }
    void Clear() { Length = 0; }
};

// A set-up call failed; what() says which and why, in one line.
class TerminalSetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A descriptor that is closed with its owner.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    int Get() const { return fd_; }

private:
    int fd_;
};

// Writes all of `bytes`, waiting for the terminal while it is full (also
// when it was left non-blocking). Signal-safe. False if it could not.
bool WriteToTerminal(int fd, const char* bytes, std::size_t length);

// The text of a window title naming `path`: every control byte (and, in
// UTF-8, every byte that is not part of a character) shown as '?', and a
// path longer than MaxTitlePathBytes shortened to "..." and its end.
inline constexpr std::size_t MaxTitlePathBytes = 256;
std::string TitleText(std::string_view path, bool utf8);

// The first cursor position report (ESC [ row ; column R) in `input`, taken
// out of it; nothing while none has come whole.
struct CursorPosition {
    int Row = 0;
    int Column = 0;
    bool operator==(const CursorPosition&) const = default;
};
std::optional<CursorPosition> TakeCursorReport(std::string& input);

class TerminalGuard {
public:
    // What the console does around a stop of the process.
    class Client {
    public:
        // About to stop: the clock stands still until Continued.
        virtual void Stopping() = 0;
        // The terminal is ours again after a stop: its size and screen are unknown.
        virtual void Continued() = 0;

    protected:
        ~Client() = default;
    };

    // Saves the terminal's settings on inputFd, installs the signal
    // handlers, puts the terminal in raw mode and finds out whether it
    // honours the alternate screen; the modes' bytes wait in
    // TakePendingBytes. Throws TerminalSetupError, the terminal untouched,
    // when a set-up call fails.
    TerminalGuard(int inputFd, int outputFd, const TerminalCaps& caps, const GlyphTable& glyphs,
                  std::string_view programPath);
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;
    ~TerminalGuard();

    // The screen whose view is printed again when the terminal is restored.
    void Watch(const ScreenModel& model) { model_ = &model; }
    // The window's width, to which the view printed at the end is cut; 0
    // when it is unknown.
    void SetWidth(int columns) { width_ = columns; }
    // Whether the game is drawn on an alternate screen the terminal honours.
    bool OnAlternateScreen() const { return alternate_; }
    // Bytes the player typed while the terminal was being asked questions at
    // the start, for the key decoder.
    std::string TakeTypedAhead() { return std::move(typedAhead_); }
    // Readable when a signal has come in.
    int WakeFd() const { return wakeRead_.Get(); }
    // Acts on the signals that came in: a stop stops the process here until
    // it is continued. Returns whether the window was resized.
    bool HandleSignals(Client& client);
    // The bytes that set the modes and the title, sent ahead of the next
    // frame in its write; from then on the restore undoes them.
    std::string TakePendingBytes();

    // Signal-safe, and done once: undoes the modes, prints the last view,
    // retitles the window as inactive and puts the settings back.
    void Restore();
    bool Restored() const { return restored_ != 0; }

    // Registers the exit hooks once per process; `messagePrefix` opens the
    // report of an unexpected error ("sqx" gives "sqx: ended by ...").
    static void InstallExitHooks(const char* messagePrefix);
    // Restores the terminal of the guard now in charge, if any.
    static void RestoreActive();

private:
    void SetUp(const TerminalCaps& caps, std::string_view programPath);
    void OpenWakePipe();
    void InstallSignalHandlers();
    void EnterProgramMode();
    bool AlternateScreenHonoured(const TerminalCaps& caps);
    std::optional<CursorPosition> AskCursor(const std::string& before);
    void Suspend(Client& client);
    void RestoreNow();
    static void OnSignal(int signal);
    static void OnFatalSignal(int signal);

    int inputFd_;
    int outputFd_;
    const GlyphTable& glyphs_;
    const ScreenModel* model_ = nullptr;
    termios saved_{};
    termios program_{};
    volatile std::sig_atomic_t restored_ = 0;
    bool alternate_ = false;
    bool lastColumnWraps_ = false;  // writing the last column moves the cursor on
    volatile std::sig_atomic_t width_ = 0;
    FixedText<256> leaveBytes_;  // what undoes our modes, in order
    std::string enterBytes_;     // what sets them, at the start and after a stop
    std::string pendingBytes_;   // sent ahead of the next frame
    std::string typedAhead_;
    volatile std::sig_atomic_t entered_ = 0;  // the enter bytes reached the terminal
    FixedText<MaxTitlePathBytes + 32> inactiveTitle_;
    Descriptor wakeRead_;
    Descriptor wakeWrite_;
    volatile std::sig_atomic_t resized_ = 0;
    volatile std::sig_atomic_t stopRequested_ = 0;
    volatile std::sig_atomic_t continued_ = 0;
    std::vector<char> signalStack_;  // where the handlers run, so a stack overflow is handled
};

}  // namespace sqx
