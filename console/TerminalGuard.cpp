// Sequences sent:
//   smcup / rmcup (terminfo)  alternate screen on / off
//   sgr0, cnorm               plain text, caret shown, when leaving
//   ESC [ ? 2004 h / l        bracketed paste on (a paste is not typing) / off
//   ESC ] 2 ; title BEL       window title: the program's path, then
//                             "(Inactive <path>)" once the program has ended
//   ESC [ 6 n                 where is the cursor? (asked at the start, to
//                             tell whether the alternate screen is honoured)
//
// Restore() only writes prepared bytes and calls tcsetattr, so a signal
// handler may run it. The handlers run with the others blocked, on a stack
// of their own.

#include "TerminalGuard.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "Console.h"
#include "Utf8.h"
#include "apassert.h"

namespace sqx {

namespace {

constexpr int HangupStatus = 255;
constexpr const char* PasteOn = "\x1b[?2004h";
constexpr const char* PasteOff = "\x1b[?2004l";
constexpr const char* AskCursorPosition = "\x1b[6n";
// How long a question to the terminal is given; one that never answers is
// taken to honour the alternate screen.
constexpr std::chrono::milliseconds AnswerTime{250};
constexpr std::size_t SignalStackBytes = std::size_t{64} * 1024;

constexpr int WakingSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr int FatalSignals[] = {SIGHUP,  SIGINT,  SIGTERM, SIGQUIT, SIGABRT,   SIGSEGV,
                                SIGBUS,  SIGFPE,  SIGILL,  SIGTRAP, SIGSYS,    SIGALRM,
                                SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

TerminalGuard* active = nullptr;
const char* messagePrefix = "";

// Every signal the guard handles, blocked while a handler or the restore runs.
sigset_t HandledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : WakingSignals) sigaddset(&set, signal);
    for (int signal : FatalSignals) sigaddset(&set, signal);
    return set;
}

bool Handle(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_mask = HandledSignals();
    action.sa_handler = handler;
    action.sa_flags = flags | SA_ONSTACK;
    return sigaction(signal, &action, nullptr) == 0;
}

TerminalSetupError SetupError(const std::string& what) {
    return TerminalSetupError(what + ": " + std::strerror(errno));
}

// The handlers go back to the thread's own stack.
void DropSignalStack() {
    stack_t none{};
    none.ss_flags = SS_DISABLE;
    sigaltstack(&none, nullptr);
}

void RestoreAtExit() {
    TerminalGuard::RestoreActive();
    DetachStreams();
}

[[noreturn]] void Terminate() {
    TerminalGuard::RestoreActive();
    DetachStreams();
    std::fprintf(stderr, "%s: ended by an unexpected error", messagePrefix);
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

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

Descriptor::~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
}

bool WriteToTerminal(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Full, and left non-blocking: wait until it takes more.
            pollfd out{fd, POLLOUT, 0};
            if (::poll(&out, 1, -1) < 0 && errno != EINTR) return false;
            if (out.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
        } else if (n == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

std::string TitleText(std::string_view path, bool utf8) {
    std::string text;
    for (std::size_t i = 0; i < path.size();) {
        const auto b = static_cast<unsigned char>(path[i]);
        const std::size_t length = utf8 ? Utf8SequenceAt(path.substr(i)) : 1;
        if (length == 0) {
            text += '?';
            ++i;
            continue;
        }
        // C0, DEL and C1 (U+0080 to U+009F, or the bytes 0x80 to 0x9F).
        const auto second = length > 1 ? static_cast<unsigned char>(path[i + 1]) : 0;
        const bool control =
            b < 0x20 || b == 0x7f || (utf8 ? b == 0xc2 && second < 0xa0 : b >= 0x80 && b < 0xa0);
        if (control) {
            text += '?';
        } else {
            text.append(path, i, length);
        }
        i += length;
    }
    if (text.size() <= MaxTitlePathBytes) return text;
    std::size_t from = text.size() - (MaxTitlePathBytes - 3);
    while (utf8 && from < text.size() &&
           IsUtf8Continuation(static_cast<unsigned char>(text[from]))) {
        ++from;
    }
    return "..." + text.substr(from);
}

std::optional<CursorPosition> TakeCursorReport(std::string& input) {
    for (std::size_t at = input.find("\x1b["); at != std::string::npos;
         at = input.find("\x1b[", at + 1)) {
        CursorPosition position;
        int* field = &position.Row;
        std::size_t i = at + 2;
        bool digits = false;
        for (; i < input.size(); ++i) {
            const char c = input[i];
            if (c >= '0' && c <= '9' && *field < 100000) {
                *field = *field * 10 + (c - '0');
                digits = true;
            } else if (c == ';' && field == &position.Row && digits) {
                field = &position.Column;
                digits = false;
            } else {
                break;
            }
        }
        if (i < input.size() && input[i] == 'R' && field == &position.Column && digits) {
            input.erase(at, i + 1 - at);
            return position;
        }
    }
    return std::nullopt;
}

TerminalGuard::TerminalGuard(int inputFd, int outputFd, const TerminalCaps& caps,
                             const GlyphTable& glyphs, std::string_view programPath)
    : inputFd_(inputFd), outputFd_(outputFd), glyphs_(glyphs) {
    try {
        SetUp(caps, programPath);
    } catch (...) {
        if (active == this) active = nullptr;
        if (!signalStack_.empty()) DropSignalStack();
        throw;
    }
}

void TerminalGuard::SetUp(const TerminalCaps& caps, std::string_view programPath) {
    // Nothing is changed until every call that may fail has succeeded, but
    // for raw mode, which the rest of the set-up undoes if it fails.
    if (tcgetattr(inputFd_, &saved_) != 0) throw SetupError("cannot read the terminal's settings");
    program_ = saved_;
    program_.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    program_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    program_.c_cc[VMIN] = 1;
    program_.c_cc[VTIME] = 0;
    lastColumnWraps_ = caps.LastCellScrolls();
    OpenWakePipe();
    signalStack_.resize(SignalStackBytes);
    stack_t stack{};
    stack.ss_sp = signalStack_.data();
    stack.ss_size = signalStack_.size();
    if (sigaltstack(&stack, nullptr) != 0) throw SetupError("cannot give the signals a stack");

    const bool utf8 = std::string_view(nl_langinfo(CODESET)) == "UTF-8";
    const std::string title = TitleText(programPath, utf8);
    if (caps.Titles) {
        inactiveTitle_.Add("\x1b]2;(Inactive ");
        inactiveTitle_.Add(title);
        inactiveTitle_.Add(")\a");
    }
    active = this;
    InstallSignalHandlers();
    if (tcsetattr(inputFd_, TCSADRAIN, &program_) != 0) {
        throw SetupError("cannot set the terminal's settings");
    }
    alternate_ = !caps.EnterAlternate.empty() && AlternateScreenHonoured(caps);

    leaveBytes_.Add(caps.Plain);
    // Without an alternate screen, or on a terminal that ignores it, the game
    // drew on the normal one: clear it, so the last view printed after this
    // stands alone above the prompt, from the top.
    leaveBytes_.Add(alternate_ ? caps.LeaveAlternate : caps.Clear);
    // After rmcup, which may bring back a saved caret state.
    leaveBytes_.Add(caps.CaretOn);
    leaveBytes_.Add(PasteOff);
    enterBytes_ = (alternate_ ? caps.EnterAlternate : std::string()) + caps.Plain + PasteOn;
    pendingBytes_ = enterBytes_;
    if (caps.Titles) pendingBytes_ += "\x1b]2;" + title + "\a";
}

TerminalGuard::~TerminalGuard() {
    Restore();
    if (active == this) active = nullptr;
    DropSignalStack();
}

void TerminalGuard::OpenWakePipe() {
    int ends[2];
#if defined(__linux__)
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw SetupError("cannot make a pipe");
    wakeRead_ = Descriptor(ends[0]);
    wakeWrite_ = Descriptor(ends[1]);
#else
    if (::pipe(ends) != 0) throw SetupError("cannot make a pipe");
    wakeRead_ = Descriptor(ends[0]);
    wakeWrite_ = Descriptor(ends[1]);
    for (int fd : ends) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 ||
            fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
            throw SetupError("cannot set up a pipe");
        }
    }
#endif
}

// Asks where the cursor is, after writing `before`. The answer is taken out
// of what the terminal sends; the rest is the player's typing.
std::optional<CursorPosition> TerminalGuard::AskCursor(const std::string& before) {
    const std::string question = before + AskCursorPosition;
    if (!WriteToTerminal(outputFd_, question.data(), question.size())) return std::nullopt;
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + AnswerTime;
    std::string input;
    std::optional<CursorPosition> answer;
    while (!answer) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) break;
        pollfd in{inputFd_, POLLIN, 0};
        const int ready = ::poll(&in, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(in.revents & POLLIN)) break;
        char bytes[256];
        const ssize_t n = ::read(inputFd_, bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        input.append(bytes, static_cast<std::size_t>(n));
        answer = TakeCursorReport(input);
    }
    typedAhead_ += input;
    return answer;
}

