#include "ProgramEnd.h"

#ifndef _WIN32
#include <pthread.h>
#endif
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <utility>

#include "ExitStatus.h"
#include "apassert.h"

namespace sqx {

namespace {

constexpr int StageCount = static_cast<int>(EndStage::Report) + 1;
constexpr int StepsPerStage = 4;

// Lock-free slots, so that a signal handler can take a step out and run it.
std::array<std::array<std::atomic<EndStep*>, StepsPerStage>, StageCount> steps;
std::atomic<const char*> reportPrefix{nullptr};

void RunAtExit() { RunEndSteps(EndCause::Exit); }

void DefaultAction(int signal) {
#ifdef _WIN32
    std::signal(signal, SIG_DFL);
#else
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
#endif
}

[[noreturn]] void RunOnTerminate() {
    RunEndSteps(EndCause::Exit);
    if (const char* prefix = reportPrefix.load()) {
        std::fprintf(stderr, "%s: ended by an unexpected error", prefix);
        if (auto error = std::current_exception()) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                std::fprintf(stderr, ": %s", e.what());
            } catch (...) {
            }
        }
        std::fputs("\n", stderr);
    }
    DefaultAction(SIGABRT);
    std::abort();
}

// Once per process, at the first registration.
void HookTheExits() {
    static const bool hooked = [] {
        std::atexit(RunAtExit);
        std::set_terminate(RunOnTerminate);
        apSetAbortHook(RunAtExit);
        return true;
    }();
    (void)hooked;
}

std::array<std::atomic<EndStep*>, StepsPerStage>& SlotsOf(EndStage stage) {
    return steps[static_cast<std::size_t>(stage)];
}

}  // namespace

EndStep::EndStep(EndStage stage, std::function<void(EndCause)> action, SignalSafety safety)
    : stage_(stage), action_(std::move(action)), signalSafe_(safety == SignalSafety::Yes) {
    HookTheExits();
    for (auto& slot : SlotsOf(stage_)) {
        EndStep* empty = nullptr;
        if (slot.compare_exchange_strong(empty, this)) return;
    }
    std::fputs("sqx: too many steps at the end of the program\n", stderr);
    std::abort();
}

EndStep::~EndStep() {
    for (auto& slot : SlotsOf(stage_)) {
        EndStep* self = this;
        slot.compare_exchange_strong(self, nullptr);
    }
}

// Every signal blocked while alive, so that a fatal one cannot come between
// a step taken out of its slot and the step done. Windows has no signal
// masks: there the console's end comes through its control handler.
#ifdef _WIN32
class AllSignalsBlocked {};
#else
class AllSignalsBlocked {
public:
    AllSignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    AllSignalsBlocked(const AllSignalsBlocked&) = delete;
    AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;
    ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_{};
};
#endif

void RunEndSteps(EndCause cause) {
    for (int stage = 0; stage < StageCount; ++stage) {
        for (auto& slot : SlotsOf(static_cast<EndStage>(stage))) {
            EndStep* step = slot.load();
            if (step == nullptr || (cause == EndCause::Signal && !step->signalSafe_)) continue;
            // A signal-safe step is one a fatal signal would run too: it
            // waits until this one is done. The others may take long (a
            // file to finish) and leave the signals free.
            std::optional<AllSignalsBlocked> blocked;
            if (cause == EndCause::Exit && step->signalSafe_) blocked.emplace();
            if (!slot.compare_exchange_strong(step, nullptr)) continue;
            step->action_(cause);
        }
    }
}

void EndOnFatalSignal(int signal) {
    RunEndSteps(EndCause::Signal);
#ifdef _WIN32
    // No hang-up, no signal masks: the C runtime's signals end as they are.
    if (signal == SIGINT) _exit(ExitStatus::Break);
    DefaultAction(signal);
    raise(signal);
    _exit(128 + signal);
#else
    if (signal == SIGHUP || signal == SIGINT) _exit(ExitStatus::Break);
    DefaultAction(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);  // a signal whose default is to go on
#endif
}

void SetEndReportPrefix(const char* prefix) { reportPrefix = prefix; }

}  // namespace sqx
