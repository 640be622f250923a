// sqx's command line as main reads it, without a terminal: what is refused
// (status 2, the problem named, the usage line) and what is understood.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the command line reader against tables of argument lists, each row holding the arguments
// and the result expected. Read turns a row into an argc and argv pair and calls ReadCommandLine,
// and the one parameterized test compares what comes back. Two instantiations feed that test: rows
// with a problem text, which must be refused, and rows with an empty one, whose remaining fields
// are compared as well.
struct LineCase {
    const char* name;
    std::vector<const char*> arguments;  // after the program's name
    const char* problem;                 // "" when understood
    // Null means that no recording is expected. The defaults from here on let a row stop after the
    // last field it cares about.
    const char* record = nullptr;        // the recording's file
    bool overwrite = false;
    const char* answer = "";  // --help or --version
    bool reader = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LineCase; failures then show the row's name instead of its raw bytes.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

CommandLine Read(const LineCase& c) {
    std::vector<const char*> argv{"sqx"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    // Ends the array with a null pointer as main's argv does. The count passed below leaves it
    // out: for --record a.cast the vector holds four entries and argc is 3.
    argv.push_back(nullptr);
    // The vector dies on return, but the strings it points to are literals, so a result that keeps
    // a pointer to one stays valid.
    return ReadCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
}

class CommandLineOf : public testing::TestWithParam<LineCase> {};

TEST_P(CommandLineOf, IsReadAsSqxReadsIt) {
    const LineCase& c = GetParam();
    const CommandLine line = Read(c);
    EXPECT_EQ(line.Problem, c.problem);
    // A refused line is judged by its problem alone; the fields below are compared only for rows
    // that expect none.
    if (*c.problem != '\0') return;
    // A null path becomes "(none)" first, because building a std::string from a null pointer is
    // undefined.
    EXPECT_EQ(line.Run.RecordPath == nullptr ? "(none)" : std::string(line.Run.RecordPath),
              c.record == nullptr ? "(none)" : c.record);
    EXPECT_EQ(line.Run.RecordOverwrite, c.overwrite);
    EXPECT_EQ(line.Answer, c.answer);
    EXPECT_EQ(line.Run.Reader, c.reader);
}

// The name given to each row becomes part of the test's name, so it must be unique here and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Refused, CommandLineOf,
    testing::Values(
        LineCase{"AnEmptyJoinedFile", {"--record="}, "--record needs a file name"},
        LineCase{"RecordLast", {"--overwrite", "--record"}, "--record needs a file name"},
        LineCase{"AnEmptyFile", {"--record", ""}, "--record needs a file name"},
        LineCase{"HelpAfterTheEnd", {"--", "--help"}, "unexpected argument --help"},
        LineCase{"ADash", {"-"}, "unexpected argument -"},
        LineCase{"AnUnknownOption", {"--recrod", "x.cast"}, "unknown option --recrod"},
        LineCase{"AShortOption", {"-h"}, "unknown option -h"},
        LineCase{"AStrayArgument", {"--record=a.cast", "x.cast"}, "unexpected argument x.cast"},
        LineCase{
            "AStrayArgumentBeforeVersion", {"extra", "--version"}, "unexpected argument extra"},
        LineCase{"ControlsEscaped", {"a\nb\x1b[31m"}, "unexpected argument a\\nb\\x1b[31m"},
        LineCase{"OverwriteAlone", {"--overwrite"}, "--overwrite needs --record"},
        LineCase{"OverwriteWithHelp", {"--help", "--overwrite"}, "--overwrite needs --record"},
        LineCase{"RecordTwice",
                 {"--record", "a.cast", "--record", "b.cast"},
                 "--record given more than once"},
        LineCase{"RecordTwiceJoined",
                 {"--record=a.cast", "--record=a.cast"},
                 "--record given more than once"},
        LineCase{"ReaderWithAValue", {"--reader=yes"}, "unknown option --reader=yes"},
        LineCase{"ReaderAfterTheEnd", {"--", "--reader"}, "unexpected argument --reader"}),
    [](const auto& info) { return std::string(info.param.name); });

// Fields are filled by position, so rows that expect an answer or the reader spell out nullptr and
// false to reach them. RecordADashName pins that the argument after --record is taken as the file
// name even when it looks like an option.
INSTANTIATE_TEST_SUITE_P(
    Understood, CommandLineOf,
    testing::Values(
        LineCase{"Nothing", {}, ""}, LineCase{"Record", {"--record", "a.cast"}, "", "a.cast"},
        LineCase{"RecordJoined", {"--record=a.cast"}, "", "a.cast"},
        LineCase{"RecordADashName", {"--record", "--help"}, "", "--help"},
        LineCase{"OverwriteAfter", {"--record", "a.cast", "--overwrite"}, "", "a.cast", true},
        LineCase{"OverwriteBefore", {"--overwrite", "--record=a.cast"}, "", "a.cast", true},
        LineCase{"Help", {"--help"}, "", nullptr, false, "--help"},
        LineCase{"Version", {"--version"}, "", nullptr, false, "--version"},
        LineCase{"TheFirstAnswer", {"--version", "--help"}, "", nullptr, false, "--version"},
        LineCase{"EndOfOptions", {"--"}, ""},
        LineCase{"RecordThenEnd", {"--record", "a.cast", "--"}, "", "a.cast"},
        LineCase{"Reader", {"--reader"}, "", nullptr, false, "", true},
        LineCase{"ReaderTwice", {"--reader", "--reader"}, "", nullptr, false, "", true},
        LineCase{"ReaderRecorded",
                 {"--record", "a.cast", "--reader", "--overwrite"},
                 "",
                 "a.cast",
                 true,
                 "",
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
