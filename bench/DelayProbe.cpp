// delay_probe: times the console's pauses, band clearing and key reads on a
// real terminal, through the same terminal back end as the game.
//
//   delay_probe [--keys N] [--short N] [--long N] [--sleeps N] 3>REPORT
//
// Runs in the terminal on its standard input and output and writes its
// measurements, one per line, to descriptor 3 (never to the terminal):
//   key CODE NS             a key read returned CODE at CLOCK_MONOTONIC NS
//   clear WHAT WRITES BYTES a TextClear and the pause after it: write calls
//                           and bytes the process sent (from /proc/self/io);
//                           WHAT is blank, blank-again, line or full
//   pause MS ELAPSED_NS CPU_NS
//                           one Delay of nominal MS ms, started on an edge
//                           of the console's millisecond clock: its length
//                           and the CPU time the thread used inside it
//   sleep HOW ELAPSED_NS    a bare 699 ms sleep outside the console, for
//                           comparison: HOW is ppoll (a relative time-out,
//                           as the console sleeps) or timerfd (an absolute
//                           timer polled with no time-out)
// The key phase waits for N plain keys and then N lone Escapes, announcing
// each on row 1 ("key I"), so a driver on the other side of the terminal
// knows when to type.
#include <fcntl.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>

#include "Pause.h"
#include "RunInTerminal.h"
#include "conio.h"

