#include "CommandLine.h"

#include "Printable.h"

namespace {

// Reads the arguments into `line`; the problem of the first one not
// understood, or "".
std::string ReadArguments(int argc, const char* const* argv, CommandLine& line) {
    constexpr std::string_view RecordIs = "--record=";
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!options || argument.size() < 2 || argument[0] != '-') {
            return "unexpected argument " + sqx::Printable(argument);
        }
        if (argument == "--") {
            options = false;
        } else if (argument == "--record" || argument.starts_with(RecordIs)) {
            // A second one would leave the first file unrecorded without a word.
            if (line.Run.RecordPath != nullptr) return "--record given more than once";
            const bool joined = argument != "--record";
            if (!joined && i + 1 == argc) return "--record needs a file name";
            line.Run.RecordPath = joined ? argv[i] + RecordIs.size() : argv[++i];
            if (*line.Run.RecordPath == '\0') return "--record needs a file name";
        } else if (argument == "--reader") {
            line.Run.Reader = true;
        } else if (argument == "--overwrite") {
            line.Run.RecordOverwrite = true;
        } else if (argument == "--help" || argument == "--version") {
            if (line.Answer.empty()) line.Answer = argument;
        } else {
            return "unknown option " + sqx::Printable(argument);
        }
    }
    // It would replace nothing: the recording that was meant is missing.
    if (line.Run.RecordOverwrite && line.Run.RecordPath == nullptr) {
        return "--overwrite needs --record";
    }
    return "";
}

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    line.Problem = ReadArguments(argc, argv, line);
    return line;
}