// An alternate screen in the way of 1049 brings the cursor back to where it
// was when the screen was entered; one that is ignored leaves it where it
// was moved to. Terminals that never answer are taken to honour it.
bool TerminalGuard::AlternateScreenHonoured(const TerminalCaps& caps) {
    const std::optional<CursorPosition> start = AskCursor("");
    if (!start) return true;
    const int away = (start->Row == 1 && start->Column == 1) ? 1 : 0;
    const std::optional<CursorPosition> back =
        AskCursor(caps.EnterAlternate + caps.CursorTo(away, away) + caps.LeaveAlternate);
    return !back || *back == *start;
}

// The modes are set now; their bytes go out with the next frame, in its write.
void TerminalGuard::EnterProgramMode() {
    tcsetattr(inputFd_, TCSADRAIN, &program_);
    pendingBytes_ = enterBytes_ + pendingBytes_;
}

std::string TerminalGuard::TakePendingBytes() {
    std::string bytes = std::move(pendingBytes_);
    pendingBytes_.clear();
    if (!bytes.empty()) entered_ = 1;
    return bytes;
}

// The other signals wait until the restore is done, so none cuts it short.
void TerminalGuard::Restore() {
    const sigset_t handled = HandledSignals();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &handled, &previous);
    if (!restored_) {
        RestoreNow();
        restored_ = 1;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void TerminalGuard::RestoreNow() {
    // One write: what undoes our modes (if they ever reached the terminal),
    // the last view again on the normal screen, rows up to the last one with
    // anything on it, trailing blanks left out, each cut to the window's
    // width, and the title.
    constexpr std::size_t ViewBytes = std::size_t{GridColumns} * ViewRows * MB_LEN_MAX + ViewRows;
    static FixedText<sizeof leaveBytes_.Bytes + ViewBytes + sizeof inactiveTitle_.Bytes> view;
    view.Clear();
    if (entered_) view.Add(leaveBytes_.Bytes, leaveBytes_.Length);
    if (model_ != nullptr) {
        std::size_t columns = GridColumns;
        if (width_ > 0 && static_cast<std::size_t>(width_) <= columns) {
            // Where writing the last column moves the cursor on, the line
            // feed after it would leave a blank row.
            columns = static_cast<std::size_t>(width_) - (lastColumnWraps_ ? 1 : 0);
        }
        int lastRow = 0;
        for (int r = 1; r <= ViewRows; ++r) {
            if (model_->ViewRow(r).find_last_not_of(' ') != std::string_view::npos) lastRow = r;
        }
        for (int r = 1; r <= lastRow; ++r) {
            std::string_view row = model_->ViewRow(r).substr(0, columns);
            const std::size_t end = row.find_last_not_of(' ') + 1;  // 0 for a blank row
            for (std::size_t c = 0; c < end; ++c) {
                view.Add(glyphs_[static_cast<unsigned char>(row[c])]);
            }
            view.Add("\n", 1);
        }
    }
    view.Add(inactiveTitle_.Bytes, inactiveTitle_.Length);
    WriteToTerminal(outputFd_, view.Bytes, view.Length);
    tcsetattr(inputFd_, TCSADRAIN, &saved_);
}

bool TerminalGuard::HandleSignals(Client& client) {
    char drain[64];
    while (::read(wakeRead_.Get(), drain, sizeof drain) > 0) {
    }
    if (stopRequested_) {
        stopRequested_ = 0;
        Suspend(client);
    }
    if (continued_) {
        // Stopped from outside: the terminal may have been used meanwhile.
        continued_ = 0;
        EnterProgramMode();
        client.Continued();
    }
    const bool resized = resized_ != 0;
    resized_ = 0;
    return resized;
}

// Stopped from outside (SIGTSTP): the terminal is handed back as it was
// while the game is stopped, and taken again and redrawn whole after.
void TerminalGuard::Suspend(Client& client) {
    client.Stopping();
    WriteToTerminal(outputFd_, leaveBytes_.Bytes, leaveBytes_.Length);
    tcsetattr(inputFd_, TCSADRAIN, &saved_);
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);                    // stops here until continued
    Handle(SIGTSTP, OnSignal, SA_RESTART);  // as at the start, where it was checked
    continued_ = 0;
    EnterProgramMode();
    client.Continued();
}

