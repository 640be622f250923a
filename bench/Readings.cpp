#include "Readings.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "PtySession.h"

namespace bench {

TraceSummary ReadTrace(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw BenchError("no strace output in " + path);
    TraceSummary t;
    std::uint64_t writes = 0, bytes = 0;
    bool sawWait = false;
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
        if (line.find("resumed>") != std::string::npos)
            continue;  // second half of a call already counted
        if (line.find(" write(") != std::string::npos || line.starts_with("write(")) {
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
            closeStretch();
            sawWait = true;
            ++t.waits;
        }
    }
    t.exitWrites = writes;
    t.exitBytes = bytes;
    return t;
}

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

}  // namespace bench
