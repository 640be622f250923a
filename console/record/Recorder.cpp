#include "Recorder.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "ConsoleError.h"
#include "Descriptors.h"

namespace sqx {

// --------------------------------------------------------------- the file

namespace {

constexpr int WriteFlags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The error of an open, as the refusal says it.
ConsoleError OpenError(int error) {
    // What a FIFO opened without waiting says when nobody has it open for reading.
    if (error == ENXIO) return ConsoleError("no reader has the FIFO open");
    return ConsoleError(std::strerror(error));
}

// A descriptor opened for recording, and whether the open made the file.
struct OpenedFile {
    int Fd;
    bool Made;
};

// What is in the way of a recording that is not to replace it, as `status`
// tells; nothing for a FIFO.
void CheckStatusNotInTheWay(const struct stat& status) {
    if (S_ISLNK(status.st_mode)) throw FileInTheWay(FileInTheWay::Kind::SymbolicLink);
    if (S_ISREG(status.st_mode)) throw FileInTheWay(FileInTheWay::Kind::File);
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
        throw FileInTheWay(FileInTheWay::Kind::Device);
    }
    if (S_ISDIR(status.st_mode)) throw ConsoleError(std::strerror(EISDIR));
}

// Opens `path` for writing, never waiting for a reader. A new file is
// created with O_EXCL, so nothing that appeared meanwhile is emptied.
OpenedFile OpenForRecording(const std::string& path, ExistingFile existing) {
    int fd = ::open(path.c_str(), WriteFlags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd >= 0) return {fd, true};
    if (errno != EEXIST) throw OpenError(errno);
    if (existing == ExistingFile::Replace) {
        fd = ::open(path.c_str(), WriteFlags | O_CREAT | O_TRUNC, 0666);
        if (fd < 0) throw OpenError(errno);
        return {fd, false};
    }
    // Whatever is there now is opened, neither followed nor emptied nor
    // waited for, and what was opened is checked: a look at the path first
    // could be answered by one thing and the open by another.
    fd = ::open(path.c_str(), WriteFlags | O_NOFOLLOW);
    if (fd < 0) {
        const int error = errno;
        CheckNotInTheWay(path);  // the reason, where it is one of those
        throw OpenError(error);
    }
    struct stat status {};
    try {
        if (::fstat(fd, &status) != 0) throw ConsoleError(std::strerror(errno));
        CheckStatusNotInTheWay(status);
    } catch (const ConsoleError&) {
        ::close(fd);
        throw;
    }
    return {fd, false};
}

// Removes the file `path` leads to, if it is still the one with `identity`.
void RemoveIfStill(const std::string& path, const struct stat& identity) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    struct stat status {};
    if (real == nullptr || ::lstat(real.get(), &status) != 0) return;
    if (status.st_dev == identity.st_dev && status.st_ino == identity.st_ino) {
        ::unlink(real.get());
    }
}

const char* InTheWayText(FileInTheWay::Kind kind) {
    switch (kind) {
    case FileInTheWay::Kind::File:
        return "the file exists";
    case FileInTheWay::Kind::SymbolicLink:
        return "it is a symbolic link";
    case FileInTheWay::Kind::Device:
        return "it is a device";
    }
    return "";
}

}  // namespace

FileInTheWay::FileInTheWay(Kind kind) : ConsoleError(InTheWayText(kind)), kind_(kind) {}

void CheckNotInTheWay(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return;  // nothing there, or the open will say
    CheckStatusNotInTheWay(status);
}

// ------------------------------------------------------------- the writer

// The queue between the frame path and the writer thread, and the writer's
// own state. Both the recorder and the thread hold it, so a writer that
// Finish gives up on, stuck in a write, still has everything it touches.
//
// The writer sleeps in poll on a pipe of its own, which a first frame, the
// finish and a fatal signal's end each wake with a byte: a write to a pipe
// is what a signal handler may do.
class CastWriter {
public:
    // Throws ConsoleError when the writer's pipe cannot be made.
    CastWriter(int fd, bool cuttable, std::string header, std::string ending);

