/*
 * Runs the probe program on a PtySession, types the keys it waits for, and sorts its report into
 * the samples of a ProbeRecord. The report comes through a pipe and is read only after the program
 * has ended. Key lines carry no index, so the n-th one is matched with the n-th send time from
 * TypeKeys; both times come from CLOCK_MONOTONIC and can be subtracted.
 */
#include "Probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <sstream>

namespace bench {
namespace {

// CountsFor fills these by position, so the order of the fields matters. keys counts each kind: 5
// means 5 plain keys and then 5 Escapes.
struct ProbeCounts {
    int keys, shortPauses, longPauses, sleeps;
};

ProbeCounts CountsFor(const Settings& settings) {
    if (settings.quick) return {5, 40, 10, 3};
    return {20, 400, 100, 10};
}

// Each key once the probe has announced it and settled into its wait: the
// plain keys, then as many lone Escapes. Returns when each was written.
std::vector<std::int64_t> TypeKeys(PtySession& probe, int keys) {
    std::vector<std::int64_t> sentNs;
    for (int i = 0; i < 2 * keys; ++i) {
        const std::string label = "key " + std::to_string(i);
        // The blank after the label keeps "key 1" from matching while "key 10" is on the screen.
        probe.WaitFor([&] { return probe.TextAt(1, 1, int(label.size()) + 1) == label + " "; },
                      5000, "probe's " + label);
        probe.Drain(5);  // let it settle into its wait
        sentNs.push_back(MonotonicNs());
        probe.Send(i < keys ? "x" : "\x1b");
    }
    return sentNs;
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    // Ends at end of file, which a pipe gives only when no process holds its write end any more.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    return text;
}

void ReadKey(std::istream& lines, const std::vector<std::int64_t>& sentNs, int keys,
             std::size_t& keyIndex, ProbeRecord& record) {
    long long code = 0, ns = 0;
    lines >> code >> ns;
    // A key line beyond the keys sent is dropped, but only after its two numbers have been read,
    // so the stream stands at the next line.
    if (keyIndex >= sentNs.size()) return;
    const double ms = double(ns - sentNs[keyIndex]) / 1e6;
    if (keyIndex < std::size_t(keys)) {
        if (code != 'x') throw BenchError("probe read key " + std::to_string(code) + " for x");
        record.keyMs.push_back(ms);
    } else {
        if (code != 27) throw BenchError("probe read key " + std::to_string(code) + " for Escape");
        record.escapeMs.push_back(ms);
    }
    ++keyIndex;
}

// The probe's report, line by line (the format is in DelayProbe.cpp).
void ReadReport(const std::string& text, const std::vector<std::int64_t>& sentNs, int keys,
                ProbeRecord& record) {
    std::istringstream lines(text);
    std::string kind;
    std::size_t keyIndex = 0;
    while (lines >> kind) {
        if (kind == "key") {
            ReadKey(lines, sentNs, keys, keyIndex, record);
        } else if (kind == "clear") {
            std::string what;
            long long writes = 0, bytes = 0;
            lines >> what >> writes >> bytes;
            record.clears[what].emplace_back(writes, bytes);
        } else if (kind == "pause") {
            int nominal = 0;
            long long elapsed = 0, cpu = 0;
            lines >> nominal >> elapsed >> cpu;
            // A 50 ms pause that took 50,120,000 ns gives an overshoot of 0.12 ms.
            record.overshootMs[nominal].push_back(double(elapsed) / 1e6 - nominal);
            record.pauseWallS[nominal] += double(elapsed) / 1e9;
            record.pauseCpuS[nominal] += double(cpu) / 1e9;
        } else if (kind == "sleep") {
            std::string how;
            long long elapsed = 0;
            lines >> how >> elapsed;
            // 699 is the length of the probe's bare sleeps in ms and must change along with it.
            record.bareOvershootMs[how].push_back(double(elapsed) / 1e6 - 699);
        } else {
            std::getline(lines, kind);
        }
    }
}

}  // namespace

ProbeRecord RunProbe(const Settings& settings, const std::string& program) {
    const ProbeCounts n = CountsFor(settings);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) throw BenchError("pipe");
    SpawnOptions options;
    options.argv = {program,
                    "--keys",
                    std::to_string(n.keys),
                    "--short",
                    std::to_string(n.shortPauses),
                    "--long",
                    std::to_string(n.longPauses),
                    "--sleeps",
                    std::to_string(n.sleeps)};
    options.reportFd = report[1];
    PtySession probe(options);
    ::close(report[1]);

    ProbeRecord record;
    const std::vector<std::int64_t> sentNs = TypeKeys(probe, n.keys);
    // Each sleep round sleeps twice, hence the 2. The quick counts give 2 + 16 * 0.7 = 13.2 s, and
    // so a time-out of 39.8 s.
    const double pausesS = n.shortPauses * 0.05 + (n.longPauses + 2 * n.sleeps) * 0.7;
    // Nothing empties the pipe during this wait, so the whole report must fit in its buffer, or
    // the probe blocks while writing and the wait times out. Much larger counts would need the
    // pipe read meanwhile.
    record.exit = probe.AwaitExit(pausesS * 1000 * 1.5 + 20'000);
    const std::string text = ReadAll(report[0]);
    ::close(report[0]);
    ReadReport(text, sentNs, n.keys, record);
    if (record.exit.status != 0)
        throw BenchError("delay_probe ended with status " + std::to_string(record.exit.status));
    return record;
}

}  // namespace bench
