// The program's start in the terminal: the checks that there is a terminal
// the game can draw on, the program's file for the window's title, the
// recording, and the run itself.
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "Console.h"
#include "ConsoleError.h"
#include "ExitStatus.h"
#include "Printable.h"
#include "ProgramEnd.h"
#include "ProgramRun.h"
#include "RecordingStart.h"
#include "RunInTerminal.h"
#include "TerminalConsole.h"
#include "Terminfo.h"

namespace sqx {

namespace {

// The program's file, as the window's title names it: the executable's own
// path where the system tells it, else the absolute form of how it was run.
std::string ProgramFile(const char* invokedAs) {
    std::string path(PATH_MAX, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) break;
        if (static_cast<std::size_t>(n) < path.size())
            return path.substr(0, static_cast<std::size_t>(n));
        path.resize(path.size() * 2);
    }
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(invokedAs, nullptr), &std::free);
    return real ? std::string(real.get()) : std::string(invokedAs);
}

// The terminal the game can draw on; throws ConsoleError saying why there is none.
TerminalCaps UsableTerminal(const char* term) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        throw ConsoleError("needs a terminal: standard input and output must both be a terminal");
    }
    return ReadTerminfo(term, STDOUT_FILENO);
}

int Refuse(const char* prefix, const char* what, const ConsoleError& error) {
    std::fprintf(stderr, "%s: %s%s\n", prefix, what, error.what());
    return ExitStatus::Refused;
}

// The refusal of the recording's file, saying how to replace one in the way.
int RefuseRecording(const TerminalTexts& texts, const TerminalRunOptions& options,
                    const ConsoleError& error) {
    std::string what = "cannot record to " + Printable(options.RecordPath) + ": ";
    const auto* inTheWay = dynamic_cast<const FileInTheWay*>(&error);
    if (inTheWay == nullptr || options.OverwriteOption == nullptr) {
        return Refuse(texts.MessagePrefix, what.c_str(), error);
    }
    const char* does = " replaces it)";
    if (inTheWay->What() == FileInTheWay::Kind::SymbolicLink) does = " follows it)";
    if (inTheWay->What() == FileInTheWay::Kind::Device) does = " writes to it)";
    const ConsoleError hinted(std::string(error.what()) + " (" + options.OverwriteOption + does);
    return Refuse(texts.MessagePrefix, what.c_str(), hinted);
}

}  // namespace

int RunInTerminal(const char* invokedAs, int (*body)(), const TerminalTexts& texts,
                  const TerminalRunOptions& options) {
    std::setlocale(LC_ALL, "");
    std::optional<TerminalCaps> caps;
    try {
        caps = UsableTerminal(std::getenv("TERM"));
    } catch (const ConsoleError& error) {
        return Refuse(texts.MessagePrefix, "", error);
    }
    const ExistingFile existing =
        options.RecordOverwrite ? ExistingFile::Replace : ExistingFile::Refuse;
    if (options.RecordPath != nullptr && existing == ExistingFile::Refuse) {
        try {
            CheckNotInTheWay(options.RecordPath);
        } catch (const ConsoleError& error) {
            return RefuseRecording(texts, options, error);
        }
    }
    ProgramRun run(texts.MessagePrefix);
    // The recording goes after the console, which hands it the frames.
    std::optional<Recording> recording;
    std::optional<TerminalConsole> console;
    const TerminalCaps recordingCaps = *caps;
    try {
        console.emplace(ProgramFile(invokedAs).c_str(), std::move(*caps), texts.GameName,
                        options.Reader);
    } catch (const ConsoleError& error) {
        return Refuse(texts.MessagePrefix, "cannot set up the terminal: ", error);
    }
    // The file is made only once the terminal is set up, so a failed set-up
    // costs none.
    if (options.RecordPath != nullptr) {
        try {
            recording.emplace(options.RecordPath, existing, recordingCaps, texts.GameName,
                              texts.MessagePrefix);
        } catch (const ConsoleError& error) {
            console.reset();  // the terminal as it was, before the refusal
            return RefuseRecording(texts, options, error);
        }
        console->RecordTo(&recording->Frames());
        recording->EndWith([&console] { console->RecordLastView(); });
    }
    return run.Play(*console, body);
}

}  // namespace sqx
