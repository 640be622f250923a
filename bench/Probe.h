// delay_probe on a pseudo-terminal: its pauses, band clearing and key reads
// through the terminal back end alone, as it reports them.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "PtySession.h"
#include "Settings.h"

namespace bench {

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

// Runs PROGRAM (delay_probe or its twin on the other wait) to its end.
ProbeRecord RunProbe(const Settings& settings, const std::string& program);

}  // namespace bench
