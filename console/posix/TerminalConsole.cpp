#include "TerminalConsole.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "Descriptors.h"
#include "ExitStatus.h"
#include "Recorder.h"

namespace sqx {

namespace {

constexpr int InputFd = STDIN_FILENO;
constexpr int OutputFd = STDOUT_FILENO;

// A size from the environment (LINES, COLUMNS), or 0 if it gives none.
int SizeFromEnvironment(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr) return 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (end != text && *end == '\0' && value > 0 && value <= 100000) ? static_cast<int>(value)
                                                                         : 0;
}

// SIGWINCH goes only to the session whose controlling terminal is resized.
bool ResizesAreSignalled() {
    const pid_t session = tcgetsid(OutputFd);
    return session != -1 && session == getsid(0);
}

}  // namespace

TerminalConsole::TerminalConsole(const char* programPath, TerminalCaps caps, const char* gameName,
                                 bool reader)
    : Console(Clock::period::den / Clock::period::num),
      presenter_(std::move(caps), GlyphTable::FromLocale(), gameName, reader),
      guard_(InputFd, OutputFd, presenter_.Caps(), presenter_.Glyphs(), programPath,
             presenter_.Reading()),
      resizesSignalled_(ResizesAreSignalled()) {
    SetUtf8Input(MB_CUR_MAX > 1);
    if (presenter_.Reading()) ReadOutWith(presenter_);
    guard_.Watch(Screen());
    Resize();
    // A start-up answer that was late may still come: its bytes are no keys.
    if (guard_.AnswerOutstanding()) ExpectAnswerUntil(NowMs() + KeyDecoder::SequenceWaitMs);
    if (guard_.KeyboardProtocol()) SpeaksKeyboardProtocol();
    if (const std::string typed = guard_.TakeTypedAhead(); !typed.empty()) Deliver(typed, NowMs());
}

void TerminalConsole::Break() { std::exit(ExitStatus::Break); }

void TerminalConsole::Hangup() { std::exit(ExitStatus::Break); }

// The presenter takes the terminal to show each frame it makes, so no frame is
// made while the one before is still going out: the next one, made once it
// is out, catches up with everything changed meanwhile.
void TerminalConsole::Present() {
    if (guard_.Restored() || !SendUnsent()) return;
    presenter_.SendFirst(guard_.TakePendingBytes());
    Presenter::Output out = presenter_.Next(Screen(), Window().Size());
    if (out.Bytes.empty()) return;
    // The frame alone: the modes and the title are the player's terminal's
    // business. It is recorded before it is shown: a fatal signal ends the
    // program from its handler, and a frame already on the screen must not
    // then be missing from the recording.
    if (recorder_ != nullptr) RecordFrame(out.Frame());
    guard_.KeepView(Screen());
    unsent_ = std::move(out.Bytes);
    sent_ = 0;
    SendUnsent();
}

// As much of the frame as the terminal takes now, never waiting for it: a
// terminal that has stopped reading (a stalled link) must not keep the
// program from its keys, its pauses and its end. True once all is out.
bool TerminalConsole::SendUnsent() {
    while (sent_ < unsent_.size()) {
        if (guard_.Restored()) return false;
        const ssize_t n = WriteNow(OutputFd, unsent_.data() + sent_, unsent_.size() - sent_);
        if (n == 0) return false;
        if (n < 0) {
            // A frame that did not get through leaves the screen unknown.
            DropUnsent();
            return true;
        }
        sent_ += static_cast<std::size_t>(n);
    }
    DropUnsent();
    return true;
}

void TerminalConsole::DropUnsent() {
    if (sent_ < unsent_.size()) presenter_.Forget();
    unsent_.clear();
    sent_ = 0;
}

void TerminalConsole::RecordLastView() {
    if (recorder_ == nullptr) return;
    RecordFrame(presenter_.Peek(Screen(), Window().Size()));
}

// The frame, then the chapters that begin with the screen it shows, at its time.
void TerminalConsole::RecordFrame(std::string_view frame) {
    const Clock::duration at = Clock::now() - start_;
    recorder_->Record(at, frame);
    for (const std::string& label : chapters_.Next(Screen())) recorder_->Mark(at, label);
}

void TerminalConsole::AwaitInput(std::optional<std::int64_t> deadlineMs) {
    // The output too while a frame waits for room in it.
    const int output = sent_ < unsent_.size() ? OutputFd : -1;
    pollfd fds[DeadlineWait::Polled] = {
        {InputFd, POLLIN, 0}, {guard_.WakeFd(), POLLIN, 0}, {output, POLLOUT, 0}, {-1, 0, 0}};
    std::optional<Clock::time_point> deadline;
    if (const auto at = SourceDeadline(deadlineMs)) deadline = start_ + Clock::duration(*at);
    const int ready = wait_.Wait(deadline, fds);
    // A wait that cannot work would spin: the game ends as on a hang-up.
    if (ready < 0 && errno != EINTR && errno != EAGAIN) Hangup();
    if (ready > 0 && ((fds[1].revents | fds[3].revents) & (POLLERR | POLLNVAL))) Hangup();
    const bool signalled =
        (ready < 0 && errno == EINTR) || (ready > 0 && (fds[1].revents & POLLIN));
    if (signalled) {
        if (guard_.HandleSignals(*this)) Resize();
        Present();
    }
    if (SizeChangedUnsignalled()) Resize();
    if (ready <= 0) return;
    // Room, or a failure that the write then reports.
    if (fds[2].revents != 0) SendUnsent();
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
    Typed(std::string_view(bytes, static_cast<std::size_t>(n)));
}

// One ioctl a wake, only where no SIGWINCH can come.
bool TerminalConsole::SizeChangedUnsignalled() const {
    if (resizesSignalled_) return false;
    winsize size{};
    if (ioctl(OutputFd, TIOCGWINSZ, &size) != 0) return false;
    return size.ws_row != reportedRows_ || size.ws_col != reportedColumns_;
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
    reportedRows_ = lines;
    reportedColumns_ = columns;
    if (lines <= 0) lines = SizeFromEnvironment("LINES");
    if (columns <= 0) columns = SizeFromEnvironment("COLUMNS");
    guard_.SetWidth(columns);
    Resized({lines > 0 ? lines : ViewRows, columns > 0 ? columns : GridColumns});
    presenter_.Forget();
}

}  // namespace sqx
