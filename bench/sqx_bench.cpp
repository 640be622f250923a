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
// Settings.cpp reads the command line, Runs.cpp starts the runs, Rows.cpp
// makes the table's rows of what they measured and Table.cpp prints them.
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PtySession.h"
#include "Rows.h"
#include "Runs.h"
#include "Settings.h"
#include "Table.h"

namespace bench {
namespace {

// The one-minute load average, which says how busy the machine was.
std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one.empty() ? "?" : one;
}

int Main(int argc, char** argv) {
    const std::optional<Settings> settings = ParseSettings(argc, argv);
    if (!settings) return 2;

    const Clock::time_point began = Clock::now();
    const std::string loadBefore = LoadAverage();
    std::cerr << "sqx_bench: playing " << settings->sqx
              << " (a whole game takes about 2.5 minutes)\n";
    Runs runs;
    StartRuns(runs, *settings);
    JoinRuns(runs);
    const std::vector<Row> rows = MeasuredRows(runs, *settings);

    const double tookS = ToMs(Clock::now() - began) / 1000.0;
    const std::string conditions = "measured in " + Fixed(tookS, 0) + " s on " +
                                   std::to_string(std::thread::hardware_concurrency()) +
                                   " cores; load average before " + loadBefore + ", after " +
                                   LoadAverage();
    std::cout << "Snurfle Quandrivex benchmarks, " << conditions << "\n\n";
    PrintText(rows);

    const std::vector<std::string> errors = RunErrors(runs, *settings);
    for (const std::string& e : errors) std::cerr << "\nsqx_bench: " << e << "\n";
    if (!settings->markdown.empty()) {
        WriteMarkdown(rows, settings->markdown,
                      "Snurfle Quandrivex benchmarks, " + conditions + ".");
    }
    return errors.empty() ? 0 : 1;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) { return bench::Main(argc, argv); }