namespace {

constexpr int ReportFd = 3;
int keyRounds = 20;
int shortPauses = 400;
int longPauses = 100;
int bareSleeps = 10;
std::string report;

std::int64_t Now(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void Flush() {
    std::size_t at = 0;
    while (at < report.size()) {
        const ssize_t n = ::write(ReportFd, report.data() + at, report.size() - at);
        if (n <= 0) std::exit(2);
        at += static_cast<std::size_t>(n);
    }
    report.clear();
}

struct Io {
    long long calls = 0;
    long long bytes = 0;
};

Io ReadIo() {
    Io io;
    std::ifstream in("/proc/self/io");
    std::string key;
    long long value = 0;
    while (in >> key >> value) {
        if (key == "syscw:") io.calls = value;
        if (key == "wchar:") io.bytes = value;
    }
    return io;
}

void KeyPhase() {
    for (int i = 0; i < 2 * keyRounds; ++i) {
        conio::clrscr();
        conio::gotoxy(1, 1);
        std::cout << "key " << i;
        conio::gotoxy(1, 26);
        const int key = conio::getch();
        report += "key " + std::to_string(key) + " " + std::to_string(Now(CLOCK_MONOTONIC)) + "\n";
    }
    Flush();
}

// The codec screen's shape: rows 2-16 full of text above the band.
void DrawFrame() {
    conio::clrscr();
    for (int row = 2; row <= 16; ++row) {
        conio::gotoxy(6, row);
        std::cout << "|   ////   |------------------+---+------------------|   /--\\   |";
    }
}

void MeasureClear(const char* what) {
    Delay(0.1f);  // everything so far is on the terminal
    const Io before = ReadIo();
    TextClear();
    Delay(0.1f);
    const Io after = ReadIo();
    report += std::string("clear ") + what + " " + std::to_string(after.calls - before.calls) +
              " " + std::to_string(after.bytes - before.bytes) + "\n";
}

void BandPhase() {
    for (int round = 0; round < 3; ++round) {
        // A blank band with the cursor parked below the view, as at a key
        // prompt: the clearing changes no cell, only brings the cursor to
        // (80, 25). Then once more, when it changes nothing at all.
        DrawFrame();
        conio::gotoxy(1, 26);
        MeasureClear("blank");
        MeasureClear("blank-again");

        // The longest conversation line, two rows, and the key prompt.
        DrawFrame();
        conio::gotoxy(1, 18);
        std::cout
            << "It hasn't been poisoned with Snurfdie yet, but that much Snurfle would still do\n"
               "you grave harm, Dorvan.";
        conio::gotoxy(25, 25);
        std::cout << "Press any key to continue";
        conio::gotoxy(1, 26);
        MeasureClear("line");

        // Every cell of the band written.
        DrawFrame();
        for (int row = 18; row <= 25; ++row) {
            conio::gotoxy(1, row);
            for (int column = 1; column <= 79; ++column)
                std::cout << static_cast<char>('a' + (row + column) % 26);
        }
        conio::gotoxy(1, 26);
        MeasureClear("full");
    }
    Flush();
}

// Spins to the next edge of the console's millisecond clock and returns the
// moment just after it, so a pause started now is its nominal length from
// the call. Tries again when the thread lost the processor around the edge
// and the moment is more than 20 us late.
std::int64_t AwaitClockEdge() {
    constexpr std::int64_t Window = 20'000;
    for (;;) {
        const std::int32_t reading = conio::clock();
        // The edge comes after `last` (a reading taken after it still showed
        // the old millisecond) and before `at`.
        std::int64_t last = -1;
        for (;;) {
            const std::int64_t before = Now(CLOCK_MONOTONIC);
            if (conio::clock() == reading) {
                last = before;
                continue;
            }
            const std::int64_t at = Now(CLOCK_MONOTONIC);
            if (last >= 0 && at - last <= Window) return at;
            break;
        }
    }
}

void PausePhase(float seconds, int nominalMs, int count) {
    conio::clrscr();
    for (int i = 0; i < count; ++i) {
        // A letter before each pause, as the typewriter does.
        conio::gotoxy(1 + i % 79, 18 + (i / 79) % 8);
        std::cout << static_cast<char>('a' + i % 26);
        const std::int64_t start = AwaitClockEdge();
        const std::int64_t cpuStart = Now(CLOCK_THREAD_CPUTIME_ID);
        Delay(seconds);
        const std::int64_t cpuEnd = Now(CLOCK_THREAD_CPUTIME_ID);
        const std::int64_t end = Now(CLOCK_MONOTONIC);
        report += "pause " + std::to_string(nominalMs) + " " + std::to_string(end - start) + " " +
                  std::to_string(cpuEnd - cpuStart) + "\n";
    }
    Flush();
}

// The kernel lets a poll time-out run late by up to a thousandth of its
// length; a timer file descriptor fires on time. Both, side by side.
void SleepPhase() {
    constexpr std::int64_t Length = 699'000'000;
    for (int i = 0; i < bareSleeps; ++i) {
        std::int64_t start = Now(CLOCK_MONOTONIC);
        timespec timeout{0, Length};
        ::ppoll(nullptr, 0, &timeout, nullptr);
        report += "sleep ppoll " + std::to_string(Now(CLOCK_MONOTONIC) - start) + "\n";

        const int timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
        start = Now(CLOCK_MONOTONIC);
        const std::int64_t end = start + Length;
        itimerspec at{};
        at.it_value.tv_sec = static_cast<time_t>(end / 1'000'000'000);
        at.it_value.tv_nsec = static_cast<long>(end % 1'000'000'000);
        ::timerfd_settime(timer, TFD_TIMER_ABSTIME, &at, nullptr);
        pollfd fd{timer, POLLIN, 0};
        ::ppoll(&fd, 1, nullptr, nullptr);
        report += "sleep timerfd " + std::to_string(Now(CLOCK_MONOTONIC) - start) + "\n";
        ::close(timer);
    }
    Flush();
}

int Probe() {
    KeyPhase();
    BandPhase();
    PausePhase(0.05f, 50, shortPauses);
    PausePhase(0.7f, 699, longPauses);
    SleepPhase();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--keys") == 0) keyRounds = value;
        if (std::strcmp(argv[i], "--short") == 0) shortPauses = value;
        if (std::strcmp(argv[i], "--long") == 0) longPauses = value;
        if (std::strcmp(argv[i], "--sleeps") == 0) bareSleeps = value;
    }
    if (fcntl(ReportFd, F_GETFD) < 0) {
        std::fputs("delay_probe: descriptor 3 must be open for the report (run with 3>FILE)\n",
                   stderr);
        return 2;
    }
    return sqx::RunInTerminal(argv[0], Probe, {"delay_probe", "Snurfle Quandrivex"});
}
