// sqx_bench: plays the real sqx on pseudo-terminals and prints a table of
// what it measured, each figure with its target and how it was obtained.
//
//   sqx_bench [--sqx PATH] [--probe PATH] [--strace PATH|none]
//             [--escape-runs N] [--quick] [--markdown FILE]
//             [--only game,trace,escape,probe,record]
//
// Runs at once, each on its own terminal: one whole game (timings, CPU,
// traffic counted from /proc and the master side), the same game again under
// strace (every write call and every wait, for the traffic per frame), a few
// games abandoned with Escape in room 1, delay_probe (pauses, band clearing
// and key reads through the terminal back end alone), and the whole game
// once more recorded with --record, for its timings beside the first's.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GameDriver.h"
#include "KeyDecoder.h"
#include "PtySession.h"
#include "Stats.h"

#ifndef SQX_PATH
#define SQX_PATH "sqx"
#endif
#ifndef PROBE_PATH
#define PROBE_PATH "delay_probe"
#endif
#ifndef PORTABLE_PROBE_PATH
#define PORTABLE_PROBE_PATH ""
#endif

namespace bench {
namespace {

// Options as Main reads them, starting from the build's paths. The jobs refer to the one Settings
// object in Main and read it from their own threads, so a field that a running job uses must not
// change after that job's Start.
struct Settings {
    std::string sqx = SQX_PATH;
    std::string probe = PROBE_PATH;
    std::string portableProbe = PORTABLE_PROBE_PATH;  // "" where there is no other wait
    std::string strace;
    int escapeRuns = 3;
    bool quick = false;
    std::string markdown;
    std::string only = "game,trace,escape,probe,record";
    bool Runs(const char* job) const {
        // Commas around both the list and the name make the match exact: with --only trace,probe
        // the search for ,trace, succeeds, while a name that is just part of an entry finds
        // nothing. Spaces are not removed, so the list "trace, probe" does not select the probe.
        return ("," + only + ",").find("," + std::string(job) + ",") != std::string::npos;
    }
};

// ---- strace: every write call and every wait of one whole game ----

struct TraceSummary {
    // The writes split into three parts: startupWrites, those inside frames, and exitWrites. Once
    // a wait has been seen, waits equals 1 + frames + emptyWaits, since each later wait closes one
    // stretch.
    std::uint64_t writes = 0;
    std::uint64_t bytes = 0;
    std::uint64_t waits = 0;
    std::uint64_t frames = 0;      // stretches between two waits that wrote something
    std::uint64_t emptyWaits = 0;  // waits with nothing written since the last one
    std::uint64_t maxWritesPerFrame = 0;
    std::uint64_t framesOverOneWrite = 0;
    std::vector<std::uint64_t> frameBytes;
    // Before the first wait: modes and title, then the first frame.
    std::uint64_t startupWrites = 0;
    std::uint64_t exitWrites = 0;  // after the last wait: the terminal handed back
    std::uint64_t exitBytes = 0;
};

// Cuts the trace into stretches at the waits and sums the writes of each. For write, write, poll,
// write, poll, poll, write the result is 2 start-up writes, 1 frame, 1 empty wait, 3 waits and 1
// exit write. Without a single wait, all writes end up as exit writes. A file that cannot be
// opened throws, which the job turns into its error text.
TraceSummary ReadTrace(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw BenchError("no strace output in " + path);
    TraceSummary t;
    std::uint64_t writes = 0, bytes = 0;
    bool sawWait = false;
    // Runs at a wait but before sawWait is set, so the first call books its stretch as start-up
    // and not as a frame. The counters then restart at zero for the next stretch.
    auto closeStretch = [&] {
        if (!sawWait) {
            t.startupWrites = writes;
        } else if (writes == 0) {
            ++t.emptyWaits;
        } else {
            ++t.frames;
            t.frameBytes.push_back(bytes);
            t.maxWritesPerFrame = std::max(t.maxWritesPerFrame, writes);
            if (writes > 1) ++t.framesOverOneWrite;
        }
        writes = bytes = 0;
    };
    std::string line;
    while (std::getline(in, line)) {
        // A wait shown in two halves closes its stretch at the first half, when it begins; the
        // second must not close another.
        if (line.find("resumed>") != std::string::npos)
            continue;  // second half of a call already counted
        // With -f strace can put a process id first, so the call's name either follows a space or
        // starts the line. The leading space also keeps out names that merely end in write.
        if (line.find(" write(") != std::string::npos || line.starts_with("write(")) {
            // The result follows the last equals sign, as in write(1, ""..., 57) = 57, which adds
            // 57 bytes. A failed call gives -1 and, like a line with no result, adds neither a
            // write nor bytes.
            const std::size_t eq = line.rfind(" = ");
            const long long n = eq == std::string::npos ? -1 : std::atoll(line.c_str() + eq + 3);
            if (n < 0) continue;
            ++writes;
            bytes += static_cast<std::uint64_t>(n);
            ++t.writes;
            t.bytes += static_cast<std::uint64_t>(n);
        } else if (line.find("poll(") != std::string::npos ||
                   line.find("select(") != std::string::npos ||
                   line.find("pselect6(") != std::string::npos) {
            // The test for poll( also takes in ppoll(, but pselect6( does not contain select( and
            // needs its own. The stretch is closed before the wait is counted, as the writes seen
            // so far came ahead of it.
            closeStretch();
            sawWait = true;
            ++t.waits;
        }
    }
    t.exitWrites = writes;
    t.exitBytes = bytes;
    return t;
}

// ---- delay_probe ----

struct ProbeRecord {
    std::vector<double> keyMs;     // plain key: arrival to the key read returning it
    std::vector<double> escapeMs;  // lone Escape: arrival to the key read returning 27
    std::map<std::string, std::vector<std::pair<long long, long long>>>
        clears;                                      // what -> (writes, bytes)
    std::map<int, std::vector<double>> overshootMs;  // nominal ms -> samples
    std::map<int, double> pauseWallS, pauseCpuS;
    std::map<std::string, std::vector<double>> bareOvershootMs;  // ppoll / timerfd -> samples
    ExitReport exit;
};

// Runs a probe on a pty in two steps. First it answers each key prompt the probe shows, noting
// when the key was sent. Then it waits for the exit and reads the timings from a separate pipe, so
// that they do not mix with the screen output. The n-th key line of the report is paired with the
// n-th key sent, so both must keep the same order.
ProbeRecord RunProbe(const Settings& settings, const std::string& program) {
    const int keys = settings.quick ? 5 : 20;
    const int shortPauses = settings.quick ? 40 : 400;
    const int longPauses = settings.quick ? 10 : 100;
    const int sleeps = settings.quick ? 3 : 10;
    int report[2];
    // Close-on-exec keeps the pipe out of children that other jobs spawn from their threads at the
    // same time. A write end held by one of them would delay the end of file that the read loop
    // below waits for.
    if (pipe2(report, O_CLOEXEC) != 0) throw BenchError("pipe");
    SpawnOptions options;
    options.argv = {program,
                    "--keys",
                    std::to_string(keys),
                    "--short",
                    std::to_string(shortPauses),
                    "--long",
                    std::to_string(longPauses),
                    "--sleeps",
                    std::to_string(sleeps)};
    options.reportFd = report[1];
    // The parent's write end is closed straight after the spawn: with it still open, the read loop
    // would never see the end of file.
    PtySession probe(options);
    ::close(report[1]);

    ProbeRecord record;
    std::vector<std::int64_t> sentNs;
    // The first half sends x, the second a lone Escape: 40 keys in full, 10 with --quick. A key
    // goes out only once its prompt is on the screen, as one sent ahead would be timed from before
    // the probe was waiting for it.
    for (int i = 0; i < 2 * keys; ++i) {
        const std::string label = "key " + std::to_string(i);
        // The blank after the label tells key 1 from key 10, which starts the same.
        probe.WaitFor([&] { return probe.TextAt(1, 1, int(label.size()) + 1) == label + " "; },
                      5000, "probe's " + label);
        probe.Drain(5);  // let it settle into its wait
        // Taken before the write, so the latency includes the write itself and cannot come out too
        // short.
        sentNs.push_back(MonotonicNs());
        probe.Send(i < keys ? "x" : "\x1b");
    }
    // All pauses at their nominal length: 400 * 0.05 + (100 + 2 * 10) * 0.7 = 104 s in full, which
    // makes the limit 104,000 * 1.5 + 20,000 = 176,000 ms; with --quick it is 39,800 ms. The
    // factor 2 stands for the two kinds of bare sleep. Pauses added to the probe have to be added
    // here too.
    const double pausesS = shortPauses * 0.05 + (longPauses + 2 * sleeps) * 0.7;
    record.exit = probe.AwaitExit(pausesS * 1000 * 1.5 + 20'000);

    std::string text;
    char buffer[4096];
    // Nothing empties the pipe until the probe has exited, so the whole report must fit in the
    // pipe's buffer; otherwise the probe would block on its write and not reach its end.
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    ::close(report[0]);
    std::istringstream lines(text);
    std::string kind;
    std::size_t keyIndex = 0;
    while (lines >> kind) {
        if (kind == "key") {
            long long code = 0, ns = 0;
            lines >> code >> ns;
            if (keyIndex >= sentNs.size()) continue;
            // Both times come from CLOCK_MONOTONIC, which the processes of one machine share, so
            // they can be subtracted: 1,250,000 ns is 1.25 ms.
            const double ms = double(ns - sentNs[keyIndex]) / 1e6;
            if (keyIndex < std::size_t(keys)) {
                // A wrong code means that keys and send times may no longer pair up, which would
                // put every latency in doubt, so the whole probe run is given up.
                if (code != 'x')
                    throw BenchError("probe read key " + std::to_string(code) + " for x");
                record.keyMs.push_back(ms);
            } else {
                if (code != 27)
                    throw BenchError("probe read key " + std::to_string(code) + " for Escape");
                record.escapeMs.push_back(ms);
            }
            ++keyIndex;
        } else if (kind == "clear") {
            std::string what;
            long long writes = 0, bytes = 0;
            lines >> what >> writes >> bytes;
            record.clears[what].emplace_back(writes, bytes);
        } else if (kind == "pause") {
            int nominal = 0;
            long long elapsed = 0, cpu = 0;
            lines >> nominal >> elapsed >> cpu;
            // The probe reports nanoseconds: 50,120,000 for a nominal 50 is an overshoot of 0.12
            // ms. Wall and CPU time are summed as well, for the CPU share inside Delay.
            record.overshootMs[nominal].push_back(double(elapsed) / 1e6 - nominal);
            record.pauseWallS[nominal] += double(elapsed) / 1e9;
            record.pauseCpuS[nominal] += double(cpu) / 1e9;
        } else if (kind == "sleep") {
            std::string how;
            long long elapsed = 0;
            lines >> how >> elapsed;
            // The line carries no nominal length; the bare sleeps are all taken as 699 ms.
            record.bareOvershootMs[how].push_back(double(elapsed) / 1e6 - 699);
        } else {
            // An unknown kind is skipped to the end of its line, so the next word read is a kind
            // again.
            std::getline(lines, kind);
        }
    }
    // Checked after the report is parsed, so a wrong key is reported ahead of the exit status.
    if (record.exit.status != 0)
        throw BenchError("delay_probe ended with status " + std::to_string(record.exit.status));
    return record;
}

// ---- the recording of the recorded game ----

struct CastSummary {
    std::uint64_t events = 0;
    std::uint64_t bytes = 0;
    bool headerOk = false;
};

// Compares the header literally, including the spacing and order of its fields, then counts the
// lines that open with a bracket as events. Bytes are the line lengths plus the newline that
// getline drops. An empty file leaves headerOk false and throws just as a wrong header does.
CastSummary ReadCast(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BenchError("no recording in " + path);
    CastSummary c;
    std::string line;
    if (std::getline(in, line)) {
        c.bytes += line.size() + 1;
        c.headerOk = line.starts_with("{\"version\": 2, \"width\": 80, \"height\": 25,");
    }
    while (std::getline(in, line)) {
        c.bytes += line.size() + 1;
        if (line.starts_with("[")) ++c.events;
    }
    if (!c.headerOk) throw BenchError("the recording's header is not an asciicast's");
    return c;
}

// ---- running the jobs side by side ----

template <typename Result>
struct Job {
    // Set when the body returned; otherwise error says why, also for a job that was never started.
    // The job's thread writes both, so they may be read only after Join.
    std::optional<Result> result;
    std::string error;
    std::thread thread;

    // Runs body on its own thread and keeps either its result or the exception's message, since an
    // exception leaving the thread would end the program. The thread writes through this, so a Job
    // must stay at its address until Join; the vectors of jobs are sized before their first Start.
    // A started Job must also be joined before it is destroyed.
    void Start(std::function<Result()> body) {
        thread = std::thread([this, body] {
            try {
                result = body();
            } catch (const std::exception& e) {
                error = e.what();
            }
        });
    }
    // A job that was never started has no joinable thread, so Main can join them all without
    // asking which ones ran.
    void Join() {
        if (thread.joinable()) thread.join();
    }
};

// Holds the terminal session for one game, whether argv starts the game itself or strace with the
// game behind it. The keyboard protocol is set for the terminal from the same options the player
// gets, so the two agree.
GameRecord PlayOnPty(const std::vector<std::string>& argv, const PlayOptions& options) {
    SpawnOptions spawn;
    spawn.argv = argv;
    spawn.keyboardProtocol = options.keyboardProtocol;
    PtySession session(spawn);
    return PlayGame(session, options);
}

// ---- the table ----

struct Row {
    // The order matters: rows are built as brace lists of six strings, and two swapped texts would
    // still compile. A figure with no limit or no result has a dash under met.
    std::string id, figure, measured, target, met, method;
};

std::string Fixed(double v, int decimals) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(decimals) << v;
    return out.str();
}

// A comma goes before a digit when the number of digits left is a multiple of three: in 1234567
// that is with 6 and with 3 left, giving 1,234,567.
std::string Thousands(std::uint64_t v) {
    std::string digits = std::to_string(v), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

const char* Met(bool ok) { return ok ? "yes" : "NO"; }

// The first pass finds the widest text of four columns, the second prints. The other two need no
// width: met ends its line, and method has a line of its own.
void PrintText(const std::vector<Row>& rows) {
    std::size_t w[4] = {0, 0, 0, 0};
    for (const Row& r : rows) {
        w[0] = std::max(w[0], r.id.size());
        w[1] = std::max(w[1], r.figure.size());
        w[2] = std::max(w[2], r.measured.size());
        w[3] = std::max(w[3], r.target.size());
    }
    auto pad = [](const std::string& s, std::size_t n) {
        // A heading may be longer than its column is wide; the test keeps the unsigned difference
        // from wrapping to a huge count.
        return s + std::string(n > s.size() ? n - s.size() : 0, ' ');
    };
    std::cout << pad("#", w[0]) << "  " << pad("figure", w[1]) << "  " << pad("measured", w[2])
              << "  " << pad("target", w[3]) << "  met\n";
    std::cout << std::string(w[0] + w[1] + w[2] + w[3] + 13, '-') << "\n";
    for (const Row& r : rows) {
        std::cout << pad(r.id, w[0]) << "  " << pad(r.figure, w[1]) << "  " << pad(r.measured, w[2])
                  << "  " << pad(r.target, w[3]) << "  " << r.met << "\n";
        std::cout << std::string(w[0] + 2, ' ') << "how: " << r.method << "\n";
    }
}

// Angle brackets would be read as HTML in a Markdown table.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else {
            out += c;
        }
    }
    return out;
}

