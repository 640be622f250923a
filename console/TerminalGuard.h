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

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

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

    // Saves the terminal's settings on inputFd, puts it in raw mode and
    // installs the signal handlers; the modes' bytes wait in TakePendingBytes.
    TerminalGuard(int inputFd, int outputFd, const TerminalCaps& caps, const GlyphTable& glyphs,
                  std::string_view programPath);
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;
    ~TerminalGuard();

    // The screen whose view is printed again when the terminal is restored.
    void Watch(const ScreenModel& model) { model_ = &model; }
    // Readable when a signal has come in.
    int WakeFd() const { return wakePipe_[0]; }
    // Acts on the signals that came in: a stop stops the process here until
    // it is continued. Returns whether the window was resized.
    bool HandleSignals(Client& client);
    // The bytes that set the modes and the title, sent ahead of the next
    // frame in its write; from then on the restore undoes them.
    std::string TakePendingBytes();

    // Signal-safe, and done once: undoes the modes, prints the last view,
    // retitles the window as inactive and puts the settings back.
    void Restore();
    bool Restored() const { return restored_; }

    // Registers the exit hooks once per process; `messagePrefix` opens the
    // report of an unexpected error ("sqx" gives "sqx: ended by ...").
    static void InstallExitHooks(const char* messagePrefix);
    // Restores the terminal of the guard now in charge, if any.
    static void RestoreActive();

private:
    void EnterProgramMode();
    void Suspend(Client& client);
    void InstallSignalHandlers();
    static void OnSignal(int signal);
    static void OnFatalSignal(int signal);

    int inputFd_;
    int outputFd_;
    const GlyphTable& glyphs_;
    const ScreenModel* model_ = nullptr;
    termios saved_{};
    termios program_{};
    std::atomic<bool> restored_{false};
    FixedText<256> leaveBytes_;               // what undoes our modes, in order
    std::string enterBytes_;                  // what sets them, at the start and after a stop
    std::string pendingBytes_;                // sent ahead of the next frame
    volatile std::sig_atomic_t entered_ = 0;  // the enter bytes reached the terminal
    FixedText<512> inactiveTitle_;
    int wakePipe_[2] = {-1, -1};
    volatile std::sig_atomic_t resized_ = 0;
    volatile std::sig_atomic_t stopRequested_ = 0;
    volatile std::sig_atomic_t continued_ = 0;
};

}  // namespace sqx