    // A frame's bytes, or a marker's label.
    void Queue(std::chrono::nanoseconds at, std::string_view text, bool marker);
    // Asks for the end and waits up to `drain` for it; false when the
    // writer is still busy, and is then left to stop at its current write.
    bool Finish(std::chrono::milliseconds drain);
    // The same from a signal handler: only asks and waits, signal-safe.
    bool FinishOnSignal(std::chrono::milliseconds drain);
    std::string Error() {
        std::lock_guard lock(mutex_);
        return error_;
    }
    // Once the writer is through: whether the file holds no whole line.
    bool LeftNoWholeLine() const { return wholeLinesEnd_ == 0; }
    void Run();

private:
    struct Event {
        std::chrono::microseconds At;
        std::string Text;
        bool Marker;
    };

    // Keeps the first reason the recording stopped; guarded by mutex_.
    void StopLocked(std::string reason);
    void Wake() const;
    bool EndingLocked() const { return finishing_ || endOnSignal_.load(); }
    // Sleeps, `lock` let go meanwhile, until `ready` holds or `until` comes.
    template <typename Ready>
    void AwaitLocked(std::unique_lock<std::mutex>& lock,
                     std::optional<std::chrono::steady_clock::time_point> until, Ready ready);
    void WriteBatch(std::vector<Event>& batch, bool last);
    bool WriteLines(std::string_view text);
    void CutToWholeLines() const;
    void CheckStillThere();

    // How long the writer gathers frames after the first before writing.
    static constexpr std::chrono::milliseconds BatchTime{500};

    const int fd_;
    const bool cuttable_;      // a regular file, which can be cut back
    std::string pendingText_;  // the writer's: header, then each batch's lines
    const std::string ending_;
    std::chrono::microseconds lastAt_{0};
    off_t written_ = 0;        // the writer's: bytes written to the file
    off_t wholeLinesEnd_ = 0;  // the writer's: where the last whole line ends

    Descriptor wakeRead_;
    Descriptor wakeWrite_;
    std::mutex mutex_;
    std::condition_variable writerDone_;
    std::vector<Event> queue_;     // guarded by mutex_
    std::size_t queuedBytes_ = 0;  // guarded by mutex_
    bool finishing_ = false;       // guarded by mutex_
    bool abandoned_ = false;       // guarded by mutex_
    bool done_ = false;            // guarded by mutex_
    std::string error_;            // guarded by mutex_
    std::atomic<bool> stopped_{false};
    std::atomic<bool> endOnSignal_{false};  // a fatal signal asks for the end
    std::atomic<bool> closed_{false};       // the writer is through: the file is closed
};

CastWriter::CastWriter(int fd, bool cuttable, std::string header, std::string ending)
    : fd_(fd), cuttable_(cuttable), pendingText_(std::move(header)), ending_(std::move(ending)) {
    int ends[2];
    if (::pipe(ends) != 0) throw SystemError("cannot make a pipe");
    wakeRead_ = Descriptor(ends[0]);
    wakeWrite_ = Descriptor(ends[1]);
    for (int end : ends) {
        if (::fcntl(end, F_SETFD, FD_CLOEXEC) != 0 ||
            ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK) != 0) {
            throw SystemError("cannot set up a pipe");
        }
    }
}

// A full pipe already wakes the writer: a write that finds it so is lost
// for nothing.
void CastWriter::Wake() const {
    const char byte = 0;
    (void)!::write(wakeWrite_.Get(), &byte, 1);
}

template <typename Ready>
void CastWriter::AwaitLocked(std::unique_lock<std::mutex>& lock,
                             std::optional<std::chrono::steady_clock::time_point> until,
                             Ready ready) {
    using namespace std::chrono;
    while (!ready()) {
        int timeoutMs = -1;
        if (until) {
            const auto left = ceil<milliseconds>(*until - steady_clock::now());
            if (left.count() <= 0) return;
            timeoutMs = static_cast<int>(left.count());
        }
        lock.unlock();
        pollfd wake{wakeRead_.Get(), POLLIN, 0};
        if (::poll(&wake, 1, timeoutMs) > 0) {
            char bytes[64];
            while (::read(wakeRead_.Get(), bytes, sizeof bytes) > 0) {
            }
        }
        lock.lock();
    }
}

