// What sqx_bench was asked to run, from its command line.
#pragma once

#include <optional>
#include <string>

namespace bench {

struct Settings {
    std::string sqx;
    std::string probe;
    std::string portableProbe;  // "" where there is no other wait
    std::string strace;         // "" where there is none to run
    int escapeRuns = 3;
    bool quick = false;
    std::string markdown;
    std::string only = "game,trace,escape,probe,record";
    bool Runs(const char* job) const;
};

// The settings the arguments give, strace found where --strace names none;
// nothing (after saying why on stderr) for a command line it cannot read.
std::optional<Settings> ParseSettings(int argc, char** argv);

}  // namespace bench
