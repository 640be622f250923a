/*
 * Turns the command line into a Settings value. Paths start from build-time macros, which a build
 * may define and which fall back to plain names, and options then overwrite them in the order
 * given, so the last of a repeated option wins. The strace path is settled after the loop, once
 * the final request is known. Settings::Runs later answers from the comma-separated list whether a
 * job was asked for.
 */
#include "Settings.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string_view>
#include <utility>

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

// Compares whole pieces between commas, so part of a name does not match. With "game,probe",
// asking for "probe" first compares "game", drops five characters, then matches the rest.
bool Settings::Runs(const char* job) const {
    for (std::string_view rest = only;;) {
        const std::size_t comma = rest.find(',');
        if (rest.substr(0, comma) == job) return true;
        if (comma == std::string_view::npos) return false;
        rest.remove_prefix(comma + 1);
    }
}

namespace {

// strace where Debian and most systems keep it, or "" ("none" asks for none).
std::string FindStrace(const std::string& asked) {
    if (asked == "none") return "";
    // A path given by the user is returned unchecked; only the usual places are tested for being
    // executable.
    if (!asked.empty()) return asked;
    for (const char* path : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"}) {
        if (::access(path, X_OK) == 0) return path;
    }
    return "";
}

const char* const Usage =
    "usage: sqx_bench [--sqx PATH] [--probe PATH] [--portable-probe PATH] [--strace PATH|none] "
    "[--escape-runs N] [--quick] [--markdown FILE] [--only game,trace,escape,probe,record]\n";

// The options that take a text, and where it goes.
constexpr std::pair<const char*, std::string Settings::*> TextOptions[] = {
    {"--sqx", &Settings::sqx},
    {"--probe", &Settings::probe},
    {"--portable-probe", &Settings::portableProbe},
    {"--strace", &Settings::strace},
    {"--markdown", &Settings::markdown},
    {"--only", &Settings::only},
};

}  // namespace

std::optional<Settings> ParseSettings(int argc, char** argv) {
    Settings settings;
    settings.sqx = SQX_PATH;
    settings.probe = PROBE_PATH;
    settings.portableProbe = PORTABLE_PROBE_PATH;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--quick") {
            settings.quick = true;
            continue;
        }
        const auto text = std::find_if(std::begin(TextOptions), std::end(TextOptions),
                                       [&](const auto& option) { return arg == option.first; });
        // Past this test, a text pointing at the end of the table can only mean --escape-runs,
        // which the branch below relies on.
        if (text == std::end(TextOptions) && arg != "--escape-runs") {
            std::cerr << Usage;
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            std::cerr << "sqx_bench: " << arg << " needs a value\n";
            return std::nullopt;
        }
        // Advancing i here keeps the loop from reading the value as an option.
        const char* value = argv[++i];
        if (text == std::end(TextOptions)) {
            settings.escapeRuns = std::atoi(value);
        } else {
            settings.*(text->second) = value;
        }
    }
    settings.strace = FindStrace(settings.strace);
    return settings;
}

}  // namespace bench
