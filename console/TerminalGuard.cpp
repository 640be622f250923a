// Sequences sent:
//   smcup / rmcup (terminfo)  alternate screen on / off
//   sgr0, cnorm               plain text, caret shown, when leaving
//   ESC [ ? 2004 h / l        bracketed paste on (a paste is not typing) / off
//   ESC ] 2 ; title BEL       window title: the program's path, then
//                             "(Inactive <path>)" once the program has ended
//
// Restore() only writes prepared bytes and calls tcsetattr, so a signal
// handler may run it.

#include "TerminalGuard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "Console.h"
#include "apassert.h"

namespace sqx {

namespace {

constexpr int HangupStatus = 255;
constexpr const char* PasteOn = "\x1b[?2004h";
constexpr const char* PasteOff = "\x1b[?2004l";

TerminalGuard* active = nullptr;
const char* messagePrefix = "";

void WriteAll(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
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

TerminalGuard::TerminalGuard(int inputFd, int outputFd, const TerminalCaps& caps,
                             const GlyphTable& glyphs, std::string_view programPath)
    : inputFd_(inputFd), outputFd_(outputFd), glyphs_(glyphs) {
    tcgetattr(inputFd_, &saved_);
    program_ = saved_;
    program_.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    program_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    program_.c_cc[VMIN] = 1;
    program_.c_cc[VTIME] = 0;

    leaveBytes_.Add(caps.Plain);
    // Without an alternate screen the game drew on the normal one: clear it,
    // so the last view printed after this stands alone above the prompt.
    leaveBytes_.Add(caps.LeaveAlternate.empty() ? caps.Clear : caps.LeaveAlternate);
    // After rmcup, which may bring back a saved caret state.
    leaveBytes_.Add(caps.CaretOn);
    leaveBytes_.Add(PasteOff);
    enterBytes_ = caps.EnterAlternate + caps.Plain + PasteOn;
    if (caps.Titles) {
        inactiveTitle_.Add("\x1b]2;(Inactive ");
        inactiveTitle_.Add(programPath);
        inactiveTitle_.Add(")\a");
    }

    active = this;
    InstallSignalHandlers();
    EnterProgramMode();
    if (caps.Titles) pendingBytes_ += "\x1b]2;" + std::string(programPath) + "\a";
}

TerminalGuard::~TerminalGuard() {
    Restore();
    if (active == this) active = nullptr;
    for (int fd : wakePipe_) {
        if (fd >= 0) ::close(fd);
    }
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

void TerminalGuard::Restore() {
    if (restored_.exchange(true)) return;
    // One write: what undoes our modes (if they ever reached the terminal),
    // the last view again on the normal screen, rows up to the last one with
    // anything on it, trailing blanks left out, and the title.
    constexpr std::size_t ViewBytes = std::size_t{GridColumns} * ViewRows * MB_LEN_MAX + ViewRows;
    static FixedText<sizeof leaveBytes_.Bytes + ViewBytes + sizeof inactiveTitle_.Bytes> view;
    view.Clear();
    if (entered_) view.Add(leaveBytes_.Bytes, leaveBytes_.Length);
    if (model_ != nullptr) {
        int lastRow = 0;
        for (int r = 1; r <= ViewRows; ++r) {
            if (model_->ViewRow(r).find_last_not_of(' ') != std::string_view::npos) lastRow = r;
        }
        for (int r = 1; r <= lastRow; ++r) {
            std::string_view row = model_->ViewRow(r);
            const std::size_t end = row.find_last_not_of(' ') + 1;  // 0 for a blank row
            for (std::size_t c = 0; c < end; ++c) {
                view.Add(glyphs_[static_cast<unsigned char>(row[c])]);
            }
            view.Add("\n", 1);
        }
    }
    view.Add(inactiveTitle_.Bytes, inactiveTitle_.Length);
    WriteAll(outputFd_, view.Bytes, view.Length);
    tcsetattr(inputFd_, TCSADRAIN, &saved_);
}

bool TerminalGuard::HandleSignals(Client& client) {
    char drain[64];
    while (::read(wakePipe_[0], drain, sizeof drain) > 0) {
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
    WriteAll(outputFd_, leaveBytes_.Bytes, leaveBytes_.Length);
    tcsetattr(inputFd_, TCSADRAIN, &saved_);
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);  // stops here until continued
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &action, nullptr);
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
    [[maybe_unused]] ssize_t ignored = ::write(active->wakePipe_[1], &wake, 1);
    errno = savedErrno;
}

void TerminalGuard::OnFatalSignal(int signal) {
    RestoreActive();
    // Hanging up and interrupting end like Ctrl+C; the others end as the
    // signal itself, so a core dump or a parent's check still sees it.
    if (signal == SIGHUP || signal == SIGINT) _exit(HangupStatus);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void TerminalGuard::InstallSignalHandlers() {
    if (::pipe(wakePipe_) == 0) {
        for (int fd : wakePipe_) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        for (int fd : wakePipe_) fcntl(fd, F_SETFD, FD_CLOEXEC);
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
