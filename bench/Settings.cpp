#include "Settings.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string_view>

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
    if (!asked.empty()) return asked;
    for (const char* path : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"}) {
        if (::access(path, X_OK) == 0) return path;
    }
    return "";
}

}  // namespace

std::optional<Settings> ParseSettings(int argc, char** argv) {
    Settings settings;
    settings.sqx = SQX_PATH;
    settings.probe = PROBE_PATH;
    settings.portableProbe = PORTABLE_PROBE_PATH;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) {
                std::cerr << "sqx_bench: " << arg << " needs a value\n";
                return std::nullopt;
            }
            return argv[++i];
        };
        std::string* text = nullptr;
        if (arg == "--sqx") {
            text = &settings.sqx;
        } else if (arg == "--probe") {
            text = &settings.probe;
        } else if (arg == "--portable-probe") {
            text = &settings.portableProbe;
        } else if (arg == "--strace") {
            text = &settings.strace;
        } else if (arg == "--markdown") {
            text = &settings.markdown;
        } else if (arg == "--only") {
            text = &settings.only;
        } else if (arg == "--quick") {
            settings.quick = true;
            continue;
        } else if (arg == "--escape-runs") {
            const std::optional<std::string> runs = value();
            if (!runs) return std::nullopt;
            settings.escapeRuns = std::atoi(runs->c_str());
            continue;
        } else {
            std::cerr << "usage: sqx_bench [--sqx PATH] [--probe PATH] [--portable-probe PATH] "
                         "[--strace PATH|none] "
                         "[--escape-runs N] "
                         "[--quick] [--markdown FILE] [--only game,trace,escape,probe,record]\n";
            return std::nullopt;
        }
        const std::optional<std::string> given = value();
        if (!given) return std::nullopt;
        *text = *given;
    }
    settings.strace = FindStrace(settings.strace);
    return settings;
}

}  // namespace bench
