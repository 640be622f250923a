/*
 * Owns descriptors and writes to them in three ways that differ in how they treat a full one:
 * WriteAll waits without limit, WriteAllWithin up to a deadline, WriteNow not at all. The first
 * two share WriteLoop, which carries on after partial writes and interruptions. The last two
 * switch the descriptor to non-blocking for the call and put its flags back afterwards.
 */
#include "Descriptors.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>

namespace sqx {

namespace {

// Milliseconds on the monotonic clock; clock_gettime is signal-safe.
std::int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Writes until done or stuck; `waitMs` says how long the next wait for room
// may be (-1: no limit, 0: give up).
template <typename WaitLimit>
bool WriteLoop(int fd, const char* bytes, std::size_t length, WaitLimit waitMs) {
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int limit = waitMs();
            if (limit == 0) return false;
            pollfd out{fd, POLLOUT, 0};
            if (::poll(&out, 1, limit) < 0 && errno != EINTR) return false;
            // An interrupted poll leaves revents at 0, so the loop simply tries the write again.
            // On these events poll sets no errno, so EIO is supplied for the caller.
            if (out.revents & (POLLERR | POLLHUP | POLLNVAL)) {
                errno = EIO;
                return false;
            }
        } else if (n == 0) {
            errno = EIO;
            return false;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        // Ownership moves: without this, both objects would close the same descriptor.
        other.fd_ = -1;
    }
    return *this;
}

Descriptor::~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
}

bool WriteAll(int fd, const char* bytes, std::size_t length) {
    return WriteLoop(fd, bytes, length, [] { return -1; });
}

bool WriteAllWithin(int fd, const char* bytes, std::size_t length,
                    std::chrono::milliseconds budget) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    // One deadline for the whole call: with a budget of 500 ms, 200 ms already spent leave 300 for
    // the next wait. Even a budget of 0 allows a first write.
    const std::int64_t end = NowMs() + budget.count();
    const bool written = WriteLoop(fd, bytes, length, [end] {
        const std::int64_t left = end - NowMs();
        return left > 0 ? static_cast<int>(left) : 0;
    });
    // Restoring the flags may overwrite errno, which must still tell why the write failed.
    const int savedErrno = errno;
    if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags);
    errno = savedErrno;
    return written;
}

ssize_t WriteNow(int fd, const char* bytes, std::size_t length) {
    // Declared first, so it is destroyed last: signals come through again only after the flags are
    // back.
    const SignalsBlocked blocked;
    const int flags = fcntl(fd, F_GETFL);
    // True only if this call made the change, so a descriptor that was already non-blocking is
    // left so.
    const bool set =
        flags >= 0 && !(flags & O_NONBLOCK) && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
    ssize_t n = 0;
    do {
        n = ::write(fd, bytes, length);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) n = 0;
    const int savedErrno = errno;
    if (set) fcntl(fd, F_SETFL, flags);
    errno = savedErrno;
    return n;
}

}  // namespace sqx
