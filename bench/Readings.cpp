/*
 * Turns two files left by finished runs into counts. ReadTrace sorts each log line with
 * ReadTracedCall and cuts the log at every wait: CloseStretch files what was written since the
 * wait before, and what follows the last wait becomes the exit figures. ReadCast checks a
 * recording's header and counts its events and bytes. Both throw BenchError when the file can't be
 * opened, so a missing file does not pass for one with zero counts.
 */
#include "Readings.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "PtySession.h"

namespace bench {

namespace {

// What one line of strace's log says: a write that wrote Bytes, a wait, or
// neither (another call, or the second half of one already counted).
struct TracedCall {
    enum { Other, Write, Wait } kind = Other;
    std::uint64_t bytes = 0;
};

TracedCall ReadTracedCall(const std::string& line) {
    if (line.find("resumed>") != std::string::npos) return {};
    if (line.find(" write(") != std::string::npos || line.starts_with("write(")) {
        // The result follows the last " = " on the line, hence the search from the end. A call
        // that returned 64 gives 64; a failed one shows -1 and is not counted.
        const std::size_t eq = line.rfind(" = ");
        const long long n = eq == std::string::npos ? -1 : std::atoll(line.c_str() + eq + 3);
        if (n < 0) return {};
        return {TracedCall::Write, static_cast<std::uint64_t>(n)};
    }
    // The names are looked for anywhere in the line, so "poll(" finds ppoll as well.
    for (const char* wait : {"poll(", "select(", "pselect6("}) {
        if (line.find(wait) != std::string::npos) return {TracedCall::Wait};
    }
    return {};
}

// The writes since the last wait: the start-up's before the first wait, a
// frame (or nothing) after it.
void CloseStretch(TraceSummary& t, bool sawWait, std::uint64_t writes, std::uint64_t bytes) {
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
}

}  // namespace

TraceSummary ReadTrace(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw BenchError("no strace output in " + path);
    TraceSummary t;
    std::uint64_t writes = 0, bytes = 0;
    bool sawWait = false;
    for (std::string line; std::getline(in, line);) {
        const TracedCall call = ReadTracedCall(line);
        if (call.kind == TracedCall::Write) {
            ++writes, ++t.writes;
            bytes += call.bytes, t.bytes += call.bytes;
        } else if (call.kind == TracedCall::Wait) {
            // This must come before sawWait is set, as the first wait has to see it false to file
            // the start-up. Three writes, a wait, one write and a wait give startupWrites 3 and
            // one frame.
            CloseStretch(t, sawWait, writes, bytes);
            writes = bytes = 0;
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
