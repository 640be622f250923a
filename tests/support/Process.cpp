/*
 * Runs a program to its end and gathers what it writes and how it ended. RunProcess makes the
 * pipes and forks; the child turns into the program in ExecChild, while the parent reads in
 * CollectUntilExit. That reading has to go on while the child runs, because a full pipe would
 * block it. The parent's ends are non-blocking, so Drain can empty one and return in time for the
 * next look at the child and the clock.
 */
#include "Process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Reads what is there without blocking; false once the pipe is closed.
bool Drain(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return false;
        } else {
            // Nothing more for now, or a signal cut in: the pipe still counts as open and the next
            // round reads on. Other errors count as closed.
            return errno == EAGAIN || errno == EINTR;
        }
    }
}

// In the child: its streams wired, its environment set, then the program.
[[noreturn]] void ExecChild(const ProcessSetup& setup, int outFd, int errFd) {
    if (setup.newSession) {
        setsid();
    }
    int in = setup.stdinFd >= 0 ? setup.stdinFd : open("/dev/null", O_RDONLY);
    int out = setup.stdoutFd >= 0 ? setup.stdoutFd : outFd;
    // A copy made by dup2 does not carry close-on-exec, so the streams live on in the program
    // while the pipes' own descriptors close at the exec.
    dup2(in, 0);
    dup2(out, 1);
    dup2(errFd, 2);
    for (int fd : {in, out}) {
        if (fd > 2) {
            close(fd);
        }
    }
    for (const auto& name : setup.unsetEnv) {
        unsetenv(name.c_str());
    }
    // Set after the unsetting, so a name in both lists ends up set.
    for (const auto& [name, value] : setup.env) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> argv;
    for (const auto& arg : setup.argv) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only if execvp failed. The message goes to the stderr pipe, and _exit skips the exit
    // handlers and stdio buffers copied from the parent.
    dprintf(2, "cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
}

// The parent's ends of the child's output pipes (-1: not captured), read
// into `result` until the child has ended or its time is up.
int CollectUntilExit(pid_t pid, int outFd, int errFd, Millis timeout, ProcessResult& result) {
    bool outOpen = outFd >= 0;
    bool errOpen = true;
    int wstatus = 0;
    auto deadline = Clock::now() + timeout;
    for (;;) {
        if (waitpid(pid, &wstatus, WNOHANG) == pid) {
            // Whatever is still in the pipes is read now; a daemon that
            // kept them open must not keep us here.
            if (outOpen) {
                Drain(outFd, result.out);
            }
            Drain(errFd, result.err);
            return wstatus;
        }
        if (Clock::now() > deadline) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            // Reaps the killed child, so that no zombie is left.
            waitpid(pid, &wstatus, 0);
            return wstatus;
        }
        pollfd fds[2];
        nfds_t count = 0;
        if (outOpen) {
            fds[count++] = {outFd, POLLIN, 0};
        }
        if (errOpen) {
            fds[count++] = {errFd, POLLIN, 0};
        }
        // The 10 ms limit brings the loop back to waitpid even when no output comes. With both
        // pipes closed this is a plain sleep.
        poll(fds, count, 10);
        if (outOpen) {
            outOpen = Drain(outFd, result.out);
        }
        if (errOpen) {
            errOpen = Drain(errFd, result.err);
        }
    }
}

// An exit code is given as it is and a signal as 128 plus its number, as shells do: a child killed
// on timeout gives 128 + 9 = 137.
int StatusOf(int wstatus) {
    if (WIFEXITED(wstatus)) {
        return WEXITSTATUS(wstatus);
    }
    return WIFSIGNALED(wstatus) ? 128 + WTERMSIG(wstatus) : -1;
}

}  // namespace

// A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
// opens them again: it's becomes 'it'\''s'. Empty text gives ''.
std::string ShellQuote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

ProcessResult RunProcess(const ProcessSetup& setup) {
    int outPipe[2] = {-1, -1};
    int errPipe[2];
    if ((setup.stdoutFd < 0 && pipe2(outPipe, O_CLOEXEC) != 0) || pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        ExecChild(setup, outPipe[1], errPipe[1]);
    }
    // The parent must close its write ends, or its reads would never see the end of the output.
    if (outPipe[1] >= 0) {
        close(outPipe[1]);
        SetNonBlocking(outPipe[0]);
    }
    close(errPipe[1]);
    SetNonBlocking(errPipe[0]);

    ProcessResult result;
    int wstatus = CollectUntilExit(pid, outPipe[0], errPipe[0], setup.timeout, result);
    if (outPipe[0] >= 0) {
        close(outPipe[0]);
    }
    close(errPipe[0]);
    result.status = StatusOf(wstatus);
    return result;
}

}  // namespace e2e