void CastWriter::StopLocked(std::string reason) {
    stopped_ = true;
    if (error_.empty()) error_ = std::move(reason);
}

void CastWriter::Queue(std::chrono::nanoseconds at, std::string_view text, bool marker) {
    if (text.empty() || stopped_.load(std::memory_order_relaxed)) return;
    Event event{std::chrono::duration_cast<std::chrono::microseconds>(at), std::string(text),
                marker};
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        if (EndingLocked() || stopped_) return;
        // What is queued still gets written; this frame and the later ones do not.
        if (queuedBytes_ + text.size() > Recorder::MaxQueuedBytes) {
            StopLocked("the file fell more than " + std::to_string(Recorder::MaxQueuedBytes >> 20) +
                       " MB behind the game; the recording ends there");
            return;
        }
        queuedBytes_ += text.size();
        first = queue_.empty();
        queue_.push_back(std::move(event));
    }
    // Only a first frame wakes the writer, which then gathers a batch: the
    // frames after it cost no system call.
    if (first) Wake();
}

bool CastWriter::Finish(std::chrono::milliseconds drain) {
    std::unique_lock lock(mutex_);
    finishing_ = true;
    Wake();
    if (writerDone_.wait_for(lock, drain, [this] { return done_; })) return true;
    abandoned_ = true;
    StopLocked("the file took more than " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(drain).count()) +
               " s to take the last frames; the recording is incomplete");
    return false;
}

// Signal-safe: an atomic, a write to a pipe, and sleeps of a few
// milliseconds on the monotonic clock until the writer has closed the file.
// A signal that came while the frame path held the lock leaves the writer
// waiting for it, and the end goes on after `drain` without the last frames.
bool CastWriter::FinishOnSignal(std::chrono::milliseconds drain) {
    endOnSignal_ = true;
    Wake();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long endMs = now.tv_sec * 1000LL + now.tv_nsec / 1'000'000 + drain.count();
    while (!closed_.load()) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec * 1000LL + now.tv_nsec / 1'000'000 >= endMs) return false;
        const timespec pause{0, 2'000'000};
        nanosleep(&pause, nullptr);
    }
    return true;
}

// Woken by a first frame, the writer gathers the frames that follow for a
// while and writes them in one go, and goes on so while frames keep coming:
// typing and a walk through a room cost one wake-up and one write a batch.
// After a batch time with no frame it waits for the next first frame.
// The finish, or a fatal signal's end, cuts any wait short.
void CastWriter::Run() {
    std::vector<Event> batch;
    std::unique_lock lock(mutex_);
    bool idle = true;
    for (;;) {
        if (idle) AwaitLocked(lock, {}, [this] { return EndingLocked() || !queue_.empty(); });
        AwaitLocked(lock, std::chrono::steady_clock::now() + BatchTime,
                    [this] { return EndingLocked(); });
        idle = queue_.empty();
        if (idle && !EndingLocked()) continue;
        batch.swap(queue_);
        queuedBytes_ = 0;
        const bool last = EndingLocked();
        lock.unlock();

        WriteBatch(batch, last);
        const bool failed = !pendingText_.empty();
        pendingText_.clear();

        lock.lock();
        if (failed || last || abandoned_) break;
    }
    lock.unlock();
    CheckStillThere();
    const bool closed = ::close(fd_) == 0;
    const int closeError = errno;
    lock.lock();
    if (!closed) StopLocked(std::strerror(closeError));
    done_ = true;
    closed_ = true;
    writerDone_.notify_one();
}

// Leaves pendingText_ empty when written; what is left, and error_, when not.
void CastWriter::WriteBatch(std::vector<Event>& batch, bool last) {
    for (const Event& event : batch) {
        pendingText_ += event.Marker ? CastMarkerLine(event.At, event.Text)
                                     : CastEventLine(event.At, event.Text);
        lastAt_ = event.At;
    }
    batch.clear();
    if (last && !ending_.empty()) pendingText_ += CastEventLine(lastAt_, ending_);
    if (WriteLines(pendingText_)) pendingText_.clear();
}

