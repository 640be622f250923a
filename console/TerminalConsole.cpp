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

#include <climits>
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
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Console.h"
#include "FrameRenderer.h"
#include "Printable.h"
#include "Recorder.h"
#include "TerminalGuard.h"
#include "Terminfo.h"

namespace sqx {

namespace {

constexpr int HangupStatus = 255;
constexpr int InputFd = STDIN_FILENO;
constexpr int OutputFd = STDOUT_FILENO;

#if SQX_USE_TIMERFD
Descriptor MakeTimer() {
    Descriptor timer(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK));
    if (timer.Get() < 0) {
        throw TerminalSetupError(std::string("cannot make a timer: ") + std::strerror(errno));
    }
    return timer;
}
#endif

// A size from the environment (LINES, COLUMNS), or 0 if it gives none.
int SizeFromEnvironment(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr) return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (end != text && *end == '\0' && value > 0 && value <= 100000) ? static_cast<int>(value)
                                                                         : 0;
}

// The program's file, as the window's title names it: the executable's own
// path where the system tells it, else the absolute form of how it was run.
std::string ProgramFile(const char* invokedAs) {
    std::string path(PATH_MAX, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) break;
        if (static_cast<std::size_t>(n) < path.size())
            return path.substr(0, static_cast<std::size_t>(n));
        path.resize(path.size() * 2);
    }
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(invokedAs, nullptr), &std::free);
    return real ? std::string(real.get()) : std::string(invokedAs);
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
    std::int64_t NowMs() override;
    void Present() override;
    void AwaitInput(std::optional<std::int64_t> deadlineMs) override;
    [[noreturn]] void Break() override { std::exit(HangupStatus); }

private:
    using Clock = std::chrono::steady_clock;

    void Stopping() override { PauseClock(true); }
    void Continued() override { Resize(); }
    void Resize();
    void PauseClock(bool paused);
    int Wait(std::optional<std::int64_t> deadlineMs, pollfd (&fds)[3]);
    void ReadInput();
    [[noreturn]] void Hangup() { std::exit(HangupStatus); }

    Clock::time_point start_ = Clock::now();
    Clock::duration paused_{};
    Clock::time_point pausedSince_{};
    bool clockPaused_ = false;

    TerminalCaps caps_;
    GlyphTable glyphs_ = GlyphTable::FromLocale();
    std::string gameName_;
#if SQX_USE_TIMERFD
    Descriptor timer_ = MakeTimer();  // before the guard, which changes the terminal
#endif
    TerminalGuard guard_;
    ShownScreen shown_;
    TerminalSize size_;
    // Decodes what is typed while the notice shows, apart from the keys
    // queued before it, to find Ctrl+C among the keys it drops.
    std::optional<KeyDecoder> noticeDecoder_;
    Recorder* recorder_;  // gets each frame, or null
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
    if (const std::string typed = guard_.TakeTypedAhead(); !typed.empty()) Deliver(typed, NowMs());
}