// Replaces what the file held. A table row must stay on one line, which holds for failed jobs
// because Failed cuts the error text.
void WriteMarkdown(const std::vector<Row>& rows, const std::string& path,
                   const std::string& heading) {
    std::ofstream out(path);
    out << heading << "\n\n";
    out << "| # | figure | measured | target | met | method |\n|---|---|---|---|---|---|\n";
    for (const Row& r : rows) {
        out << "| " << r.id << " | " << Escaped(r.figure) << " | " << Escaped(r.measured) << " | "
            << Escaped(r.target) << " | " << r.met << " | " << Escaped(r.method) << " |\n";
    }
}

// The one-minute load average, which says how busy the machine was.
std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one.empty() ? "?" : one;
}

// Keeps the first line, as the text has to fit a table cell. With no line break find gives npos
// and substr takes everything. Main prints the full texts it collects to standard error.
std::string Failed(const std::string& error) {
    const std::string first = error.substr(0, error.find('\n'));
    return "not measured: " + first;
}

// Works in stages: read the options, start the wanted jobs on their own threads, join them all,
// and only then build the rows. The jobs' lambdas capture Main's locals by reference, so nothing
// may return between the first Start and the last Join. The exit status is 0 when no error was
// collected, 1 when one was, and 2 for bad options.
int Main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the word after the option and moves i onto it, so the loop does not read it as an
        // option itself. It can exit on the spot when there is none, as no job is running yet.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "sqx_bench: " << arg << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--sqx") {
            settings.sqx = value();
        } else if (arg == "--probe") {
            settings.probe = value();
        } else if (arg == "--portable-probe") {
            settings.portableProbe = value();
        } else if (arg == "--strace") {
            settings.strace = value();
        } else if (arg == "--escape-runs") {
            // atoi turns text that is no number into 0, which means no Escape games, and a
            // negative count is raised to 0 further down. The count holds for each of the two
            // terminal kinds, so the default 3 plays 6 games.
            settings.escapeRuns = std::atoi(value().c_str());
        } else if (arg == "--quick") {
            settings.quick = true;
        } else if (arg == "--markdown") {
            settings.markdown = value();
        } else if (arg == "--only") {
            settings.only = value();
        } else {
            std::cerr << "usage: sqx_bench [--sqx PATH] [--probe PATH] [--portable-probe PATH] "
                         "[--strace PATH|none] "
                         "[--escape-runs N] "
                         "[--quick] [--markdown FILE] [--only game,trace,escape,probe,record]\n";
            return 2;
        }
    }
    // Takes the first executable in a fixed order; PATH is not searched. The word none is cleared
    // only after this step, since an empty text here would start the search.
    if (settings.strace.empty()) {
        for (const char* dir : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"}) {
            if (::access(dir, X_OK) == 0) {
                settings.strace = dir;
                break;
            }
        }
    }
    if (settings.strace == "none") settings.strace.clear();

    const Clock::time_point began = Clock::now();
    // Read before the first job starts, so it shows the load the bench found and not what it adds.
    const std::string loadBefore = LoadAverage();
    std::cerr << "sqx_bench: playing " << settings.sqx
              << " (a whole game takes about 2.5 minutes)\n";

    Job<GameRecord> game;
    if (settings.Runs("game")) {
        game.Start([&] { return PlayOnPty({settings.sqx}, PlayOptions{true, true}); });
    } else {
        // A reason takes the place of the result, so the rows can say why a figure is missing. The
        // list of errors at the end asks Runs again, as a job nobody wanted is no failure.
        game.error = "not asked for";
    }

    // mkstemp writes the final name into this array, so it must be writable, and tracePath is
    // copied only after the call. The file is created at once to reserve the name; its descriptor
    // is closed because strace opens the path itself.
    char traceTemplate[] = "/tmp/sqx-bench-strace-XXXXXX";
    const int traceFd = mkstemp(traceTemplate);
    if (traceFd >= 0) ::close(traceFd);
    const std::string tracePath = traceTemplate;
    Job<std::pair<GameRecord, TraceSummary>> traced;
    if (!settings.Runs("trace")) {
        traced.error = "not asked for";
    } else if (!settings.strace.empty()) {
        traced.Start([&] {
            // The option -f follows threads and children, -qq and signal=none keep out lines that
            // are not calls, and -s 0 prints none of the written text, so the words ReadTrace
            // looks for cannot come from the game's own output. The trace is read only after
            // PlayOnPty has returned.
            GameRecord r = PlayOnPty(
                {settings.strace, "-f", "-qq", "-e", "trace=write,ppoll,poll,pselect6,select", "-e",
                 "signal=none", "-s", "0", "-o", tracePath, "--", settings.sqx},
                PlayOptions{true, false});
            return std::make_pair(r, ReadTrace(tracePath));
        });
    } else {
        traced.error = "strace not found";
    }

    // Zero runs leave both vectors empty: no job starts, no row is made and no error is listed.
    if (!settings.Runs("escape")) settings.escapeRuns = 0;
    std::vector<Job<GameRecord>> escapes(
        static_cast<std::size_t>(std::max(0, settings.escapeRuns)));
    for (auto& job : escapes)
        job.Start([&] { return PlayOnPty({settings.sqx}, PlayOptions{false, true}); });
    // The same on a terminal with the kitty keyboard protocol.
    std::vector<Job<GameRecord>> protocolEscapes(escapes.size());
    for (auto& job : protocolEscapes)
        job.Start([&] { return PlayOnPty({settings.sqx}, PlayOptions{false, true, true}); });

    // The same whole game recorded, played the same way (the driver reads
    // /proc between moves in both). Its write calls include the recorder's,
    // so only its timings, CPU and memory are reported.
    char castTemplate[] = "/tmp/sqx-bench-cast-XXXXXX";
    const int castFd = mkstemp(castTemplate);
    if (castFd >= 0) ::close(castFd);
    const std::string castPath = castTemplate;
    Job<std::pair<GameRecord, CastSummary>> recorded;
    if (settings.Runs("record")) {
        // The recording is read inside the same job once the game is over, so a missing or
        // malformed file becomes this job's error even if the game itself went well.
        recorded.Start([&] {
            GameRecord r = PlayOnPty({settings.sqx, "--record", castPath}, PlayOptions{true, true});
            return std::make_pair(r, ReadCast(castPath));
        });
    } else {
        recorded.error = "not asked for";
    }

    Job<ProbeRecord> probe;
    Job<ProbeRecord> portableProbe;
    if (settings.Runs("probe")) {
        probe.Start([&] { return RunProbe(settings, settings.probe); });
        if (!settings.portableProbe.empty()) {
            portableProbe.Start([&] { return RunProbe(settings, settings.portableProbe); });
        } else {
            portableProbe.error = "no portable build";
        }
    } else {
        probe.error = portableProbe.error = "not asked for";
    }

    // The order does not matter, as the jobs already run side by side; the wait is as long as the
    // slowest. The two temporary files may go only afterwards, since the jobs read them at their
    // end.
    game.Join();
    traced.Join();
    for (auto& job : escapes) job.Join();
    for (auto& job : protocolEscapes) job.Join();
    probe.Join();
    portableProbe.Join();
    recorded.Join();
    ::unlink(tracePath.c_str());
    ::unlink(castPath.c_str());

    // ---- rows ----
    std::vector<Row> rows;
    // Null for a job without a result, which the rows below test for. The pointers lead into the
    // jobs' optionals, so the jobs must keep their results until the last row is built.
    const GameRecord* g = game.result ? &*game.result : nullptr;
    const ProbeRecord* p = probe.result ? &*probe.result : nullptr;
    const ProbeRecord* pp = portableProbe.result ? &*portableProbe.result : nullptr;
    const TraceSummary* t = traced.result ? &traced.result->second : nullptr;

    // 1. CPU per wall second.
    if (g) {
        // CPU seconds between two samples over the wall seconds between them. /proc/<pid>/stat
        // counts in clock ticks, usually 10 ms, so over the 10 s of the two splash pauses one tick
        // is 0.001 and the limit of 0.005 is five ticks. The schedstat figure is finer.
        auto perWall = [](const CpuSample& a, const CpuSample& b, bool stat) {
            const double cpu = stat ? b.statSeconds - a.statSeconds : b.runSeconds - a.runSeconds;
            return cpu / (ToMs(b.at - a.at) / 1000.0);
        };
        const double wall = ToMs(g->splashEnd.at - g->splashStart.at) / 1000.0;
        const double splash = perWall(g->splashStart, g->splashEnd, true);
        rows.push_back(
            {"1a", "CPU s per wall s, splash pauses",
             Fixed(splash, 4) + " (" + Fixed(perWall(g->splashStart, g->splashEnd, false), 5) +
                 " by schedstat)",
             "< 0.005", Met(splash < 0.005),
             "utime+stime of the real sqx on an 80x25 pty, from /proc/<pid>/stat at the first "
             "splash screen and "
             "again at the menu (" +
                 Fixed(wall, 2) + " s of Delay(5) x 2); schedstat's run time in brackets"});
        const double gameWall = ToMs(g->gameEnd.at - g->gameStart.at) / 1000.0;
        const double whole = perWall(g->gameStart, g->gameEnd, true);
        rows.push_back({"1b", "CPU s per wall s, whole game",
                        Fixed(whole, 4) + " (" +
                            Fixed(perWall(g->gameStart, g->gameEnd, false), 5) + " by schedstat)",
                        "< 0.005", Met(whole < 0.005),
                        "the same, from the key 1 at the menu to the menu after the teaser (" +
                            Fixed(gameWall, 1) + " s: typing, codec flashes, " +
                            std::to_string(g->moves.size() + g->exitMoves.size()) +
                            " room moves; rusage over the whole run: " +
                            Fixed(g->exit.cpuSeconds, 3) + " CPU s)"});
    } else {
        // Stands for both 1a and 1b. A missing game, trace or probe leaves such a row even when it
        // was not asked for, while the portable wait, the Escape games and the recorded game then
        // have none.
        rows.push_back({"1", "CPU s per wall s", Failed(game.error), "< 0.005", "-", ""});
    }
    if (p) {
        // Total CPU over total wall time, not a mean of ratios, so the long pauses weigh more: at
        // full counts about 70 s of them against 20 s of short ones.
        double wall = 0, cpu = 0;
        for (auto& [ms, s] : p->pauseWallS) wall += s, cpu += p->pauseCpuS.at(ms);
        rows.push_back({"1c", "CPU s per wall s inside Delay", Fixed(cpu / wall, 5), "< 0.005",
                        Met(cpu / wall < 0.005),
                        "delay_probe on a pty: CLOCK_THREAD_CPUTIME_ID around each Delay(0.05) and "
                        "Delay(0.7), " +
                            Fixed(wall, 1) + " s of pauses in all"});
        // These are the nominal milliseconds the probe reports for Delay(0.05) and Delay(0.7).
        // at() throws for a missing key, so the probe has to report both lengths.
        for (int nominal : {50, 699}) {
            const auto& v = p->overshootMs.at(nominal);
            // The median bounds the usual error and the maximum the worst one; both must hold. The
            // count of samples at 2 ms or more uses the same bound as the verdict, so it is 0
            // whenever the maximum passes.
            const bool ok = Median(v) < 0.5 && Max(v) < 2;
            const auto over = std::count_if(v.begin(), v.end(), [](double ms) { return ms >= 2; });
            rows.push_back({nominal == 50 ? "2a" : "2b",
                            std::string("Delay(") + (nominal == 50 ? "0.05" : "0.7") +
                                ") overshoot, median / max",
                            Fixed(Median(v), 3) + " / " + Fixed(Max(v), 3) + " ms",
                            "< 0.5 / < 2 ms", Met(ok),
                            "delay_probe through RunInTerminal on a pty: steady_clock around " +
                                std::to_string(v.size()) +
                                " pauses, each started on an edge of the console's ms clock, "
                                "minus the nominal " +
                                std::to_string(nominal) + " ms (min " + Fixed(Min(v), 3) + " ms; " +
                                std::to_string(over) + " at 2 ms or more)"});
        }
    }
    if (g) {
        // Time between two screens minus the 5 s pause, so drawing and the trip through the pty
        // count as overshoot. A value below zero passes, as the verdict looks only at the larger
        // one.
        const double first = ToMs(g->splash2At - g->splash1At) - 5000;
        const double second = ToMs(g->menuAt - g->splash2At) - 5000;
        rows.push_back({"2c", "Delay(5) in the game, over 5000 ms",
                        Fixed(first, 3) + " / " + Fixed(second, 3) + " ms", "< 2 ms",
                        Met(std::max(first, second) < 2),
                        "the whole game, master side: first splash screen's arrival to the "
                        "second's, and the second's "
                        "to the menu's (the first can come up to 1 ms short: Delay reads the clock "
                        "in whole ms)"});
    }
    if (p) {
        // No verdict here: these sleeps bypass the console and show what the system's timers add
        // by themselves, against which 2a and 2b can be read.
        const auto& polled = p->bareOvershootMs.at("ppoll");
        const auto& timed = p->bareOvershootMs.at("timerfd");
        rows.push_back(
            {"2d", "bare 699 ms sleep: ppoll / timerfd, median (max)",
             Fixed(Median(polled), 3) + " (" + Fixed(Max(polled), 3) + ") / " +
                 Fixed(Median(timed), 3) + " (" + Fixed(Max(timed), 3) + ") ms",
             "-", "-",
             "delay_probe, outside the console: " + std::to_string(polled.size()) +
                 " sleeps of each kind, a relative ppoll time-out as the console once used "
                 "and an absolute timerfd polled without time-out"});
    }
    if (pp) {
        for (int nominal : {50, 699}) {
            const auto& v = pp->overshootMs.at(nominal);
            const bool ok = Median(v) < 0.5 && Max(v) < 2;
            rows.push_back(
                {nominal == 50 ? "2e" : "2f",
                 std::string("Delay(") + (nominal == 50 ? "0.05" : "0.7") +
                     ") overshoot, portable wait, median / max",
                 Fixed(Median(v), 3) + " / " + Fixed(Max(v), 3) + " ms", "< 0.5 / < 2 ms", Met(ok),
                 "as 2" + std::string(nominal == 50 ? "a" : "b") +
                     ", with delay_probe built with SQX_PORTABLE_WAIT (a poll "
                     "time-out worked out again from the absolute deadline at every "
                     "wake, no timerfd); " +
                     std::to_string(v.size()) + " pauses (min " + Fixed(Min(v), 3) + " ms)"});
        }
    } else if (settings.Runs("probe")) {
        rows.push_back({"2e/2f", "Delay overshoot, portable wait", Failed(portableProbe.error),
                        "< 0.5 / < 2 ms", "-", ""});
    }
    if (!p) {
        rows.push_back(
            {"1c/2", "Delay CPU and overshoot", Failed(probe.error), "< 0.5 / < 2 ms", "-", ""});
    }

    // 3. Typing time of the briefing.
    if (g) {
        // 472 letters at 0.05 s make 23.6 s, and 472 * 0.5 ms the 236 ms allowed. A time of 23.712
        // s shows as +112.0 ms; a negative difference brings its own sign, so only the plus is
        // added by hand.
        const double over = g->briefingTypingS - 23.6;
        rows.push_back({"3", "briefing typing time (nominal 23.6 s)",
                        Fixed(g->briefingTypingS, 3) + " s (" + (over >= 0 ? "+" : "") +
                            Fixed(over * 1000, 1) + " ms)",
                        "+ < 236 ms", Met(over < 0.236),
                        "master side of the pty: from the read holding the briefing's first letter "
                        "to the read "
                        "completing \"Press any key to continue\" (472 letters x Delay(0.05)); the "
                        "target allows 0.5 ms per pause"});
    } else {
        rows.push_back({"3", "briefing typing time", Failed(game.error), "23.6 s", "-", ""});
    }

    // 4. Terminal traffic.
    if (g) {
        rows.push_back(
            {"4a", "whole game: bytes / write calls",
             Thousands(g->bytesRead) + " B / " + Thousands(g->exit.io.writeCalls), "-", "-",
             "bytes read on the master from exec to exit; syscw from /proc/<pid>/io of the exited, "
             "not yet reaped sqx (wchar: " +
                 Thousands(g->exit.io.writeBytes) +
                 " B written; the master reads more as the last screen's line feeds, printed "
                 "after the terminal is handed back, come out as CR LF)"});
    }
    if (t) {
        // The maximum decides, so one frame split over two writes fails the row;
        // framesOverOneWrite tells how many did.
        const bool ok = t->maxWritesPerFrame <= 1;
        rows.push_back({"4b", "frames: count, max writes per frame",
                        Thousands(t->frames) + " frames, max " +
                            std::to_string(t->maxWritesPerFrame) + " write (" +
                            std::to_string(t->framesOverOneWrite) + " over 1)",
                        "<= 1 write", Met(ok),
                        "strace -f -e trace=write,poll of a second whole game: the writes between "
                        "two waits; " +
                            Thousands(t->writes) + " writes, " + Thousands(t->bytes) + " B (" +
                            Thousands(traced.result->first.bytesRead) + " B read on the master), " +
                            Thousands(t->waits) + " waits, of which " + Thousands(t->emptyWaits) +
                            " sent nothing"});
        rows.push_back(
            {"4c", "bytes per frame, median / max",
             Fixed(Median(t->frameBytes), 0) + " / " + Fixed(Max(t->frameBytes), 0) + " B", "-",
             "-",
             "the same trace; outside frames: " + std::to_string(t->startupWrites) +
                 " writes before the first wait (modes, title, first frame) and " +
                 std::to_string(t->exitWrites) + " (" + Thousands(t->exitBytes) +
                 " B) after the last (terminal handed back, last screen reprinted, title)"});
    } else {
        rows.push_back(
            {"4b", "frames: writes per frame", Failed(traced.error), "<= 1 write", "-", ""});
    }
    if (p) {
        // Takes the maximum of the writes, since the limit holds for every single clear, but the
        // median of the bytes as the typical size. The pairs (1, 40), (1, 44) and (2, 60) give 2
        // and 44.
        auto clear = [&](const char* what) {
            const auto& v = p->clears.at(what);
            std::vector<long long> w, b;
            for (auto& [writes, bytes] : v) w.push_back(writes), b.push_back(bytes);
            return std::make_pair(Max(w), Median(b));
        };
        const auto [blankWrites, blankBytes] = clear("blank-again");
        const auto [caretWrites, caretBytes] = clear("blank");
        const auto [lineWrites, lineBytes] = clear("line");
        const auto [fullWrites, fullBytes] = clear("full");
        // Judged on blank-again alone, where not one sample may write anything. The blank case,
        // with the caret shown at a new place, appears only in the description.
        rows.push_back({"4d", "TextClear on a blank band",
                        Fixed(blankWrites, 0) + " writes / " + Fixed(blankBytes, 0) + " B",
                        "0 / 0 B", Met(blankWrites == 0 && blankBytes == 0),
                        "delay_probe: /proc/self/io syscw and wchar around TextClear() and the "
                        "Delay(0.1) after it, "
                        "under a codec-sized frame on rows 2-16, the cursor already at (80,25); "
                        "with the cursor coming "
                        "from (1,26) below the view: " +
                            Fixed(caretWrites, 0) + " write / " + Fixed(caretBytes, 0) +
                            " B (the caret shown at its new place)"});
        rows.push_back({"4e", "TextClear on a band holding a line",
                        Fixed(lineWrites, 0) + " write / " + Fixed(lineBytes, 0) + " B",
                        "<= 1 write", Met(lineWrites <= 1),
                        "the same, the band holding the longest conversation line (two rows) and "
                        "the key prompt"});
        rows.push_back({"4f", "TextClear on a full band",
                        Fixed(fullWrites, 0) + " write / " + Fixed(fullBytes, 0) + " B",
                        "<= 1 write", Met(fullWrites <= 1),
                        "the same, all 632 cells of the band written"});
    }
    if (g) {
        std::vector<std::uint64_t> clearBytes, clearWrites, moveBytes, moveWrites, bumpBytes,
            bumpWrites;
        for (auto& c : g->lineClears)
            clearBytes.push_back(c.bytes), clearWrites.push_back(c.writes);
        for (auto& c : g->moves) moveBytes.push_back(c.bytes), moveWrites.push_back(c.writes);
        for (auto& c : g->wallBumps) bumpBytes.push_back(c.bytes), bumpWrites.push_back(c.writes);
        rows.push_back({"4g", "in game: key after a call line",
                        Fixed(Median(clearBytes), 0) + " B (max " + Fixed(Max(clearBytes), 0) +
                            "), max " + Fixed(Max(clearWrites), 0) + " write",
                        "<= 1 write", Met(Max(clearWrites) <= 1),
                        "the whole game: bytes on the master within 25 ms of the key that ends a "
                        "conversation line "
                        "(band wiped and the next line's first letter), syscw delta; " +
                            std::to_string(clearBytes.size()) + " lines"});
        rows.push_back({"4h", "in game: one room move",
                        Fixed(Median(moveBytes), 0) + " B (max " + Fixed(Max(moveBytes), 0) +
                            "), max " + Fixed(Max(moveWrites), 0) + " write",
                        "<= 1 write", Met(Max(moveWrites) <= 1),
                        "the whole game: bytes on the master and syscw delta per move, " +
                            std::to_string(moveBytes.size()) + " moves that stay in the room"});
        // Takes the maximum of both, as a single redraw after a refused move is enough to miss the
        // target.
        rows.push_back({"4i", "in game: move into a wall",
                        Fixed(Max(bumpBytes), 0) + " B, " + Fixed(Max(bumpWrites), 0) + " writes",
                        "0 B", Met(Max(bumpBytes) == 0 && Max(bumpWrites) == 0),
                        "the whole game: I at the start of each room (refused; the redraw changes "
                        "nothing), bytes and "
                        "syscw over the next 40 ms; " +
                            std::to_string(bumpBytes.size()) + " rooms"});
    }

    // 5. Latency.
    if (g) {
        // Moves onto the exit are kept apart: the next screen answers them, so their times appear
        // in the description but do not count in the verdict.
        std::vector<double> lat, exitLat;
        for (auto& c : g->moves) lat.push_back(c.latencyMs);
        for (auto& c : g->exitMoves) exitLat.push_back(c.latencyMs);
        rows.push_back(
            {"5a", "room move: key to frame, median / max",
             Fixed(Median(lat), 3) + " / " + Fixed(Max(lat), 3) + " ms", "< 1 ms",
             Met(Max(lat) < 1),
             "the whole game: \"k\" etc. written to the master, time to the first byte back; " +
                 std::to_string(lat.size()) + " moves, " +
                 std::to_string(
                     std::count_if(lat.begin(), lat.end(), [](double ms) { return ms >= 1; })) +
                 " at 1 ms or more (onto the exit, answered by the next screen: median " +
                 Fixed(Median(exitLat), 3) + ", max " + Fixed(Max(exitLat), 3) + " ms)"});
    } else {
        rows.push_back({"5a", "room move latency", Failed(game.error), "< 1 ms", "-", ""});
    }
    if (p) {
        // A lone ESC may also be the start of a longer sequence, so a decoder has to wait before
        // it can report the key. The row prints the EscapeWaitMs constant itself, which keeps the
        // text in step when the constant changes.
        const auto& e = p->escapeMs;
        rows.push_back({"5b", "lone Escape: arrival to key read, median / max",
                        Fixed(Median(e), 2) + " / " + Fixed(Max(e), 2) + " ms (EscapeWaitMs " +
                            std::to_string(sqx::KeyDecoder::EscapeWaitMs) + ")",
                        "< 50 ms", Met(Max(e) < 50),
                        "delay_probe: ESC written to the master, CLOCK_MONOTONIC there and where "
                        "getch() returns 27 in "
                        "the probe; " +
                            std::to_string(e.size()) + " Escapes; a plain key: median " +
                            Fixed(Median(p->keyMs), 3) + ", max " + Fixed(Max(p->keyMs), 3) +
                            " ms"});
    }
    // Makes one row from a group of Escape games. Games that gave a time count even if others
    // failed, and the text says how many there were; the row reads "not measured" only when none
    // did. errors keeps the last message, and an empty group adds no row.
    const auto escapeRow = [&](const char* id, const char* figure, const char* sent,
                               std::vector<Job<GameRecord>>& jobs, double target,
                               const std::string& targetText) {
        std::vector<double> e;
        std::string errors;
        for (auto& job : jobs) {
            if (job.result && job.result->escapeToMenuMs) e.push_back(*job.result->escapeToMenuMs);
            if (!job.error.empty()) errors = job.error;
        }
        if (!e.empty()) {
            std::ostringstream list;
            for (std::size_t i = 0; i < e.size(); ++i) list << (i ? ", " : "") << Fixed(e[i], 2);
            rows.push_back({id, figure, Fixed(Median(e), 2) + " / " + Fixed(Max(e), 2) + " ms",
                            targetText, Met(Max(e) < target),
                            std::to_string(e.size()) + (e.size() == 1 ? " game" : " games") +
                                " played to room 1 and abandoned with " + sent +
                                ": time from the write to the menu's first byte (" + list.str() +
                                " ms)"});
        } else if (!jobs.empty()) {
            rows.push_back({id, figure, Failed(errors), targetText, "-", ""});
        }
    };
    // The two limits differ because a lone ESC is recognised only after the decoder's wait, while
    // ESC [ 27 u names the key by itself and leaves nothing to wait for.
    escapeRow("5c", "Escape in a room to the menu's frame, plain terminal (median / max)",
              "a lone ESC", escapes, 50, "< 50 ms");
    escapeRow("5d", "Escape in a room to the menu's frame, kitty keyboard protocol (median / max)",
              "ESC [ 27 u", protocolEscapes, 2, "< 2 ms");

    // 6. Start-up and memory.
    if (g) {
        // The first figure shown ends at the first byte, but the verdict uses the one in brackets,
        // which runs on until the splash screen is readable.
        rows.push_back({"6a", "exec to first frame",
                        Fixed(g->execToFirstByteMs, 2) + " ms (splash readable " +
                            Fixed(g->execToFirstFrameMs, 2) + " ms)",
                        "< 5 ms", Met(g->execToFirstFrameMs < 5),
                        "the child's CLOCK_MONOTONIC just before execve (sent up a close-on-exec "
                        "pipe) to the first "
                        "byte read on the master; in brackets, to the read that completes the "
                        "first splash screen"});
        const double mb = double(g->exit.maxRssKb) / 1024.0;
        // ru_maxrss is in kilobytes on Linux. The verdict compares whole kilobytes with 5 * 1024 =
        // 5120, not the rounded megabytes on display, where 5121 KB would still read 5.00.
        rows.push_back(
            {"6b", "peak resident memory",
             Fixed(mb, 2) + " MB (VmHWM " + Fixed(double(g->vmHwmKb) / 1024.0, 2) + " MB)",
             "< 5 MB", Met(g->exit.maxRssKb < 5L * 1024),
             "ru_maxrss from wait4 after a whole game; in brackets VmHWM from /proc/<pid>/status "
             "at the "
             "last menu"});
    }

    // 7. The same figures with the game recorded.
    const GameRecord* r = recorded.result ? &recorded.result->first : nullptr;
    if (r) {
        // Sets the recorded game's figure beside the plain one's, as in "23.701 s without, 23.705
        // s with". If the plain game has no result, only the second half is left. The verdicts in
        // this block look at the recorded game alone.
        auto both = [&](const std::function<std::string(const GameRecord&)>& figure) {
            return (g ? figure(*g) + " without, " : std::string()) + figure(*r) + " with";
        };
        // Must stay the same quotient as in row 1b, whose perWall is local to its own block, or
        // the two rows would not compare.
        auto cpu = [](const GameRecord& x) {
            return (x.gameEnd.statSeconds - x.gameStart.statSeconds) /
                   (ToMs(x.gameEnd.at - x.gameStart.at) / 1000.0);
        };
        auto mainThreadCpu = [](const GameRecord& x) {
            return (x.gameEnd.runSeconds - x.gameStart.runSeconds) /
                   (ToMs(x.gameEnd.at - x.gameStart.at) / 1000.0);
        };
        auto moveLatency = [](const GameRecord& x) {
            std::vector<double> v;
            for (auto& c : x.moves) v.push_back(c.latencyMs);
            return v;
        };
        auto splashOver = [](const GameRecord& x) {
            return std::max(ToMs(x.splash2At - x.splash1At), ToMs(x.menuAt - x.splash2At)) - 5000;
        };
        const std::vector<double> recordedMoves = moveLatency(*r);
        rows.push_back({"7a", "recorded: CPU s per wall s, whole game",
                        both([&](const GameRecord& x) {
                            return Fixed(cpu(x), 4) + " (" + Fixed(mainThreadCpu(x), 5) + ")";
                        }),
                        "< 0.005", Met(cpu(*r) < 0.005),
                        "as 1b, for a third whole game run with --record FILE: utime+stime of "
                        "the whole process, the recorder's writer thread included; in brackets "
                        "schedstat, which counts the game's main thread alone"});
        rows.push_back(
            {"7b", "recorded: briefing typing time",
             both([](const GameRecord& x) { return Fixed(x.briefingTypingS, 3) + " s"; }),
             "+ < 236 ms", Met(r->briefingTypingS - 23.6 < 0.236), "as 3, with --record"});
        rows.push_back({"7c", "recorded: Delay(5) over 5000 ms, the larger",
                        both([&](const GameRecord& x) { return Fixed(splashOver(x), 3) + " ms"; }),
                        "< 2 ms", Met(splashOver(*r) < 2), "as 2c, with --record"});
        rows.push_back({"7d", "recorded: room move, key to frame, median / max",
                        both([&](const GameRecord& x) {
                            const std::vector<double> v = moveLatency(x);
                            return Fixed(Median(v), 3) + " / " + Fixed(Max(v), 3) + " ms";
                        }),
                        "< 1 ms", Met(Max(recordedMoves) < 1),
                        "as 5a, with --record; " + std::to_string(recordedMoves.size()) +
                            " moves, " +
                            std::to_string(std::count_if(recordedMoves.begin(), recordedMoves.end(),
                                                         [](double ms) { return ms >= 1; })) +
                            " at 1 ms or more"});
        rows.push_back(
            {"7e", "recorded: exec to first frame, peak memory", both([](const GameRecord& x) {
                 return Fixed(x.execToFirstFrameMs, 2) + " ms, " +
                        Fixed(double(x.exit.maxRssKb) / 1024.0, 2) + " MB";
             }),
             "< 5 ms, < 5 MB", Met(r->execToFirstFrameMs < 5 && r->exit.maxRssKb < 5L * 1024),
             "as 6a and 6b, with --record (the writer thread's stack is address space, not "
             "resident)"});
        const CastSummary& cast = recorded.result->second;
        // The counters are unsigned, so fewer writes with the recording than without would wrap to
        // a huge number; 0 is shown instead. Without the plain game there is nothing to subtract,
        // and the text has a question mark.
        const std::string extraWrites =
            g ? Thousands(r->exit.io.writeCalls > g->exit.io.writeCalls
                              ? r->exit.io.writeCalls - g->exit.io.writeCalls
                              : 0)
              : "?";
        rows.push_back({"7f", "the recording: events / size",
                        Thousands(cast.events) + " events / " + Thousands(cast.bytes) + " B", "-",
                        "-",
                        "the file --record wrote: one event a frame, then the last view and the "
                        "caret shown again; " +
                            extraWrites +
                            " write calls more than the game without it (syscw), as the writer "
                            "takes what has queued in one write" +
                            (t ? "; the traced game sent " + Thousands(t->frames) + " frames"
                               : std::string())});
    } else if (settings.Runs("record")) {
        rows.push_back({"7", "recorded game", Failed(recorded.error), "as without", "-", ""});
    }

    // Runs from before the first job until the rows are built, so it comes close to the time of
    // the slowest job. The second load average, read here, includes what the bench itself added.
    const double tookS = ToMs(Clock::now() - began) / 1000.0;
    const std::string conditions = "measured in " + Fixed(tookS, 0) + " s on " +
                                   std::to_string(std::thread::hardware_concurrency()) +
                                   " cores; load average before " + loadBefore + ", after " +
                                   LoadAverage();
    std::cout << "Snurfle Quandrivex benchmarks, " << conditions << "\n\n";
    PrintText(rows);

    // Asking Runs drops the jobs whose error is just "not asked for". The Escape vectors need no
    // such test, because they are empty when that job is off.
    std::vector<std::string> errors;
    if (!game.error.empty() && settings.Runs("game")) errors.push_back("whole game: " + game.error);
    if (!traced.error.empty() && settings.Runs("trace"))
        errors.push_back("traced game: " + traced.error);
    for (auto& job : protocolEscapes) {
        if (!job.error.empty()) errors.push_back("Escape game, keyboard protocol: " + job.error);
    }
    for (auto& job : escapes) {
        if (!job.error.empty()) errors.push_back("Escape game: " + job.error);
    }
    if (!probe.error.empty() && settings.Runs("probe"))
        errors.push_back("delay_probe: " + probe.error);
    if (!recorded.error.empty() && settings.Runs("record"))
        errors.push_back("recorded game: " + recorded.error);
    for (const std::string& e : errors) std::cerr << "\nsqx_bench: " << e << "\n";

    if (!settings.markdown.empty()) {
        WriteMarkdown(rows, settings.markdown,
                      "Snurfle Quandrivex benchmarks, " + conditions + ".");
    }
    // A figure that misses its target shows NO in the table but does not change the exit status; a
    // script that checks targets has to read the met column.
    return errors.empty() ? 0 : 1;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) { return bench::Main(argc, argv); }
