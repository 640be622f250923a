// e2e-foreground PIDFILE PROGRAM [ARGUMENT...]
//
// Runs PROGRAM the way a shell with job control runs a foreground job: in a
// process group of its own that holds the terminal's foreground. The end-to-
// end wrapper shells have no job control, so a program run straight under
// them is in an orphaned process group, where the kernel throws SIGTSTP away
// instead of stopping it; run through this, the program can be stopped and
// continued as under a user's shell.
//
// Writes the program's pid to PIDFILE, waits for it to end (a stop is not an
// end: the stopped program stays the foreground job until it is continued
// from outside), takes the terminal's foreground back and ends with the
// program's status, or 128 + the signal that ended it, as a shell reports.
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PIDFILE PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("e2e-foreground: fork");
        return 2;
    }
    if (child == 0) {
        // Its own group first, then the terminal: from a background group
        // tcsetpgrp would raise SIGTTOU, which is ignored for the call only.
        setpgid(0, 0);
        std::signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(STDIN_FILENO, getpid());
        std::signal(SIGTTOU, SIG_DFL);
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "e2e-foreground: cannot run %s: %s\n", argv[2], std::strerror(errno));
        _exit(127);
    }
    setpgid(child, child);  // whichever of the two comes first
    // The job's end decides the status: signals meant for it are not ours.
    for (int signo : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP}) {
        std::signal(signo, SIG_IGN);
    }
    const std::string pidFile = argv[1];
    {
        std::ofstream out(pidFile + ".tmp");
        out << child << '\n';
    }
    std::rename((pidFile + ".tmp").c_str(), pidFile.c_str());

    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}