std::int64_t TerminalConsole::NowMs() {
    const Clock::time_point now = Clock::now();
    Clock::duration running = now - start_ - paused_;
    if (clockPaused_) running -= now - pausedSince_;
    return std::chrono::duration_cast<std::chrono::milliseconds>(running).count();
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
    // A frame that did not get through leaves the screen unknown.
    if (!WriteToTerminal(OutputFd, bytes.data(), bytes.size())) shown_.Stale = true;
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
int TerminalConsole::Wait(std::optional<std::int64_t> deadlineMs, pollfd (&fds)[3]) {
    itimerspec wake{};
    if (deadlineMs && !clockPaused_) {
        const auto at = start_ + paused_ + std::chrono::milliseconds(*deadlineMs);
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
        wake.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        wake.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        if (wake.it_value.tv_sec == 0 && wake.it_value.tv_nsec == 0) wake.it_value.tv_nsec = 1;
    }
    // All zero disarms it.
    if (timerfd_settime(timer_.Get(), TFD_TIMER_ABSTIME, &wake, nullptr) != 0) return -1;
    fds[2] = {timer_.Get(), POLLIN, 0};
    const int ready = ::poll(fds, 3, -1);
    if (ready > 0 && (fds[2].revents & POLLIN)) {
        std::uint64_t expirations = 0;
        [[maybe_unused]] ssize_t n = ::read(timer_.Get(), &expirations, sizeof expirations);
    }
    return ready;
}
#else
// A poll time-out may fire late by a thousandth of its length, so a long one
// is cut short by more than that and the rest waited again: a 5 s pause
// wakes three or four times and ends within a few microseconds of its time.
int TerminalConsole::Wait(std::optional<std::int64_t> deadlineMs, pollfd (&fds)[3]) {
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

void TerminalConsole::AwaitInput(std::optional<std::int64_t> deadlineMs) {
    pollfd fds[3] = {{InputFd, POLLIN, 0}, {guard_.WakeFd(), POLLIN, 0}, {-1, 0, 0}};
    const int ready = Wait(deadlineMs, fds);
    // A wait that cannot work would spin: the game ends as on a hang-up.
    if (ready < 0 && errno != EINTR && errno != EAGAIN) Hangup();
    if (ready > 0 && ((fds[1].revents | fds[2].revents) & (POLLERR | POLLNVAL))) Hangup();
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
    const std::string_view input(bytes, static_cast<std::size_t>(n));
    if (size_.TooSmall()) {
        // Keys typed at the notice act on nothing; Ctrl+C still quits. The
        // keys queued before the window shrank wait for the game.
        if (!noticeDecoder_) noticeDecoder_.emplace(MB_CUR_MAX > 1);
        if (noticeDecoder_->Feed(input, NowMs()).Break) Break();
        return;
    }
    Deliver(input, NowMs());
}

// A size the terminal does not report (0, or no answer) is taken from LINES
// and COLUMNS if set; still unknown, it is not too small: the game is drawn
// as on a terminal of the view's size.
void TerminalConsole::Resize() {
    winsize size{};
    int lines = 0;
    int columns = 0;
    if (ioctl(OutputFd, TIOCGWINSZ, &size) == 0) {
        lines = size.ws_row;
        columns = size.ws_col;
    }
    if (lines <= 0) lines = SizeFromEnvironment("LINES");
    if (columns <= 0) columns = SizeFromEnvironment("COLUMNS");
    guard_.SetWidth(columns);
    size_ = {lines > 0 ? lines : ViewRows, columns > 0 ? columns : GridColumns};
    PauseClock(size_.TooSmall());
    if (!size_.TooSmall()) noticeDecoder_.reset();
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
                     Printable(finishing.Path).c_str(), error.c_str());
    }
}

std::unique_ptr<Recorder> StartRecording(const char* path, bool overwrite, const TerminalCaps& caps,
                                         const TerminalTexts& texts) {
    CastHeader header;
    header.Width = GridColumns;
    header.Height = ViewRows;
    header.Timestamp = static_cast<std::int64_t>(std::time(nullptr));
    header.Title = texts.GameName;
    if (const char* term = std::getenv("TERM")) header.Term = term;
    std::string error;
    // Ends with the caret shown, as the game leaves the terminal.
    auto recorder = Recorder::Open(path, header, caps.CaretOn, error,
                                   overwrite ? ExistingFile::Replace : ExistingFile::Refuse);
    if (!recorder) {
        std::fprintf(stderr, "%s: cannot record to %s: %s\n", texts.MessagePrefix,
                     Printable(path).c_str(), error.c_str());
        return nullptr;
    }
    recording = {recorder.get(), nullptr, path, texts.MessagePrefix};
    static bool registered = false;
    if (!registered) registered = std::atexit(FinishRecording) == 0;
    return recorder;
}

}  // namespace

void RestoreTerminal() { TerminalGuard::RestoreActive(); }

int RunInTerminal(const char* invokedAs, int (*body)(), const TerminalTexts& texts,
                  const TerminalRunOptions& options) {
    std::setlocale(LC_ALL, "");
    auto caps = UsableTerminal(std::getenv("TERM"), texts.MessagePrefix);
    if (!caps) return 1;
    std::unique_ptr<Recorder> recorder;
    if (options.RecordPath != nullptr) {
        recorder = StartRecording(options.RecordPath, options.RecordOverwrite, *caps, texts);
        if (!recorder) return 1;
    }
    TerminalGuard::InstallExitHooks(texts.MessagePrefix);
    std::optional<TerminalConsole> console;
    try {
        console.emplace(ProgramFile(invokedAs).c_str(), std::move(*caps), texts.GameName,
                        recorder.get());
    } catch (const TerminalSetupError& error) {
        std::fprintf(stderr, "%s: cannot set up the terminal: %s\n", texts.MessagePrefix,
                     error.what());
        return 1;
    }
    if (recorder) recording.Console = &*console;
    int status = 0;
    {
        ConsoleSession session(*console);
        status = body();
    }
    console->Restore();
    FinishRecording();
    return status;
}

}  // namespace sqx
