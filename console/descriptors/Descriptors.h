// Descriptors closed with their owners, and writes that get all their bytes
// through: what the terminal and the recording's file are written with.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstddef>

namespace sqx {

// Holds off every signal in this thread while alive: so that a thread
// started meanwhile takes none, or no handler or stop comes mid-write.
// Signal-safe.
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

// A descriptor that is closed with its owner.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    int Get() const { return fd_; }

private:
    int fd_;
};

// Writes all of `bytes`, waiting while the descriptor is full (also when it
// was left non-blocking). Signal-safe. False if it could not, with errno
// saying why.
bool WriteAll(int fd, const char* bytes, std::size_t length);

// The same, but waits for room `budget` at most in all and then gives up:
// the descriptor is non-blocking meanwhile, so no single write waits
// longer. Signal-safe.
bool WriteAllWithin(int fd, const char* bytes, std::size_t length,
                    std::chrono::milliseconds budget);

// Writes what the descriptor takes now, without waiting for room: the count
// written (0: no room), or -1 with errno saying why. The descriptor is
// non-blocking for the write alone, with every signal held off meanwhile, so
// that neither a handler nor a stop finds it so: its flags belong to the
// open file, which a terminal's standard streams share with the shell.
// Signal-safe.
ssize_t WriteNow(int fd, const char* bytes, std::size_t length);

}  // namespace sqx