void TerminalGuard::OnSignal(int signal) {
    if (active == nullptr) return;
    const int savedErrno = errno;
    if (signal == SIGWINCH) active->resized_ = 1;
    if (signal == SIGTSTP) active->stopRequested_ = 1;
    if (signal == SIGCONT) active->continued_ = 1;
    const char wake = 1;
    [[maybe_unused]] ssize_t ignored = ::write(active->wakeWrite_.Get(), &wake, 1);
    errno = savedErrno;
}

void TerminalGuard::OnFatalSignal(int signal) {
    RestoreActive();
    // Hanging up and interrupting end like Ctrl+C; the others end as the
    // signal itself, so a core dump or a parent's check still sees it.
    if (signal == SIGHUP || signal == SIGINT) _exit(HangupStatus);
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
}

void TerminalGuard::InstallSignalHandlers() {
    for (int signal : WakingSignals) {
        if (!Handle(signal, OnSignal, SA_RESTART))
            throw SetupError("cannot handle signal " + std::to_string(signal));
    }
    for (int signal : FatalSignals) {
        if (!Handle(signal, OnFatalSignal, 0))
            throw SetupError("cannot handle signal " + std::to_string(signal));
    }
}

void TerminalGuard::InstallExitHooks(const char* prefix) {
    messagePrefix = prefix;
    static bool registered = false;
    if (registered) return;
    std::atexit(RestoreAtExit);
    std::set_terminate(Terminate);
    apSetAbortHook(RestoreActive);
    registered = true;
}

void TerminalGuard::RestoreActive() {
    if (active != nullptr) active->Restore();
}

}  // namespace sqx
