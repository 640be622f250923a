// One program on its own pseudo-terminal (80 x 25, TERM=xterm-256color,
// LANG=C.UTF-8), watched from the master side: every byte it sends is time-
// stamped and fed to libvterm (tests/support), keys are written to it, and
// its CPU time, write calls and memory are read from /proc and wait4 without
// touching it. It is a surface like a tmux window or the browser's page, so
// the bench waits for its screens as the tests do. Every wait has a time-out
// and ends in a BenchError that says what was awaited and shows the screen
// as it stood.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "EmulatedTerminal.h"
#include "PseudoTerminal.h"
#include "Surface.h"

namespace bench {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

struct BenchError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// CLOCK_MONOTONIC in nanoseconds; steady_clock reads the same clock, and
// other processes on the machine can read it too.
std::int64_t MonotonicNs();
double ToMs(Clock::duration d);

// What the program passed to write(), from /proc/<pid>/io (syscw, wchar).
struct ProcIo {
    std::uint64_t writeCalls = 0;
    std::uint64_t writeBytes = 0;
};

struct CpuSample {
    Clock::time_point at;
    double statSeconds = 0;  // utime + stime from /proc/<pid>/stat
    double runSeconds = 0;   // time on a CPU from /proc/<pid>/schedstat
};

struct ExitReport {
    int status = -1;  // exit status, or 128 + signal
    ProcIo io;        // read from the zombie, just before it is reaped
    long maxRssKb = 0;
    double cpuSeconds = 0;  // rusage user + system
};

struct SpawnOptions {
    std::vector<std::string> argv;
    int reportFd = -1;  // given to the program as fd 3, if set
    int columns = 80;
    int rows = 25;
    // The terminal answers the kitty keyboard protocol's question (ESC [ ? u)
    // as kitty does: it has the protocol.
    bool keyboardProtocol = false;
};

class PtySession final : public support::Surface {
public:
    explicit PtySession(const SpawnOptions& options);
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;
    ~PtySession() override;

    pid_t Pid() const { return pid_; }
    const sqx::EmulatedTerminal& Screen() const { return screen_; }
    // `length` characters from (column, row), both from 1.
    std::string TextAt(int column, int row, int length) const {
        return screen_.TextAt(row - 1, column - 1, length);
    }
    // How many times "Press any key to continue" has been completed at
    // (25, 25) so far, written over itself or not.
    int PromptsSeen() const { return prompts_; }

    // The surface: the screen's rows, keys, and a pause that reads what
    // arrives and ends with the first read.
    support::Rows Capture() override;
    int Width() const override { return screen_.Size().Columns; }
    void Type(std::string_view keys) override { Send(keys); }
    void Press(std::string_view keyName) override;
    void Pause(std::chrono::milliseconds time) override;
    // Waits for a screen `ready` accepts, as Pause reads; throws after timeoutMs.
    void WaitForScreen(const std::function<bool(const support::Rows&)>& ready, double timeoutMs,
                       const std::string& what);
    // When execve was called, by the child's own reading of the clock.
    Clock::time_point ExecAt() const { return execAt_; }
    std::optional<Clock::time_point> FirstByteAt() const { return firstByteAt_; }
    std::uint64_t BytesRead() const { return bytesRead_; }
    // Everything read so far, as it came.
    const std::string& Output() const { return output_; }

    // Writes bytes to the program's terminal; returns the moment just before.
    Clock::time_point Send(std::string_view bytes);
    // The first byte read after the last Send, and when.
    std::optional<Clock::time_point> FirstByteSinceSend() const { return firstSinceSend_; }
    std::uint64_t BytesSinceSend() const { return bytesRead_ - bytesAtSend_; }
    // When the most recent read returned.
    Clock::time_point LastReadAt() const { return lastReadAt_; }

    // Reads until ready() holds; throws after timeoutMs.
    void WaitFor(const std::function<bool()>& ready, double timeoutMs, const std::string& what);
    // Reads whatever arrives for ms.
    void Drain(double ms);
    // Waits for the first byte after the last Send; returns the time from
    // the Send to it, in ms.
    double AwaitAnswer(double timeoutMs, const std::string& what);

    ProcIo Io() const;
    CpuSample Cpu() const;
    // Peak resident set of the running program (VmHWM), in kB.
    long PeakRssKb() const;

    // Reads until the terminal closes, then collects the exit.
    ExitReport AwaitExit(double timeoutMs);

    std::string Describe() const;  // the screen, for error messages

private:
    bool ReadOnce(double timeoutMs);  // false once the terminal has closed

    support::PseudoTerminal terminal_;
    pid_t pid_ = -1;
    bool closed_ = false;
    bool reaped_ = false;
    std::string name_;
    sqx::EmulatedTerminal screen_;
    int prompts_ = 0;
    std::string output_;
    Clock::time_point execAt_{};
    std::optional<Clock::time_point> firstByteAt_;
    std::optional<Clock::time_point> firstSinceSend_;
    Clock::time_point lastReadAt_{};
    Clock::time_point sentAt_{};
    std::uint64_t bytesRead_ = 0;
    std::uint64_t bytesAtSend_ = 0;
};

}  // namespace bench
