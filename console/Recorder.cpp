#include "Recorder.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "ConsoleError.h"
#include "Descriptors.h"

namespace sqx {

namespace {

// Blocks every signal in this thread while alive, so a thread started
// meanwhile takes none.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_{};
};

}  // namespace

std::unique_ptr<Recorder> Recorder::Open(const std::string& path, const CastHeader& header,
                                         std::string ending) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) throw ConsoleError(std::strerror(errno));
    return std::make_unique<Recorder>(Token{}, fd, CastHeaderLine(header), std::move(ending));
}

Recorder::Recorder(Token, int fd, std::string header, std::string ending)
    : fd_(fd), pendingText_(std::move(header)), ending_(std::move(ending)) {
    // Signals are the game's: the writer takes none, so a write to a pipe
    // nobody reads fails with EPIPE instead of ending the game with SIGPIPE.
    SignalsBlocked blocked;
    writer_ = std::thread(&Recorder::WriteLoop, this);
}

Recorder::~Recorder() { Stop(); }

void Recorder::Record(std::chrono::nanoseconds at, std::string_view bytes) {
    if (bytes.empty() || stopped_.load(std::memory_order_relaxed)) return;
    Event event{std::chrono::duration_cast<std::chrono::microseconds>(at), std::string(bytes)};
    {
        std::lock_guard lock(mutex_);
        if (finishing_) return;
        queue_.push_back(std::move(event));
    }
    // Wakes the writer only while it waits for a first frame: otherwise a
    // check in memory, no system call.
    framesQueued_.notify_one();
}

void Recorder::Finish() {
    Stop();
    if (!error_.empty()) throw ConsoleError(error_);
}

void Recorder::Stop() {
    if (!finished_) {
        finished_ = true;
        {
            std::lock_guard lock(mutex_);
            finishing_ = true;
        }
        framesQueued_.notify_one();
        finishingWake_.notify_one();
        writer_.join();
    }
}

// Woken by a first frame, the writer gathers the frames that follow for a
// while and writes them in one go, and goes on so while frames keep coming:
// typing and a walk through a room cost one wake-up and one write a batch.
// After a batch time with no frame it waits for the next first frame.
// Finish cuts any wait short.
void Recorder::WriteLoop() {
    std::vector<Event> batch;
    std::unique_lock lock(mutex_);
    bool idle = true;
    for (;;) {
        if (idle) framesQueued_.wait(lock, [this] { return finishing_ || !queue_.empty(); });
        finishingWake_.wait_for(lock, BatchTime, [this] { return finishing_; });
        idle = queue_.empty();
        if (idle && !finishing_) continue;
        batch.swap(queue_);
        const bool last = finishing_;
        lock.unlock();

        for (const Event& event : batch) {
            pendingText_ += CastEventLine(event.At, event.Bytes);
            lastAt_ = event.At;
        }
        batch.clear();
        if (last && !ending_.empty()) pendingText_ += CastEventLine(lastAt_, ending_);
        const bool written = WriteText(pendingText_);
        pendingText_.clear();

        lock.lock();
        if (!written) {
            stopped_ = true;
            queue_.clear();
        }
        if (!written || last) break;
    }
    lock.unlock();
    if (::close(fd_) != 0 && error_.empty()) error_ = std::strerror(errno);
}

bool Recorder::WriteText(std::string_view text) {
    if (WriteAll(fd_, text.data(), text.size())) return true;
    error_ = std::strerror(errno);
    return false;
}

}  // namespace sqx
