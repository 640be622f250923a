/*
 * Splits signal handling in two: a handler records a resize, stop or continue in a flag and writes
 * a byte to a pipe, and Handle, called later in ordinary code, empties the pipe and acts on the
 * flags. Fatal signals skip this path and go straight to the end registry. The waking handler
 * finds its object through one process-wide pointer, which the constructor claims first, so a
 * second live object is refused. The pipe and the handlers' stack come before the handlers, as the
 * first signal may need both.
 */
#include "TerminalSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "ConsoleError.h"
#include "ProgramEnd.h"

namespace sqx {

namespace {

constexpr std::size_t SignalStackBytes = std::size_t{64} * 1024;

constexpr int WakingSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
constexpr int FatalSignals[] = {SIGHUP,  SIGINT,  SIGTERM, SIGQUIT, SIGABRT,   SIGSEGV,
                                SIGBUS,  SIGFPE,  SIGILL,  SIGTRAP, SIGSYS,    SIGALRM,
                                SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

// Where the waking signals are recorded; null while no terminal is ours.
std::atomic<TerminalSignals*> target{nullptr};
// A handler loads this pointer; with a lock inside, it could wait for the very thread it
// interrupted.
static_assert(std::atomic<TerminalSignals*>::is_always_lock_free);

sigset_t HandledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : WakingSignals) sigaddset(&set, signal);
    for (int signal : FatalSignals) sigaddset(&set, signal);
    return set;
}

bool SetAction(int signal, void (*handler)(int), int flags, struct sigaction* previous) {
    struct sigaction action {};
    action.sa_mask = HandledSignals();
    action.sa_handler = handler;
    action.sa_flags = flags | SA_ONSTACK;
    return sigaction(signal, &action, previous) == 0;
}

}  // namespace

// The old mask is kept and set again at the end, so a nested block does not unblock the outer
// one's signals.
TerminalSignals::Blocked::Blocked() {
    const sigset_t handled = HandledSignals();
    pthread_sigmask(SIG_BLOCK, &handled, &previous_);
}

TerminalSignals::Blocked::~Blocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

TerminalSignals::TerminalSignals() {
    try {
        TerminalSignals* none = nullptr;
        if (!target.compare_exchange_strong(none, this)) {
            throw ConsoleError("the signals are already handled for another terminal");
        }
        OpenWakePipe();
        GiveHandlersAStack();
        for (int signal : WakingSignals) Install(signal, OnWakingSignal, SA_RESTART);
        for (int signal : FatalSignals) Install(signal, OnFatalSignal, 0);
    } catch (...) {
        // The destructor does not run for a constructor that throws. After a refused claim this
        // changes nothing: no action was replaced and the target names the other object.
        PutBack();
        throw;
    }
}

TerminalSignals::~TerminalSignals() { PutBack(); }

// The dispositions and the handlers' stack as they were, and no target for
// a signal that is still on its way.
void TerminalSignals::PutBack() {
    for (auto saved = replaced_.rbegin(); saved != replaced_.rend(); ++saved) {
        sigaction(saved->Signal, &saved->Action, nullptr);
    }
    replaced_.clear();
    TerminalSignals* self = this;
    // Cleared after the handlers are gone, and only if it is still this object.
    target.compare_exchange_strong(self, nullptr);
    if (stackGiven_) {
        sigaltstack(&previousStack_, nullptr);
        stackGiven_ = false;
    }
}

void TerminalSignals::Install(int signal, void (*handler)(int), int flags) {
    Saved saved{signal, {}};
    if (!SetAction(signal, handler, flags, &saved.Action)) {
        throw SystemError("cannot handle signal " + std::to_string(signal));
    }
    // Recorded only once installed, so PutBack restores just what was replaced.
    replaced_.push_back(saved);
}

void TerminalSignals::GiveHandlersAStack() {
    stack_.resize(SignalStackBytes);
    stack_t stack{};
    stack.ss_sp = stack_.data();
    stack.ss_size = stack_.size();
    if (sigaltstack(&stack, &previousStack_) != 0) {
        throw SystemError("cannot give the signals a stack");
    }
    stackGiven_ = true;
}

void TerminalSignals::OpenWakePipe() {
    int ends[2];
#if defined(__linux__)
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) throw SystemError("cannot make a pipe");
    wakeRead_ = Descriptor(ends[0]);
    wakeWrite_ = Descriptor(ends[1]);
#else
    if (::pipe(ends) != 0) throw SystemError("cannot make a pipe");
    wakeRead_ = Descriptor(ends[0]);
    wakeWrite_ = Descriptor(ends[1]);
    for (int fd : ends) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 ||
            fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
            throw SystemError("cannot set up a pipe");
        }
    }
#endif
}

bool TerminalSignals::Handle(Client& client) {
    char drain[64];
    // The pipe is emptied before the flags are read: a signal that lands in between leaves its
    // byte, and the next wait wakes for it. The read end does not block, so an empty pipe ends the
    // loop.
    while (::read(wakeRead_.Get(), drain, sizeof drain) > 0) {
    }
    if (stopRequested_) {
        stopRequested_ = 0;
        Suspend(client);
    }
    if (continued_) {
        // Stopped from outside: the terminal may have been used meanwhile.
        continued_ = 0;
        client.Continued();
    }
    const bool resized = resized_ != 0;
    resized_ = 0;
    return resized;
}

// Stopped from outside (SIGTSTP): the terminal is handed back while the
// game is stopped, and taken again after.
void TerminalSignals::Suspend(Client& client) {
    client.Stopping();
    struct sigaction ours {};
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    // The default action is what stops the process; ours, mask and flags included, is kept for
    // afterwards.
    sigaction(SIGTSTP, &stop, &ours);
    raise(SIGTSTP);  // stops here until continued
    sigaction(SIGTSTP, &ours, nullptr);
    // The SIGCONT that ended the stop set this too; left set, Handle would call Continued a second
    // time.
    continued_ = 0;
    client.Continued();
}

void TerminalSignals::OnWakingSignal(int signal) {
    TerminalSignals* signals = target.load();
    if (signals == nullptr) return;
    const int savedErrno = errno;
    if (signal == SIGWINCH) signals->resized_ = 1;
    if (signal == SIGTSTP) signals->stopRequested_ = 1;
    if (signal == SIGCONT) signals->continued_ = 1;
    const char wake = 1;
    // The flag is set before the byte goes out, so whoever wakes finds it. A full pipe refuses the
    // byte harmlessly, being readable already.
    [[maybe_unused]] ssize_t ignored = ::write(signals->wakeWrite_.Get(), &wake, 1);
    // The interrupted code may be about to read errno from its own call.
    errno = savedErrno;
}

void TerminalSignals::OnFatalSignal(int signal) { EndOnFatalSignal(signal); }

}  // namespace sqx
