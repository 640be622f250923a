// The bench's runs, each on its own pseudo-terminal and thread, all at once:
// one whole game, the same under strace, a few games abandoned with Escape
// (on a plain terminal and with the kitty keyboard protocol), delay_probe on
// both waits, and the whole game once more recorded with --record.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "GameDriver.h"
#include "Probe.h"
#include "Readings.h"
#include "Settings.h"

namespace bench {

// One run on a thread of its own: its result, or what stopped it.
template <typename Result>
struct Job {
    std::optional<Result> result;
    std::string error;
    std::thread thread;

    void Start(std::function<Result()> body) {
        thread = std::thread([this, body] {
            try {
                result = body();
            } catch (const std::exception& e) {
                error = e.what();
            }
        });
    }
    void Join() {
        if (thread.joinable()) thread.join();
    }
};

// A file name in a folder of its own under /tmp, both removed with it. The
// file does not exist until a run writes it: sqx --record refuses a file that
// does.
class TempPath {
public:
    explicit TempPath(const char* name);
    ~TempPath();
    TempPath(const TempPath&) = delete;
    TempPath& operator=(const TempPath&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string folder_, path_;
};

struct Runs {
    Job<GameRecord> game;
    Job<std::pair<GameRecord, TraceSummary>> traced;
    std::vector<Job<GameRecord>> escapes;
    std::vector<Job<GameRecord>> protocolEscapes;
    Job<std::pair<GameRecord, CastSummary>> recorded;
    Job<ProbeRecord> probe;
    Job<ProbeRecord> portableProbe;
    TempPath tracePath{"strace.log"};
    TempPath castPath{"game.cast"};
};

// Starts the runs the settings ask for; those left out get an error saying so.
void StartRuns(Runs& runs, const Settings& settings);
void JoinRuns(Runs& runs);
// What went wrong in the runs that were asked for, one line each.
std::vector<std::string> RunErrors(const Runs& runs, const Settings& settings);

}  // namespace bench