// The text is whole lines. After a write that fails, a file is cut back to
// the end of its last whole line, so it still plays to the end.
bool CastWriter::WriteLines(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            CutToWholeLines();
            std::lock_guard lock(mutex_);
            StopLocked(std::strerror(error));
            return false;
        }
        const std::string_view through = text.substr(0, static_cast<std::size_t>(n));
        if (const std::size_t feed = through.rfind('\n'); feed != std::string_view::npos) {
            wholeLinesEnd_ = written_ + static_cast<off_t>(feed) + 1;
        }
        written_ += n;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A file deleted meanwhile, by itself or with its folder, has no name left:
// everything written to it goes with the descriptor.
void CastWriter::CheckStillThere() {
    struct stat status {};
    if (!cuttable_ || ::fstat(fd_, &status) != 0 || status.st_nlink > 0) return;
    std::lock_guard lock(mutex_);
    StopLocked("the file was deleted before the end; the recording is lost");
}

void CastWriter::CutToWholeLines() const {
    // A cut that fails leaves the torn line; the write's error is the one to tell.
    if (!cuttable_ || written_ == wholeLinesEnd_) return;
    [[maybe_unused]] const int cut = ::ftruncate(fd_, wholeLinesEnd_);
}

// ----------------------------------------------------------- the recorder

std::unique_ptr<Recorder> Recorder::Open(const std::string& path, const CastHeader& header,
                                         std::string ending, ExistingFile existing) {
    const OpenedFile file = OpenForRecording(path, existing);
    // A failure from here on leaves no file behind that the open made.
    try {
        // Opened without waiting; written with waiting, by the writer alone.
        const int flags = ::fcntl(file.Fd, F_GETFL);
        if (flags < 0 || ::fcntl(file.Fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            throw ConsoleError(std::strerror(errno));
        }
        return std::make_unique<Recorder>(Token{}, file.Fd, path, CastHeaderLine(header),
                                          std::move(ending));
    } catch (const std::exception& error) {
        ::close(file.Fd);
        if (file.Made) ::unlink(path.c_str());
        if (dynamic_cast<const ConsoleError*>(&error) != nullptr) throw;
        throw ConsoleError(std::string("cannot start the writer: ") + error.what());
    }
}

Recorder::Recorder(Token, int fd, std::string path, std::string header, std::string ending)
    : path_(std::move(path)) {
    if (::fstat(fd, &identity_) != 0) throw ConsoleError(std::strerror(errno));
    regular_ = S_ISREG(identity_.st_mode);
    writer_ = std::make_shared<CastWriter>(fd, regular_, std::move(header), std::move(ending));
    // Signals are the game's: the writer takes none, so a write to a pipe
    // nobody reads fails with EPIPE instead of ending the game with SIGPIPE,
    // and one past the file size limit with EFBIG instead of SIGXFSZ.
    SignalsBlocked blocked;
    thread_ = std::thread([writer = writer_] { writer->Run(); });
}

Recorder::~Recorder() { Stop(); }

void Recorder::Record(std::chrono::nanoseconds at, std::string_view bytes) {
    writer_->Queue(at, bytes, false);
}

void Recorder::Mark(std::chrono::nanoseconds at, std::string_view label) {
    writer_->Queue(at, label, true);
}

void Recorder::Finish() {
    if (const std::string error = Stop(); !error.empty()) throw ConsoleError(error);
}

bool Recorder::FinishOnSignal() { return writer_->FinishOnSignal(SignalDrainTime); }

std::string Recorder::Stop() {
    if (!finished_) {
        finished_ = true;
        const bool through = writer_->Finish(DrainTime);
        if (through) {
            thread_.join();
        } else {
            thread_.detach();
        }
        result_ = writer_->Error();
        // A file with no whole line is no recording: it goes, whether the
        // open made it or emptied it. A device or a FIFO is left as it is.
        if (through && regular_ && writer_->LeftNoWholeLine()) {
            RemoveIfStill(path_, identity_);
            result_ += "; nothing was recorded and the file is removed";
        }
    }
    return result_;
}

}  // namespace sqx
