/*
 * Runs python3 as a child process over a recording and turns its exit status and output into
 * values a test can compare: a map of facts, or a string that is empty on success.
 */
#include "CastChecks.h"

#include <sstream>

#include "TmuxTerminal.h"

namespace e2e {

std::map<std::string, std::string> CastFacts(const std::filesystem::path& cast,
                                             const std::string& first, const std::string& second) {
    ProcessSetup setup;
    setup.argv = {"python3", CAST_FACTS_PATH, cast.string(), first, second};
    const ProcessResult run = RunProcess(setup);
    std::map<std::string, std::string> facts;
    if (run.status != 0) {
        facts["error"] = run.out + run.err;
        return facts;
    }
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // Only the first space splits, so the line "a b c" gives the name "a" and the value "b c".
        // A line without a space is a name with an empty value, and a repeated name keeps its last
        // value.
        const std::size_t space = line.find(' ');
        facts[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return facts;
}

std::string CastUntil(const std::filesystem::path& cast, const std::string& label,
                      const std::filesystem::path& out) {
    ProcessSetup setup;
    setup.argv = {"python3", CAST_FACTS_PATH, "--until", label, cast.string(), out.string()};
    const ProcessResult run = RunProcess(setup);
    return run.status == 0 ? "" : run.out + run.err;
}

std::string MarkerList(const std::vector<std::string>& labels) {
    std::string list = "[";
    for (const std::string& label : labels) {
        // A size above 1 means a label already follows the bracket, so no labels give [] and two
        // give ["a", "b"].
        if (list.size() > 1) list += ", ";
        list += "\"" + label + "\"";
    }
    return list + "]";
}

std::string NotPlayedByAsciinema(const std::filesystem::path& cast) {
    ProcessSetup setup;
    // pty.spawn returns a wait status, which must be converted before it can serve as this
    // process's own exit status.
    setup.argv = {"python3", "-c",
                  "import os, pty, sys\n"
                  "sys.exit(os.waitstatus_to_exitcode(pty.spawn(['asciinema', 'cat', "
                  "sys.argv[1]])))",
                  cast.string()};
    const ProcessResult run = RunProcess(setup);
    return run.status == 0 ? "" : "asciinema cat exited " + std::to_string(run.status) + run.err;
}

}  // namespace e2e
