// The signals while the terminal is the program's. The handlers only record
// and wake the console through a pipe (resize, stop, continue), or end the
// program through the end registry (ProgramEnd.h) on a fatal signal. They are
// installed with sigaction, run on a stack of their own (so a stack overflow
// is handled) with the other handled signals blocked, and the dispositions
// and the stack they replaced are put back when this object ends.
#pragma once

#include <csignal>
#include <vector>

#include "Descriptors.h"

namespace sqx {

class TerminalSignals {
public:
    // What the terminal's owner does around a stop of the process.
    class Client {
    public:
        // About to stop: hand the terminal back as it was found.
        virtual void Stopping() = 0;
        // The terminal is the program's again, its size and screen unknown.
        virtual void Continued() = 0;

    protected:
        ~Client() = default;
    };

    // Installs the handlers; throws ConsoleError, with nothing left
    // installed, when a call fails. One at a time per process.
    TerminalSignals();
    TerminalSignals(const TerminalSignals&) = delete;
    TerminalSignals& operator=(const TerminalSignals&) = delete;
    ~TerminalSignals();

    // Readable when a signal has come in.
    int WakeFd() const { return wakeRead_.Get(); }
    // Acts on the signals that came in: a stop stops the process here until
    // it is continued. Returns whether the window was resized.
    bool Handle(Client& client);

    // Every signal handled here blocked in this thread while alive, so none
    // cuts short what is done meanwhile.
    class Blocked {
    public:
        Blocked();
        Blocked(const Blocked&) = delete;
        Blocked& operator=(const Blocked&) = delete;
        ~Blocked();

    private:
        sigset_t previous_{};
    };

private:
    void OpenWakePipe();
    void GiveHandlersAStack();
    void Install(int signal, void (*handler)(int), int flags);
    void PutBack();
    void Suspend(Client& client);
    static void OnWakingSignal(int signal);
    static void OnFatalSignal(int signal);

    Descriptor wakeRead_;
    Descriptor wakeWrite_;
    std::vector<char> stack_;
    bool stackGiven_ = false;
    stack_t previousStack_{};
    struct Saved {
        int Signal;
        struct sigaction Action;
    };
    std::vector<Saved> replaced_;
    volatile std::sig_atomic_t resized_ = 0;
    volatile std::sig_atomic_t stopRequested_ = 0;
    volatile std::sig_atomic_t continued_ = 0;
};

}  // namespace sqx
