/*
 * Plays the game on ptys and runs delay_probe for the jobs the settings ask for, keeping a result
 * or an error text for each in Runs. StartRuns sets the jobs going and JoinRuns waits for them;
 * results and errors are to be read after that. The jobs hold references to settings and to paths
 * inside runs, so both must stay alive and in place until JoinRuns returns. RunErrors then lists
 * the failures and leaves out what was merely not asked for.
 */
#include "Runs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "PtySession.h"

namespace bench {

// mkdtemp replaces the X's in place, so the template has to be a writable string. Only the folder
// is made here; the file at path_ is left for the run to create.
TempPath::TempPath(const char* name) {
    std::string folder = "/tmp/sqx-bench-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) throw BenchError("no folder under /tmp");
    folder_ = folder;
    path_ = folder_ + "/" + name;
}

// The file goes first, as rmdir removes only an empty folder. Failures are ignored, so a run that
// wrote no file ends quietly.
TempPath::~TempPath() {
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
}

namespace {

GameRecord PlayOnPty(const std::vector<std::string>& argv, const PlayOptions& options) {
    SpawnOptions spawn;
    spawn.argv = argv;
    spawn.keyboardProtocol = options.keyboardProtocol;
    PtySession session(spawn);
    return PlayGame(session, options);
}

void StartTraced(Runs& runs, const Settings& settings) {
    if (!settings.Runs("trace")) {
        runs.traced.error = "not asked for";
    } else if (settings.strace.empty()) {
        runs.traced.error = "strace not found";
    } else {
        runs.traced.Start([&settings, &path = runs.tracePath.Path()] {
            // With -s 0 the written text stays out of the log, so words on the game's screen
            // cannot be taken for a call or a result by ReadTracedCall. The trace list has to
            // cover the calls it looks for. ReadTrace opens the log only after PlayOnPty has
            // returned.
            GameRecord r = PlayOnPty(
                {settings.strace, "-f", "-qq", "-e", "trace=write,ppoll,poll,pselect6,select", "-e",
                 "signal=none", "-s", "0", "-o", path, "--", settings.sqx},
                PlayOptions{true, false});
            return std::make_pair(r, ReadTrace(path));
        });
    }
}

void StartEscapes(Runs& runs, const Settings& settings) {
    // A negative escapeRuns counts as 0, and 3 makes three games here and three more below. Each
    // list is built at full size before its jobs start, so no running job is moved by a growing
    // list.
    const int count = settings.Runs("escape") ? std::max(0, settings.escapeRuns) : 0;
    runs.escapes = std::vector<Job<GameRecord>>(static_cast<std::size_t>(count));
    for (auto& job : runs.escapes)
        job.Start([&] { return PlayOnPty({settings.sqx}, PlayOptions{false, true}); });
    // The same on a terminal with the kitty keyboard protocol.
    runs.protocolEscapes = std::vector<Job<GameRecord>>(runs.escapes.size());
    for (auto& job : runs.protocolEscapes)
        job.Start([&] { return PlayOnPty({settings.sqx}, PlayOptions{false, true, true}); });
}

// The same whole game recorded, played the same way (the driver reads /proc
// between moves in both). Its write calls include the recorder's, so only its
// timings, CPU and memory are reported.
void StartRecorded(Runs& runs, const Settings& settings) {
    if (!settings.Runs("record")) {
        runs.recorded.error = "not asked for";
        return;
    }
    runs.recorded.Start([&settings, &path = runs.castPath.Path()] {
        GameRecord r = PlayOnPty({settings.sqx, "--record", path}, PlayOptions{true, true});
        return std::make_pair(r, ReadCast(path));
    });
}

void StartProbes(Runs& runs, const Settings& settings) {
    if (!settings.Runs("probe")) {
        runs.probe.error = runs.portableProbe.error = "not asked for";
        return;
    }
    runs.probe.Start([&] { return RunProbe(settings, settings.probe); });
    // Without a portable build only that job gets an error; the default probe runs all the same.
    if (settings.portableProbe.empty()) {
        runs.portableProbe.error = "no portable build";
    } else {
        runs.portableProbe.Start([&] { return RunProbe(settings, settings.portableProbe); });
    }
}

}  // namespace

void StartRuns(Runs& runs, const Settings& settings) {
    if (settings.Runs("game")) {
        runs.game.Start([&] { return PlayOnPty({settings.sqx}, PlayOptions{true, true}); });
    } else {
        runs.game.error = "not asked for";
    }
    StartTraced(runs, settings);
    StartEscapes(runs, settings);
    StartRecorded(runs, settings);
    StartProbes(runs, settings);
}

void JoinRuns(Runs& runs) {
    // Join is also called on jobs that were not started, so it has to accept those.
    runs.game.Join();
    runs.traced.Join();
    for (auto& job : runs.escapes) job.Join();
    for (auto& job : runs.protocolEscapes) job.Join();
    runs.probe.Join();
    runs.portableProbe.Join();
    runs.recorded.Join();
}

std::vector<std::string> RunErrors(const Runs& runs, const Settings& settings) {
    std::vector<std::string> errors;
    auto add = [&](const char* job, const std::string& error, const char* what) {
        // A job left out by choice also carries an error text, so the settings are tested as well.
        // A trace asked for where strace is missing gives "traced game: strace not found".
        if (!error.empty() && settings.Runs(job)) errors.push_back(what + error);
    };
    add("game", runs.game.error, "whole game: ");
    add("trace", runs.traced.error, "traced game: ");
    for (auto& job : runs.protocolEscapes)
        add("escape", job.error, "Escape game, keyboard protocol: ");
    for (auto& job : runs.escapes) add("escape", job.error, "Escape game: ");
    add("probe", runs.probe.error, "delay_probe: ");
    add("record", runs.recorded.error, "recorded game: ");
    return errors;
}

}  // namespace bench
