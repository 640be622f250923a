// The real terminal behind the console: reading input, waiting and the clock.
// It wires together what the terminal can do (Terminfo.h), the frames that
// bring the terminal up to date with the model (FrameRenderer.h) and the
// guard that owns every change made to the terminal (TerminalGuard.h).
//
// Input: the bytes are read from the terminal and decoded by KeyDecoder, so
// no terminfo entry can turn a cursor key into Escape. Output: each Present()
// sends one frame in one write(), the guard's pending mode bytes ahead of it.
// Waiting: one poll on the terminal, the guard's signal pipe and a timer at
// the deadline. The timer is a timerfd armed at the absolute deadline where
// there is one; elsewhere (or with SQX_PORTABLE_WAIT) the poll's own time-out,
// worked out again from the absolute deadline at every wake.

#include "TerminalConsole.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#if SQX_USE_TIMERFD
#include <sys/timerfd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include "Console.h"
#include "FrameRenderer.h"
#include "Recorder.h"
#include "TerminalGuard.h"
#include "Terminfo.h"

namespace sqx {

namespace {

constexpr int HangupStatus = 255;
constexpr int InputFd = STDIN_FILENO;
constexpr int OutputFd = STDOUT_FILENO;

void WriteAll(int fd, const std::string& bytes) {
    const char* at = bytes.data();
    std::size_t length = bytes.size();
    while (length > 0) {
        const ssize_t n = ::write(fd, at, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        at += n;
        length -= static_cast<std::size_t>(n);
    }
}

class TerminalConsole final : public Console, private TerminalGuard::Client {
public:
    TerminalConsole(const char* programPath, TerminalCaps caps, const char* gameName,
                    Recorder* recorder = nullptr);

    void Restore() { guard_.Restore(); }
    // The recording's last frame: what brings it up to the view the restore
    // prints again, which the game may have changed after its last frame.
    void RecordLastView();

protected:
    std::int32_t NowMs() override;
    void Present() override;
    void AwaitInput(std::optional<std::int32_t> deadlineMs) override;
    [[noreturn]] void Break() override { std::exit(HangupStatus); }

private:
    using Clock = std::chrono::steady_clock;

    void Stopping() override { PauseClock(true); }
    void Continued() override { Resize(); }
    void Resize();
    void PauseClock(bool paused);
    int Wait(std::optional<std::int32_t> deadlineMs, pollfd (&fds)[3]);
    void ReadInput();
    [[noreturn]] void Hangup() { std::exit(HangupStatus); }

    Clock::time_point start_ = Clock::now();
    Clock::duration paused_{};
    Clock::time_point pausedSince_{};
    bool clockPaused_ = false;

    TerminalCaps caps_;
    GlyphTable glyphs_ = GlyphTable::FromLocale();
    std::string gameName_;
    TerminalGuard guard_;
    ShownScreen shown_;
    TerminalSize size_;
    Recorder* recorder_;  // gets each frame, or null
#if SQX_USE_TIMERFD
    int timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
#endif
};

TerminalConsole::TerminalConsole(const char* programPath, TerminalCaps caps, const char* gameName,
                                 Recorder* recorder)
    : caps_(std::move(caps)),
      gameName_(gameName),
      guard_(InputFd, OutputFd, caps_, glyphs_, programPath),
      recorder_(recorder) {
    SetUtf8Input(MB_CUR_MAX > 1);
    guard_.Watch(Screen());
    Resize();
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
    if (guard_.Restored()) return;
    Frame frame = RenderFrame(Screen(), shown_, caps_, glyphs_, size_, gameName_);
    std::string bytes = guard_.TakePendingBytes();
    if (bytes.empty() && frame.Bytes.empty()) return;
    bytes += frame.Bytes;
    shown_ = std::move(frame.Shown);
    WriteAll(OutputFd, bytes);
    // The frame alone: the modes and the title are the player's terminal's business.
    if (recorder_ != nullptr) recorder_->Record(Clock::now() - start_, frame.Bytes);
}

void TerminalConsole::RecordLastView() {
    if (recorder_ == nullptr) return;
    const Frame frame = RenderFrame(Screen(), shown_, caps_, glyphs_, size_, gameName_);
    recorder_->Record(Clock::now() - start_, frame.Bytes);
}

#if SQX_USE_TIMERFD
// The wake-up is a timer armed at the deadline itself: a poll time-out may
// fire late by a thousandth of its length, 5 ms on a 5 s pause.
int TerminalConsole::Wait(std::optional<std::int32_t> deadlineMs, pollfd (&fds)[3]) {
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
    fds[2] = {timer_, POLLIN, 0};
    const int ready = ::poll(fds, 3, -1);
    if (ready > 0 && (fds[2].revents & POLLIN)) {
        std::uint64_t expirations = 0;
        [[maybe_unused]] ssize_t n = ::read(timer_, &expirations, sizeof expirations);
    }
    return ready;
}
#else
// A poll time-out may fire late by a thousandth of its length, so a long one
// is cut short by more than that and the rest waited again: a 5 s pause
// wakes three or four times and ends within a few microseconds of its time.
int TerminalConsole::Wait(std::optional<std::int32_t> deadlineMs, pollfd (&fds)[3]) {
    fds[2] = {-1, 0, 0};  // no timer: poll skips a negative descriptor
    std::chrono::nanoseconds left{-1};
    if (deadlineMs && !clockPaused_) {
        const auto at = start_ + paused_ + std::chrono::milliseconds(*deadlineMs);
        left = std::max(std::chrono::nanoseconds{0},
                        std::chrono::duration_cast<std::chrono::nanoseconds>(at - Clock::now()));
        if (left > std::chrono::milliseconds(1)) left -= left / 512;
    }
#if SQX_HAVE_PPOLL
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
    return ::ppoll(fds, 3, left.count() < 0 ? nullptr : &timeout, nullptr);
#else
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ::poll(fds, 3,
                  left.count() < 0 ? -1 : static_cast<int>(std::min<long long>(ms, 1 << 30)));
#endif
}
#endif

void TerminalConsole::AwaitInput(std::optional<std::int32_t> deadlineMs) {
    pollfd fds[3] = {{InputFd, POLLIN, 0}, {guard_.WakeFd(), POLLIN, 0}, {-1, 0, 0}};
    const int ready = Wait(deadlineMs, fds);
    const bool signalled =
        (ready < 0 && errno == EINTR) || (ready > 0 && (fds[1].revents & POLLIN));
    if (signalled) {
        if (guard_.HandleSignals(*this)) Resize();
        Present();
    }
    if (ready <= 0) return;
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
    if (size_.TooSmall()) {
        // Keys typed at the notice act on nothing; Ctrl+C still quits.
        if (BreakPending()) Break();
        DropPendingKeys();
    }
}

void TerminalConsole::Resize() {
    winsize size{};
    if (ioctl(OutputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        size_ = {size.ws_row, size.ws_col};
    } else {
        size_ = {std::max(0, caps_.DefaultLines), std::max(0, caps_.DefaultColumns)};
    }
    PauseClock(size_.TooSmall());
    shown_.Stale = true;
}

// Refuses terminals the game cannot draw on, with one line saying why.
std::optional<TerminalCaps> UsableTerminal(const char* term, const char* prefix) {
    if (!isatty(InputFd) || !isatty(OutputFd)) {
        std::fprintf(stderr,
                     "%s: needs a terminal: standard input and output must both be a terminal\n",
                     prefix);
        return std::nullopt;
    }
    std::string problem;
    auto caps = ReadTerminfo(term, OutputFd, problem);
    if (!caps) std::fprintf(stderr, "%s: %s\n", prefix, problem.c_str());
    return caps;
}

// The recording of the run in the terminal, finished once the terminal is
// back, whether RunInTerminal returns or the program calls exit() on the way
// (Ctrl+C, a terminal gone at a read); a write that failed is reported below
// the last screen. The fatal signals end the process without it.
struct Recording {
    Recorder* Active = nullptr;
    TerminalConsole* Console = nullptr;
    const char* Path = "";
    const char* MessagePrefix = "";
};
Recording recording;

void FinishRecording() {
    const Recording finishing = std::exchange(recording, {});
    if (finishing.Active == nullptr) return;
    if (finishing.Console != nullptr) finishing.Console->RecordLastView();
    TerminalGuard::RestoreActive();
    const std::string error = finishing.Active->Finish();
    if (!error.empty()) {
        std::fprintf(stderr, "%s: recording to %s stopped: %s\n", finishing.MessagePrefix,
                     finishing.Path, error.c_str());
    }
}

std::unique_ptr<Recorder> StartRecording(const char* path, const TerminalCaps& caps,
                                         const TerminalTexts& texts) {
    CastHeader header;
    header.Width = GridColumns;
    header.Height = ViewRows;
    header.Timestamp = static_cast<std::int64_t>(std::time(nullptr));
    header.Title = texts.GameName;
    if (const char* term = std::getenv("TERM")) header.Term = term;
    std::string error;
    // Ends with the caret shown, as the game leaves the terminal.
    auto recorder = Recorder::Open(path, header, caps.CaretOn, error);
    if (!recorder) {
        std::fprintf(stderr, "%s: cannot record to %s: %s\n", texts.MessagePrefix, path,
                     error.c_str());
        return nullptr;
    }
    recording = {recorder.get(), nullptr, path, texts.MessagePrefix};
    static bool registered = false;
    if (!registered) registered = std::atexit(FinishRecording) == 0;
    return recorder;
}

}  // namespace

void RestoreTerminal() { TerminalGuard::RestoreActive(); }

int RunInTerminal(const char* programPath, int (*body)(), const TerminalTexts& texts,
                  const TerminalRunOptions& options) {
    std::setlocale(LC_ALL, "");
    auto caps = UsableTerminal(std::getenv("TERM"), texts.MessagePrefix);
    if (!caps) return 1;
    std::unique_ptr<Recorder> recorder;
    if (options.RecordPath != nullptr) {
        recorder = StartRecording(options.RecordPath, *caps, texts);
        if (!recorder) return 1;
    }
    TerminalGuard::InstallExitHooks(texts.MessagePrefix);
    TerminalConsole console(programPath, std::move(*caps), texts.GameName, recorder.get());
    if (recorder) recording.Console = &console;
    int status = 0;
    {
        ConsoleSession session(console);
        status = body();
    }
    console.Restore();
    FinishRecording();
    return status;
}

}  // namespace sqx
