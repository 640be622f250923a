/*
 * Builds the result table: a row carries an id, the figure's name, the measured text, the target,
 * the verdict and a note on how it was measured. MeasuredRows first reduces Runs to a Measured, a
 * set of pointers that are null where there is no result, then lets the Add functions append their
 * sections in order. Those functions test the pointers, so the row functions below them can take
 * their run's success for granted. Where a run is missing, one row with its error can stand for
 * several figures. Figures without a target show "-" for both target and verdict.
 */
#include "Rows.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>

#include "KeyDecoder.h"
#include "Stats.h"

namespace bench {
namespace {

// What the runs left, each null where its run failed or was not asked for.
struct Measured {
    const GameRecord* game = nullptr;
    const ProbeRecord* probe = nullptr;
    const ProbeRecord* portableProbe = nullptr;
    // trace and tracedGame come from one pair and are set together, so a test of trace covers
    // both. recorded and cast are paired in the same way.
    const TraceSummary* trace = nullptr;
    const GameRecord* tracedGame = nullptr;
    const GameRecord* recorded = nullptr;
    const CastSummary* cast = nullptr;
};

// The pointers refer into runs and own nothing, so runs must outlive the Measured, and its results
// must not be replaced while it is in use.
Measured MeasuredBy(const Runs& runs) {
    Measured m;
    if (runs.game.result) m.game = &*runs.game.result;
    if (runs.probe.result) m.probe = &*runs.probe.result;
    if (runs.portableProbe.result) m.portableProbe = &*runs.portableProbe.result;
    if (runs.traced.result) {
        m.tracedGame = &runs.traced.result->first;
        m.trace = &runs.traced.result->second;
    }
    if (runs.recorded.result) {
        m.recorded = &runs.recorded.result->first;
        m.cast = &runs.recorded.result->second;
    }
    return m;
}

// The share of one CPU used between two samples. stat picks the CPU time from /proc/<pid>/stat,
// otherwise schedstat's run time is taken; the wall time is the same for both. 0.02 CPU s over 10
// s gives 0.002. b must be later than a, as equal times would divide by zero.
double PerWall(const CpuSample& a, const CpuSample& b, bool stat) {
    const double cpu = stat ? b.statSeconds - a.statSeconds : b.runSeconds - a.runSeconds;
    return cpu / (ToMs(b.at - a.at) / 1000.0);
}

std::vector<double> Latencies(const std::vector<FrameCost>& costs) {
    std::vector<double> v;
    v.reserve(costs.size());
    for (const FrameCost& c : costs) v.push_back(c.latencyMs);
    return v;
}

// Counts the values that miss a "< 1 ms" target, 1 ms itself included: 0.4, 1.0 and 2.3 give "2".
// Beside a failed verdict it tells one slow move from many.
std::string CountAtOneMsOrMore(const std::vector<double>& ms) {
    return std::to_string(std::count_if(ms.begin(), ms.end(), [](double v) { return v >= 1; }));
}

// ---- 1. CPU per wall second ----

Row SplashCpuRow(const GameRecord& g) {
    const double wall = ToMs(g.splashEnd.at - g.splashStart.at) / 1000.0;
    // The verdict rests on the stat figure, which advances in clock ticks, commonly 10 ms. Over
    // about 10 s of splash one tick is 0.001, so the target of 0.005 leaves room for fewer than
    // five. schedstat's finer figure is shown beside it but not judged.
    const double splash = PerWall(g.splashStart, g.splashEnd, true);
    return {"1a",
            "CPU s per wall s, splash pauses",
            Fixed(splash, 4) + " (" + Fixed(PerWall(g.splashStart, g.splashEnd, false), 5) +
                " by schedstat)",
            "< 0.005",
            Met(splash < 0.005),
            "utime+stime of the real sqx on an 80x25 pty, from /proc/<pid>/stat at the first "
            "splash screen and "
            "again at the menu (" +
                Fixed(wall, 2) + " s of Delay(5) x 2); schedstat's run time in brackets"};
}

// Uses the same two sources as 1a over a longer span. The moves in the note are both kinds added
// up, those within a room and those onto the exit. The rusage figure covers the whole process
// life, start-up and splash included, so it need not equal this share times the wall time.
Row GameCpuRow(const GameRecord& g) {
    const double gameWall = ToMs(g.gameEnd.at - g.gameStart.at) / 1000.0;
    const double whole = PerWall(g.gameStart, g.gameEnd, true);
    return {
        "1b",
        "CPU s per wall s, whole game",
        Fixed(whole, 4) + " (" + Fixed(PerWall(g.gameStart, g.gameEnd, false), 5) +
            " by schedstat)",
        "< 0.005",
        Met(whole < 0.005),
        "the same, from the key 1 at the menu to the menu after the teaser (" + Fixed(gameWall, 1) +
            " s: typing, codec flashes, " + std::to_string(g.moves.size() + g.exitMoves.size()) +
            " room moves; rusage over the whole run: " + Fixed(g.exit.cpuSeconds, 3) + " CPU s)"};
}

Row DelayCpuRow(const ProbeRecord& p) {
    // Wall and CPU time are summed over the pause lengths before the division, so each length
    // weighs by its duration. Say 5 s with 0.01 CPU s and 70 s with 0.02 CPU s: 0.03 / 75 =
    // 0.0004. Both maps must hold the same lengths, as at() throws on one missing from pauseCpuS.
    double wall = 0, cpu = 0;
    for (auto& [ms, s] : p.pauseWallS) wall += s, cpu += p.pauseCpuS.at(ms);
    return {"1c",
            "CPU s per wall s inside Delay",
            Fixed(cpu / wall, 5),
            "< 0.005",
            Met(cpu / wall < 0.005),
            "delay_probe on a pty: CLOCK_THREAD_CPUTIME_ID around each Delay(0.05) and "
            "Delay(0.7), " +
                Fixed(wall, 1) + " s of pauses in all"};
}

// ---- 2. Pauses ----

// 2a and 2b: Delay(0.05) and Delay(0.7) on the default wait.
Row OvershootRow(const ProbeRecord& p, int nominal) {
    // nominal is both the key into overshootMs and the length named in the note. Callers pass 50
    // or 699; anything but 50 is labelled 0.7 and 2b. at() throws if the probe recorded no such
    // length.
    const auto& v = p.overshootMs.at(nominal);
    // Both limits must hold. A median of 0.2 ms with a single pause at 2.4 ms fails, and the note
    // then counts 1 at 2 ms or more, which tells a stray pause from a general delay.
    const bool ok = Median(v) < 0.5 && Max(v) < 2;
    const auto over = std::count_if(v.begin(), v.end(), [](double ms) { return ms >= 2; });
    return {nominal == 50 ? "2a" : "2b",
            std::string("Delay(") + (nominal == 50 ? "0.05" : "0.7") + ") overshoot, median / max",
            Fixed(Median(v), 3) + " / " + Fixed(Max(v), 3) + " ms",
            "< 0.5 / < 2 ms",
            Met(ok),
            "delay_probe through RunInTerminal on a pty: steady_clock around " +
                std::to_string(v.size()) +
                " pauses, each started on an edge of the console's ms clock, "
                "minus the nominal " +
                std::to_string(nominal) + " ms (min " + Fixed(Min(v), 3) + " ms; " +
                std::to_string(over) + " at 2 ms or more)"};
}

Row SplashDelayRow(const GameRecord& g) {
    // Each arrival ends one pause and starts the next, so three times give two pauses. 5000.8 ms
    // between two screens gives 0.8. The larger of the two is judged, so a slightly negative one
    // does no harm to the verdict.
    const double first = ToMs(g.splash2At - g.splash1At) - 5000;
    const double second = ToMs(g.menuAt - g.splash2At) - 5000;
    return {"2c",
            "Delay(5) in the game, over 5000 ms",
            Fixed(first, 3) + " / " + Fixed(second, 3) + " ms",
            "< 2 ms",
            Met(std::max(first, second) < 2),
            "the whole game, master side: first splash screen's arrival to the "
            "second's, and the second's "
            "to the menu's (the first can come up to 1 ms short: Delay reads the clock "
            "in whole ms)"};
}

Row BareSleepRow(const ProbeRecord& p) {
    // Sets the bare system waits beside 2b: overshoot that shows up here does not come from the
    // console. The figures are there to compare, so the row has no target. The two keys are the
    // names the probe files its sleeps under, and at() throws if one is absent.
    const auto& polled = p.bareOvershootMs.at("ppoll");
    const auto& timed = p.bareOvershootMs.at("timerfd");
    return {"2d",
            "bare 699 ms sleep: ppoll / timerfd, median (max)",
            Fixed(Median(polled), 3) + " (" + Fixed(Max(polled), 3) + ") / " +
                Fixed(Median(timed), 3) + " (" + Fixed(Max(timed), 3) + ") ms",
            "-",
            "-",
            "delay_probe, outside the console: " + std::to_string(polled.size()) +
                " sleeps of each kind, a relative ppoll time-out as the console once used "
                "and an absolute timerfd polled without time-out"};
}

// 2e and 2f: the same pauses as 2a and 2b on the portable wait.
Row PortableOvershootRow(const ProbeRecord& pp, int nominal) {
    // The limits are those of 2a and 2b, so the two waits can be compared directly. The note
    // points back at the row of the same length: 50 gives 2e and "as 2a", 699 gives 2f and "as
    // 2b".
    const auto& v = pp.overshootMs.at(nominal);
    const bool ok = Median(v) < 0.5 && Max(v) < 2;
    return {nominal == 50 ? "2e" : "2f",
            std::string("Delay(") + (nominal == 50 ? "0.05" : "0.7") +
                ") overshoot, portable wait, median / max",
            Fixed(Median(v), 3) + " / " + Fixed(Max(v), 3) + " ms",
            "< 0.5 / < 2 ms",
            Met(ok),
            "as 2" + std::string(nominal == 50 ? "a" : "b") +
                ", with delay_probe built with SQX_PORTABLE_WAIT (a poll "
                "time-out worked out again from the absolute deadline at every "
                "wake, no timerfd); " +
                std::to_string(v.size()) + " pauses (min " + Fixed(Min(v), 3) + " ms)"};
}

// ---- 3. Typing time of the briefing ----

Row TypingRow(const GameRecord& g) {
    // 472 letters at 50 ms make 23.6 s, and 0.5 ms allowed for each makes the 0.236 s. A time of
    // 23.650 s prints "+50.0 ms" and is met. The plus sign is added here for zero and above, and
    // typing faster than nominal also meets the target.
    const double over = g.briefingTypingS - 23.6;
    return {"3",
            "briefing typing time (nominal 23.6 s)",
            Fixed(g.briefingTypingS, 3) + " s (" + (over >= 0 ? "+" : "") + Fixed(over * 1000, 1) +
                " ms)",
            "+ < 236 ms",
            Met(over < 0.236),
            "master side of the pty: from the read holding the briefing's first letter "
            "to the read "
            "completing \"Press any key to continue\" (472 letters x Delay(0.05)); the "
            "target allows 0.5 ms per pause"};
}

// ---- 4. Terminal traffic ----

Row GameTrafficRow(const GameRecord& g) {
    return {"4a",
            "whole game: bytes / write calls",
            Thousands(g.bytesRead) + " B / " + Thousands(g.exit.io.writeCalls),
            "-",
            "-",
            "bytes read on the master from exec to exit; syscw from /proc/<pid>/io of the exited, "
            "not yet reaped sqx (wchar: " +
                Thousands(g.exit.io.writeBytes) +
                " B written; the master reads more as the last screen's line feeds, printed "
                "after the terminal is handed back, come out as CR LF)"};
}

// Judges the worst frame and not the average, so one frame sent in two writes fails the row, and
// the count over 1 says how many did. Writes before the first wait and after the last are in the
// total but belong to no frame; 4c lists them.
Row FramesRow(const TraceSummary& t, const GameRecord& traced) {
    return {"4b",
            "frames: count, max writes per frame",
            Thousands(t.frames) + " frames, max " + std::to_string(t.maxWritesPerFrame) +
                " write (" + std::to_string(t.framesOverOneWrite) + " over 1)",
            "<= 1 write",
            Met(t.maxWritesPerFrame <= 1),
            "strace -f -e trace=write,poll of a second whole game: the writes between "
            "two waits; " +
                Thousands(t.writes) + " writes, " + Thousands(t.bytes) + " B (" +
                Thousands(traced.bytesRead) + " B read on the master), " + Thousands(t.waits) +
                " waits, of which " + Thousands(t.emptyWaits) + " sent nothing"};
}

// frameBytes has one entry for a stretch that wrote something and none for an empty wait, so idle
// waits do not pull the median towards 0.
Row FrameBytesRow(const TraceSummary& t) {
    return {"4c",
            "bytes per frame, median / max",
            Fixed(Median(t.frameBytes), 0) + " / " + Fixed(Max(t.frameBytes), 0) + " B",
            "-",
            "-",
            "the same trace; outside frames: " + std::to_string(t.startupWrites) +
                " writes before the first wait (modes, title, first frame) and " +
                std::to_string(t.exitWrites) + " (" + Thousands(t.exitBytes) +
                " B) after the last (terminal handed back, last screen reprinted, title)"};
}

// One kind of TextClear in the probe: the most write calls, the median bytes.
struct ClearCost {
    double writes, bytes;
};

ClearCost ClearOf(const ProbeRecord& p, const char* what) {
    // Splits the pairs kept under what into two lists. Writes are taken at their worst, as the
    // targets bound every clear, and bytes at their median: (1, 300), (1, 320) and (2, 500) give 2
    // writes and 320 bytes. at() throws for a name the probe did not record.
    std::vector<long long> w, b;
    for (auto& [writes, bytes] : p.clears.at(what)) w.push_back(writes), b.push_back(bytes);
    return {Max(w), Median(b)};
}

Row BlankClearRow(const ProbeRecord& p) {
    // Two blank cases, of which only the first is judged. In "blank-again" the cursor is already
    // in place, so nothing on the terminal changes and no byte is due. In "blank" the cursor has
    // to move, which may cost output, so that figure goes in the note alone.
    const ClearCost blank = ClearOf(p, "blank-again");
    const ClearCost caret = ClearOf(p, "blank");
    return {"4d",
            "TextClear on a blank band",
            Fixed(blank.writes, 0) + " writes / " + Fixed(blank.bytes, 0) + " B",
            "0 / 0 B",
            Met(blank.writes == 0 && blank.bytes == 0),
            "delay_probe: /proc/self/io syscw and wchar around TextClear() and the "
            "Delay(0.1) after it, "
            "under a codec-sized frame on rows 2-16, the cursor already at (80,25); "
            "with the cursor coming "
            "from (1,26) below the view: " +
                Fixed(caret.writes, 0) + " write / " + Fixed(caret.bytes, 0) +
                " B (the caret shown at its new place)"};
}

Row LineClearRow(const ProbeRecord& p) {
    // Wiping real text has to send something, so the bound is one write and not zero as in 4d. The
    // bytes are shown without a limit.
    const ClearCost line = ClearOf(p, "line");
    return {"4e",
            "TextClear on a band holding a line",
            Fixed(line.writes, 0) + " write / " + Fixed(line.bytes, 0) + " B",
            "<= 1 write",
            Met(line.writes <= 1),
            "the same, the band holding the longest conversation line (two rows) and "
            "the key prompt"};
}

Row FullClearRow(const ProbeRecord& p) {
    // The upper end of the clears: even with the whole band to wipe, the verdict still asks for a
    // single write.
    const ClearCost full = ClearOf(p, "full");
    return {"4f",
            "TextClear on a full band",
            Fixed(full.writes, 0) + " write / " + Fixed(full.bytes, 0) + " B",
            "<= 1 write",
            Met(full.writes <= 1),
            "the same, all 632 cells of the band written"};
}

// A FrameCost list as two columns, so that Median and Max can work on each alone. The largest
// bytes and the largest writes shown in one row may therefore come from different moves.
struct Traffic {
    std::vector<std::uint64_t> bytes, writes;
};

Traffic TrafficOf(const std::vector<FrameCost>& costs) {
    Traffic t;
    for (const FrameCost& c : costs) t.bytes.push_back(c.bytes), t.writes.push_back(c.writes);
    return t;
}

Row CallLineRow(const GameRecord& g) {
    // The wiped band and the next line's first letter have to arrive in one write, and the maximum
    // makes a single line that took two fail the row. The bytes are shown only.
    const Traffic c = TrafficOf(g.lineClears);
    return {"4g",
            "in game: key after a call line",
            Fixed(Median(c.bytes), 0) + " B (max " + Fixed(Max(c.bytes), 0) + "), max " +
                Fixed(Max(c.writes), 0) + " write",
            "<= 1 write",
            Met(Max(c.writes) <= 1),
            "the whole game: bytes on the master within 25 ms of the key that ends a "
            "conversation line "
            "(band wiped and the next line's first letter), syscw delta; " +
                std::to_string(c.bytes.size()) + " lines"};
}

Row MoveTrafficRow(const GameRecord& g) {
    // Takes only the moves that stay in the room. Those in exitMoves are answered by another
    // screen, whose size would blur what a plain move costs.
    const Traffic m = TrafficOf(g.moves);
    return {"4h",
            "in game: one room move",
            Fixed(Median(m.bytes), 0) + " B (max " + Fixed(Max(m.bytes), 0) + "), max " +
                Fixed(Max(m.writes), 0) + " write",
            "<= 1 write",
            Met(Max(m.writes) <= 1),
            "the whole game: bytes on the master and syscw delta per move, " +
                std::to_string(m.bytes.size()) + " moves that stay in the room"};
}

Row WallBumpRow(const GameRecord& g) {
    // Stricter than the rows above: with nothing changed on the screen, neither a byte nor a write
    // call is allowed. Taking the maximum of both makes an exception in a single room fail the
    // row.
    const Traffic b = TrafficOf(g.wallBumps);
    return {"4i",
            "in game: move into a wall",
            Fixed(Max(b.bytes), 0) + " B, " + Fixed(Max(b.writes), 0) + " writes",
            "0 B",
            Met(Max(b.bytes) == 0 && Max(b.writes) == 0),
            "the whole game: I at the start of each room (refused; the redraw changes "
            "nothing), bytes and "
            "syscw over the next 40 ms; " +
                std::to_string(b.bytes.size()) + " rooms"};
}

// ---- 5. Latency ----

Row MoveLatencyRow(const GameRecord& g) {
    // Moves onto the exit bring up a whole new screen, so their times go in the note and stay out
    // of the verdict. With moves of 0.2, 0.3 and 1.1 ms the median is 0.3, but the row fails on
    // the 1.1 and reports 1 at 1 ms or more.
    const std::vector<double> lat = Latencies(g.moves);
    const std::vector<double> exitLat = Latencies(g.exitMoves);
    return {"5a",
            "room move: key to frame, median / max",
            Fixed(Median(lat), 3) + " / " + Fixed(Max(lat), 3) + " ms",
            "< 1 ms",
            Met(Max(lat) < 1),
            "the whole game: \"k\" etc. written to the master, time to the first byte back; " +
                std::to_string(lat.size()) + " moves, " + CountAtOneMsOrMore(lat) +
                " at 1 ms or more (onto the exit, answered by the next screen: median " +
                Fixed(Median(exitLat), 3) + ", max " + Fixed(Max(exitLat), 3) + " ms)"};
}

Row LoneEscapeRow(const ProbeRecord& p) {
    // ESC also begins the sequences of arrow and function keys, so a decoder has to wait a while
    // before it can take a lone one for a key. The wait is read from KeyDecoder, so the table
    // follows a change to it. The plain key's times in the note show the same path without that
    // wait.
    const auto& e = p.escapeMs;
    return {"5b",
            "lone Escape: arrival to key read, median / max",
            Fixed(Median(e), 2) + " / " + Fixed(Max(e), 2) + " ms (EscapeWaitMs " +
                std::to_string(sqx::KeyDecoder::EscapeWaitMs) + ")",
            "< 50 ms",
            Met(Max(e) < 50),
            "delay_probe: ESC written to the master, CLOCK_MONOTONIC there and where "
            "getch() returns 27 in "
            "the probe; " +
                std::to_string(e.size()) + " Escapes; a plain key: median " +
                Fixed(Median(p.keyMs), 3) + ", max " + Fixed(Max(p.keyMs), 3) + " ms"};
}

// target and targetText must be kept in step: the number decides the verdict, the text is what the
// table shows. sent completes the note's "abandoned with".
struct EscapeFigure {
    const char* id;
    const char* figure;
    const char* sent;
    double target;
    const char* targetText;
};

// 5c and 5d: the games abandoned with Escape; no row where none was played.
void AddEscapeToMenuRow(std::vector<Row>& rows, const EscapeFigure& f,
                        const std::vector<Job<GameRecord>>& jobs) {
    // A game without escapeToMenuMs is skipped, so the count in the note is that of the timed
    // games and not of those started.
    std::vector<double> e;
    std::string errors;
    for (auto& job : jobs) {
        if (job.result && job.result->escapeToMenuMs) e.push_back(*job.result->escapeToMenuMs);
        // The last error wins, and it is shown only when no game gave a time. If 2 of 3 games were
        // timed, the row is made from those 2 and an error of the third is left to RunErrors.
        if (!job.error.empty()) errors = job.error;
    }
    if (e.empty()) {
        if (!jobs.empty()) rows.push_back({f.id, f.figure, Failed(errors), f.targetText, "-", ""});
        return;
    }
    std::ostringstream list;
    // The separator goes before every item but the first: 12.1 and 12.34 give "12.10, 12.34".
    for (std::size_t i = 0; i < e.size(); ++i) list << (i ? ", " : "") << Fixed(e[i], 2);
    rows.push_back({f.id, f.figure, Fixed(Median(e), 2) + " / " + Fixed(Max(e), 2) + " ms",
                    f.targetText, Met(Max(e) < f.target),
                    std::to_string(e.size()) + (e.size() == 1 ? " game" : " games") +
                        " played to room 1 and abandoned with " + f.sent +
                        ": time from the write to the menu's first byte (" + list.str() + " ms)"});
}

// ---- 6. Start-up and memory ----

Row StartupRow(const GameRecord& g) {
    // The verdict uses the bracketed time, to the completed splash screen. That cannot be shorter
    // than the time to the first byte, so 3 ms to the first byte and 6 ms to the screen fails.
    return {"6a",
            "exec to first frame",
            Fixed(g.execToFirstByteMs, 2) + " ms (splash readable " +
                Fixed(g.execToFirstFrameMs, 2) + " ms)",
            "< 5 ms",
            Met(g.execToFirstFrameMs < 5),
            "the child's CLOCK_MONOTONIC just before execve (sent up a close-on-exec "
            "pipe) to the first "
            "byte read on the master; in brackets, to the read that completes the "
            "first splash screen"};
}

Row MemoryRow(const GameRecord& g) {
    // The verdict compares whole KB with 5 x 1024 = 5120 and not the rounded MB, so 5119 KB is met
    // although it prints as 5.00 MB.
    const double mb = double(g.exit.maxRssKb) / 1024.0;
    return {"6b",
            "peak resident memory",
            Fixed(mb, 2) + " MB (VmHWM " + Fixed(double(g.vmHwmKb) / 1024.0, 2) + " MB)",
            "< 5 MB",
            Met(g.exit.maxRssKb < 5L * 1024),
            "ru_maxrss from wait4 after a whole game; in brackets VmHWM from /proc/<pid>/status "
            "at the "
            "last menu"};
}

// ---- 7. The same figures with the game recorded ----

// A figure of the plain game (where it was measured) beside the recorded one's.
std::string Both(const Measured& m, const std::function<std::string(const GameRecord&)>& figure) {
    // Needs m.recorded, but copes with a null m.game by leaving its half out: "3 ms without, 4 ms
    // with" becomes "4 ms with". One function formats both halves, so they stay comparable.
    return (m.game ? figure(*m.game) + " without, " : std::string()) + figure(*m.recorded) +
           " with";
}

// Counts the whole process, the recorder's thread included. This is why 7a is judged by it and not
// by MainThreadCpu, which would leave the recorder's share out.
double GameCpu(const GameRecord& x) { return PerWall(x.gameStart, x.gameEnd, true); }

double MainThreadCpu(const GameRecord& x) { return PerWall(x.gameStart, x.gameEnd, false); }

double SplashOver(const GameRecord& x) {
    return std::max(ToMs(x.splash2At - x.splash1At), ToMs(x.menuAt - x.splash2At)) - 5000;
}

// In this and the next four rows the verdict takes the recorded game alone. The plain game's
// figure is there to compare and may be missing.
Row RecordedCpuRow(const Measured& m) {
    return {"7a",
            "recorded: CPU s per wall s, whole game",
            Both(m,
                 [](const GameRecord& x) {
                     return Fixed(GameCpu(x), 4) + " (" + Fixed(MainThreadCpu(x), 5) + ")";
                 }),
            "< 0.005",
            Met(GameCpu(*m.recorded) < 0.005),
            "as 1b, for a third whole game run with --record FILE: utime+stime of "
            "the whole process, the recorder's writer thread included; in brackets "
            "schedstat, which counts the game's main thread alone"};
}

// Recording gets no extra allowance: the nominal time and the limit are those of row 3, and a
// change to either number has to be made in both rows.
Row RecordedTypingRow(const Measured& m) {
    return {"7b",
            "recorded: briefing typing time",
            Both(m, [](const GameRecord& x) { return Fixed(x.briefingTypingS, 3) + " s"; }),
            "+ < 236 ms",
            Met(m.recorded->briefingTypingS - 23.6 < 0.236),
            "as 3, with --record"};
}

Row RecordedSplashRow(const Measured& m) {
    return {"7c",
            "recorded: Delay(5) over 5000 ms, the larger",
            Both(m, [](const GameRecord& x) { return Fixed(SplashOver(x), 3) + " ms"; }),
            "< 2 ms",
            Met(SplashOver(*m.recorded) < 2),
            "as 2c, with --record"};
}

Row RecordedLatencyRow(const Measured& m) {
    const std::vector<double> recordedMoves = Latencies(m.recorded->moves);
    return {"7d",
            "recorded: room move, key to frame, median / max",
            Both(m,
                 [](const GameRecord& x) {
                     const std::vector<double> v = Latencies(x.moves);
                     return Fixed(Median(v), 3) + " / " + Fixed(Max(v), 3) + " ms";
                 }),
            "< 1 ms",
            Met(Max(recordedMoves) < 1),
            "as 5a, with --record; " + std::to_string(recordedMoves.size()) + " moves, " +
                CountAtOneMsOrMore(recordedMoves) + " at 1 ms or more"};
}

Row RecordedStartRow(const Measured& m) {
    // One verdict for two targets, so 4 ms with 5.2 MB fails, as does 6 ms with 3 MB. The start is
    // timed to the completed screen, as in the verdict of 6a.
    const GameRecord& r = *m.recorded;
    return {"7e",
            "recorded: exec to first frame, peak memory",
            Both(m,
                 [](const GameRecord& x) {
                     return Fixed(x.execToFirstFrameMs, 2) + " ms, " +
                            Fixed(double(x.exit.maxRssKb) / 1024.0, 2) + " MB";
                 }),
            "< 5 ms, < 5 MB",
            Met(r.execToFirstFrameMs < 5 && r.exit.maxRssKb < 5L * 1024),
            "as 6a and 6b, with --record (the writer thread's stack is address space, not "
            "resident)"};
}

Row RecordingRow(const Measured& m) {
    const GameRecord& r = *m.recorded;
    // The comparison comes before the subtraction because the difference is added to the table as
    // a count: a recorded game with fewer calls gives 0 and not a negative or wrapped number. 1250
    // calls against 1200 give 50, and "?" stands where there is no plain game to compare with.
    const std::string extraWrites =
        m.game ? Thousands(r.exit.io.writeCalls > m.game->exit.io.writeCalls
                               ? r.exit.io.writeCalls - m.game->exit.io.writeCalls
                               : 0)
               : "?";
    return {"7f",
            "the recording: events / size",
            Thousands(m.cast->events) + " events / " + Thousands(m.cast->bytes) + " B",
            "-",
            "-",
            "the file --record wrote: one event a frame, then the last view and the "
            "caret shown again; " +
                extraWrites +
                " write calls more than the game without it (syscw), as the writer "
                "takes what has queued in one write" +
                (m.trace ? "; the traced game sent " + Thousands(m.trace->frames) + " frames"
                         : std::string())};
}

// ---- the sections, in the table's order ----

void AddCpuRows(std::vector<Row>& rows, const Measured& m, const Runs& runs) {
    // A missing game gives one row "1" in place of 1a and 1b. A missing probe is not mentioned
    // here, as AddPauseRows reports it in a row that covers 1c too.
    if (m.game) {
        rows.push_back(SplashCpuRow(*m.game));
        rows.push_back(GameCpuRow(*m.game));
    } else {
        rows.push_back({"1", "CPU s per wall s", Failed(runs.game.error), "< 0.005", "-", ""});
    }
    if (m.probe) rows.push_back(DelayCpuRow(*m.probe));
}

void AddPauseRows(std::vector<Row>& rows, const Measured& m, const Runs& runs,
                  const Settings& settings) {
    if (m.probe) {
        rows.push_back(OvershootRow(*m.probe, 50));
        rows.push_back(OvershootRow(*m.probe, 699));
    }
    if (m.game) rows.push_back(SplashDelayRow(*m.game));
    if (m.probe) rows.push_back(BareSleepRow(*m.probe));
    // The portable probe is a run of its own and may fail while the default one succeeds. Its
    // failure row appears only if probes were asked for, which includes the case where no portable
    // build was set.
    if (m.portableProbe) {
        rows.push_back(PortableOvershootRow(*m.portableProbe, 50));
        rows.push_back(PortableOvershootRow(*m.portableProbe, 699));
    } else if (settings.Runs("probe")) {
        rows.push_back({"2e/2f", "Delay overshoot, portable wait", Failed(runs.portableProbe.error),
                        "< 0.5 / < 2 ms", "-", ""});
    }
    // One row stands for 1c and the probe's rows in this section. It appears even when the probe
    // was not asked for, as the error then says so.
    if (!m.probe) {
        rows.push_back({"1c/2", "Delay CPU and overshoot", Failed(runs.probe.error),
                        "< 0.5 / < 2 ms", "-", ""});
    }
}

void AddTypingRow(std::vector<Row>& rows, const Measured& m, const Runs& runs) {
    if (m.game) {
        rows.push_back(TypingRow(*m.game));
    } else {
        rows.push_back({"3", "briefing typing time", Failed(runs.game.error), "23.6 s", "-", ""});
    }
}

void AddTrafficRows(std::vector<Row>& rows, const Measured& m, const Runs& runs) {
    // Without the game, 4a and 4g to 4i are left out with no row of their own; rows 1, 3 and 5a
    // carry its error.
    if (m.game) rows.push_back(GameTrafficRow(*m.game));
    // The failure row for 4b stands for 4c as well, since both read the same trace.
    if (m.trace) {
        rows.push_back(FramesRow(*m.trace, *m.tracedGame));
        rows.push_back(FrameBytesRow(*m.trace));
    } else {
        rows.push_back(
            {"4b", "frames: writes per frame", Failed(runs.traced.error), "<= 1 write", "-", ""});
    }
    // A missing probe adds nothing here, as the row "1c/2" has already given its error.
    if (m.probe) {
        rows.push_back(BlankClearRow(*m.probe));
        rows.push_back(LineClearRow(*m.probe));
        rows.push_back(FullClearRow(*m.probe));
    }
    if (m.game) {
        rows.push_back(CallLineRow(*m.game));
        rows.push_back(MoveTrafficRow(*m.game));
        rows.push_back(WallBumpRow(*m.game));
    }
}

void AddLatencyRows(std::vector<Row>& rows, const Measured& m, const Runs& runs) {
    if (m.game) {
        rows.push_back(MoveLatencyRow(*m.game));
    } else {
        rows.push_back({"5a", "room move latency", Failed(runs.game.error), "< 1 ms", "-", ""});
    }
    if (m.probe) rows.push_back(LoneEscapeRow(*m.probe));
    // The two limits differ because of what is sent. A lone ESC may be the start of a longer
    // sequence, so the wait for more bytes is part of the time and 50 ms are allowed. ESC [ 27 u
    // is complete in itself and needs no such wait, hence 2 ms.
    AddEscapeToMenuRow(rows,
                       {"5c", "Escape in a room to the menu's frame, plain terminal (median / max)",
                        "a lone ESC", 50, "< 50 ms"},
                       runs.escapes);
    AddEscapeToMenuRow(
        rows,
        {"5d", "Escape in a room to the menu's frame, kitty keyboard protocol (median / max)",
         "ESC [ 27 u", 2, "< 2 ms"},
        runs.protocolEscapes);
}

void AddRecordedRows(std::vector<Row>& rows, const Measured& m, const Runs& runs,
                     const Settings& settings) {
    // A recording that was not asked for leaves no row, unlike the plain and the traced game,
    // whose failure rows appear in either case.
    if (m.recorded) {
        rows.push_back(RecordedCpuRow(m));
        rows.push_back(RecordedTypingRow(m));
        rows.push_back(RecordedSplashRow(m));
        rows.push_back(RecordedLatencyRow(m));
        rows.push_back(RecordedStartRow(m));
        rows.push_back(RecordingRow(m));
    } else if (settings.Runs("record")) {
        rows.push_back({"7", "recorded game", Failed(runs.recorded.error), "as without", "-", ""});
    }
}

}  // namespace

std::vector<Row> MeasuredRows(const Runs& runs, const Settings& settings) {
    // JoinRuns must have returned before this: results and errors are read as they stand, with no
    // waiting here.
    const Measured m = MeasuredBy(runs);
    std::vector<Row> rows;
    AddCpuRows(rows, m, runs);
    AddPauseRows(rows, m, runs, settings);
    AddTypingRow(rows, m, runs);
    AddTrafficRows(rows, m, runs);
    AddLatencyRows(rows, m, runs);
    // There is no failure row for section 6, as the game's error is already in the rows above.
    if (m.game) {
        rows.push_back(StartupRow(*m.game));
        rows.push_back(MemoryRow(*m.game));
    }
    AddRecordedRows(rows, m, runs, settings);
    return rows;
}

}  // namespace bench
