// sqx on the terminal types a player may have, and in the locales a player
// may run it in. The game draws with the sequences of the terminfo entry that
// TERM names, so every common type must give the same screens; a TERM it
// cannot draw with is refused at once with one line on standard error, the
// terminal untouched, as is every other start that cannot go on. The macron of the instructions
// page is "¯" where the locale can show it, and a plain stand-in where it cannot, never bytes the
// terminal cannot decode.
#include <algorithm>
#include <cctype>
#include <sstream>

#include "EndChecks.h"
#include "GameScreens.h"
#include "PtyProgram.h"
#include "Text.h"
#include "TmuxTerminal.h"

namespace e2e {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

const Env Utf8 = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};

TerminalOptions Options(std::string term, Env env) {
    TerminalOptions options;
    options.term = std::move(term);
    options.env = std::move(env);
    return options;
}

std::string Name(std::string text) {
    std::replace_if(
        text.begin(), text.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return text;
}

// ------------------------------------------------------------ terminal types

class SqxOnTerminal : public testing::TestWithParam<const char*> {};

TEST_P(SqxOnTerminal, ShowsTheMenuAndInstructionsAndQuitsLeavingTheTerminalAsFound) {
    TmuxTerminal term(ShellQuote(SqxProgram()), Options(GetParam(), Utf8));
    ASSERT_TRUE(Shows(term, "the menu", IsMenuScreen, ToMenu));
    Screen menu = term.Capture();
    term.Type("2");
    ASSERT_TRUE(Shows(term, "the instructions page", IsInstructionsPage));
    term.Type("x");
    ASSERT_TRUE(ShowsExactly(term, "the menu again", menu));
    term.Type("3");
    EXPECT_TRUE(EndedAndRestored(term, ToReact));
    EXPECT_EQ(term.ExitStatus(), 0);
    EXPECT_TRUE(KeepsAboveThePrompt(term.Capture(), IsGoodbyeScreen));
}

INSTANTIATE_TEST_SUITE_P(Types, SqxOnTerminal,
                         testing::Values("xterm-256color", "tmux-256color", "screen", "linux",
                                         "vt100"),
                         [](const auto& info) { return Name(info.param); });

// ------------------------------------------------------------ terminal kinds

// On a pseudo-terminal that answers as a kind of emulator does, below the
// lines a shell showed or from the top: where the alternate screen is
// honoured the game plays on it, and at the end the shell's lines are still
// there with the last view below them; where it is not, the game plays on
// the normal screen and the end clears it for the last view.
struct KindCase {
    const char* name;
    TerminalKind kind;
    bool belowAShell;  // the cursor starts below the shell's lines, else at 1;1
    bool alternate;    // the game is to play on the alternate screen
};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

const std::vector<std::string> ShellLines = {"$ ls", "notes.txt", "$ sqx-faults wait"};

class SqxOnTerminalKind : public testing::TestWithParam<KindCase> {};

TEST_P(SqxOnTerminalKind, PlaysOnTheAlternateScreenWhereHonouredAndKeepsTheShellsLines) {
    const KindCase& c = GetParam();
    PtyOptions options;
    options.kind = c.kind;
    std::vector<std::string> expected;
    if (c.belowAShell) {
        for (const std::string& line : ShellLines) options.shown += line + "\r\n";
        if (c.alternate) expected = ShellLines;
    }
    PtyProgram program({FaultsProgram(), "wait"}, options);
    ASSERT_TRUE(program.ReadUntil("\x1b[?25l", ToReact)) << program.Output();
    ASSERT_TRUE(program.ReadUntil("Macron", ToReact)) << program.Screen().Dump();
    EXPECT_EQ(program.Screen().Seen().Alternate, c.alternate)
        << "on the alternate screen while playing:\n"
        << program.Screen().Dump();
    program.Type("q");
    EXPECT_EQ(program.WaitForExit(ToReact), 0);
    EXPECT_FALSE(program.Screen().Seen().Alternate) << "left on the alternate screen";
    const std::string indent(9, ' ');
    for (const char* row : {"", "", "", "", "Fault case: wait", "Macron: ¯¯¯"}) {
        expected.push_back(*row == '\0' ? "" : indent + row);
    }
    std::string rows;
    for (int row = 0; row < program.Screen().Size().Lines; ++row) {
        const std::string text = program.Screen().RowText(row);
        const std::string want =
            row < static_cast<int>(expected.size()) ? expected[static_cast<std::size_t>(row)] : "";
        if (text != want) {
            std::ostringstream line;
            line << "\n  row " << row + 1 << ": \"" << text << "\", not \"" << want << "\"";
            rows += line.str();
        }
    }
    EXPECT_EQ(rows, "") << "not the rows expected; the screen at the end:\n"
                        << program.Screen().Dump();
    EXPECT_TRUE(SameSettings(program.SettingsNow(), program.SettingsBefore()));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SqxOnTerminalKind,
    testing::Values(
        KindCase{"XtermBelowAShell", TerminalKind::Xterm, true, true},
        KindCase{"XtermFromTheTop", TerminalKind::Xterm, false, true},
        KindCase{"KittyBelowAShell", TerminalKind::Kitty, true, true},
        KindCase{"KittyFromTheTop", TerminalKind::Kitty, false, true},
        // st takes the keyboard protocol's question for "restore cursor".
        KindCase{"StBelowAShell", TerminalKind::St, true, true},
        KindCase{"StFromTheTop", TerminalKind::St, false, true},
        KindCase{"NoAnswersBelowAShell", TerminalKind::Silent, true, true},
        KindCase{"NoAlternateScreenBelowAShell", TerminalKind::NoAlternateScreen, true, false},
        KindCase{"NoAlternateScreenFromTheTop", TerminalKind::NoAlternateScreen, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ bytes sent

// What a TERM's entry cannot do is not sent: no title (the program's path,
// then "(Inactive ...)") where neither the entry (TS, or tsl with hs) nor the
// family has one, and no padding (vt100's "$<5>", adm3a's "$<1/>") to a
// pseudo-terminal, where it would show as text or NULs.
struct BytesCase {
    const char* term;
    bool titled;
};

void PrintTo(const BytesCase& c, std::ostream* out) { *out << c.term; }

class SqxBytesForTerm : public testing::TestWithParam<BytesCase> {};

TEST_P(SqxBytesForTerm, HaveNoPaddingAndATitleOnlyWhereTheTerminalHasOne) {
    const BytesCase& c = GetParam();
    PtyOptions options;
    options.env = {{"TERM", c.term}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    PtyProgram program({FaultsProgram(), "wait"}, options);
    ASSERT_TRUE(program.ReadUntil("Macron", ToReact)) << support::Escaped(program.Output());
    program.Type("q");
    EXPECT_EQ(program.WaitForExit(ToReact), 0);
    const std::string& out = program.Output();
    EXPECT_EQ(out.find("$<"), std::string::npos) << support::Escaped(out);
    EXPECT_EQ(out.find('\0'), std::string::npos) << support::Escaped(out);
    EXPECT_EQ(out.find("sqx-faults") != std::string::npos, c.titled)
        << "the title, the program's path: " << support::Escaped(out);
    EXPECT_EQ(out.find("(Inactive ") != std::string::npos, c.titled);
}

INSTANTIATE_TEST_SUITE_P(Terms, SqxBytesForTerm,
                         testing::Values(BytesCase{"xterm-256color", true},
                                         BytesCase{"vt100", false}, BytesCase{"adm3a", false},
                                         BytesCase{"att605", false}, BytesCase{"linux", false}),
                         [](const auto& info) { return Name(info.param.term); });

// ---------------------------------------------------------- refused at once

// Every way sqx refuses to start: a TERM it cannot draw with, a set-up call
// that fails (no descriptors left for the signal pipe, in the fault
// program); RecordTest.cpp holds a recording file it cannot open.
// RefusesAtOnce holds what they share.
struct RefusalCase {
    const char* name;
    std::string command;  // the shell command line
    const char* term;     // what tmux sets TERM to
    int status;           // the status it ends with; 0: any failure
    std::string mention;  // what the line is to name
    bool wholeLine;       // the mention is the whole line
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class SqxRefuses : public testing::TestWithParam<RefusalCase> {};

TEST_P(SqxRefuses, WithOneLineOnStandardErrorAtOnceAndTheTerminalUntouched) {
    const RefusalCase& c = GetParam();
    Refusal refusal;
    ASSERT_TRUE(RefusesAtOnce(c.command, Options(c.term, Utf8), refusal));
    if (c.status != 0) {
        EXPECT_EQ(refusal.status, c.status);
    }
    if (c.wholeLine) {
        EXPECT_EQ(refusal.err, c.mention);
    } else {
        EXPECT_NE(refusal.err.find(c.mention), std::string::npos)
            << "does not name " << c.mention << ": " << refusal.err;
    }
}

std::string Sqx(const std::string& arguments) { return ShellQuote(SqxProgram()) + arguments; }

INSTANTIATE_TEST_SUITE_P(
    Starts, SqxRefuses,
    testing::Values(
        RefusalCase{"TermUnset", "env -u TERM " + Sqx(""), "xterm-256color", 0, "TERM", false},
        RefusalCase{"TermEmpty", "env TERM= " + Sqx(""), "xterm-256color", 0, "TERM", false},
        RefusalCase{"TermDumb", Sqx(""), "dumb", 0, "'dumb'", false},
        RefusalCase{"TermUnknown", Sqx(""), "no-such-terminal", 0, "'no-such-terminal'", false},
        // What the terminal would act on comes back escaped, and a flood is cut.
        RefusalCase{"TermWithControls", "env TERM=\"$(printf 'x\\033]2;owned\\007')\" " + Sqx(""),
                    "xterm-256color", 1,
                    "sqx: unknown terminal type 'x\\x1b]2;owned\\x07'; set TERM to your "
                    "terminal's type\n",
                    true},
        RefusalCase{"TermOf10KB", "env TERM=\"$(printf '%010000d' 0)\" " + Sqx(""),
                    "xterm-256color", 1,
                    "sqx: unknown terminal type '" + std::string(256, '0') +
                        "...'; set TERM to your terminal's type\n",
                    true},
        RefusalCase{"SetUpFails", ShellQuote(FaultsProgram()) + " --fd-limit 4 wait",
                    "xterm-256color", 1, "Too many open files", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ locales

constexpr std::string_view Macron = "¯";
constexpr int MacronRow = 2;
constexpr int MacronCount = 61;

struct LocaleCase {
    const char* name;
    Env env;
    bool utf8;
};

void PrintTo(const LocaleCase& c, std::ostream* out) { *out << c.name; }

// The instructions page, its macron row drawn as the locale allows: 61
// macrons in UTF-8; elsewhere 61 of one visible ASCII character, and nothing
// but printable ASCII on the whole screen (no replacement character, no
// stray byte of an undecodable sequence).
ScreenCheck InstructionsPageIn(bool utf8) {
    return [utf8](const Screen& screen) -> testing::AssertionResult {
        for (int row = 1; row <= screen.Height(); ++row) {
            const std::string& text = screen.Row(row);
            if (text.find("\xEF\xBF\xBD") != std::string::npos) {
                return testing::AssertionFailure()
                       << "row " << row << " shows U+FFFD, an undecodable byte" << screen;
            }
            bool ascii =
                std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
            if (!utf8 && !ascii) {
                return testing::AssertionFailure()
                       << "row " << row << " is not plain ASCII in this locale" << screen;
            }
        }
        const std::string indent(8, ' ');
        const std::string& row = screen.Row(MacronRow);
        std::string glyph = screen.TextAt(9, MacronRow, 1);
        std::string expected = indent;
        for (int i = 0; i < MacronCount; ++i) {
            expected += glyph;
        }
        bool visible = glyph.size() == 1 && glyph[0] > ' ' && glyph[0] < 0x7f;
        if (row != expected || (utf8 ? glyph != Macron : !visible)) {
            return testing::AssertionFailure()
                   << "the macron row is \"" << row << "\", not 8 blanks and " << MacronCount
                   << (utf8 ? " \"¯\"" : " of one visible character") << screen;
        }
        // Otherwise the page as in UTF-8.
        std::vector<std::string> rows = screen.Rows();
        rows[MacronRow - 1] = indent;
        for (int i = 0; i < MacronCount; ++i) {
            rows[MacronRow - 1] += Macron;
        }
        return IsInstructionsPage(Screen(rows, screen.Width()));
    };
}

class SqxInLocale : public testing::TestWithParam<LocaleCase> {};

TEST_P(SqxInLocale, ShowsTheMacronAsTheLocaleAllowsOnScreenAndInTheKeptScreen) {
    const LocaleCase& c = GetParam();
    TmuxTerminal term(ShellQuote(SqxProgram()), Options("xterm-256color", c.env));
    ASSERT_TRUE(Shows(term, "the menu", IsMenuScreen, ToMenu));
    Screen menu = term.Capture();
    term.Type("2");
    ASSERT_TRUE(Shows(term, "the instructions page", InstructionsPageIn(c.utf8)));
    Screen page = term.Capture();
    term.Type("x");
    ASSERT_TRUE(ShowsExactly(term, "the menu again", menu));
    term.Type("2");
    ASSERT_TRUE(ShowsExactly(term, "the instructions page again", page));
    // Ended there, the page is printed again on the normal screen, in the
    // same characters; the key prompt on row 25 scrolls its first row away.
    term.Press("C-c");
    EXPECT_TRUE(EndedAndRestored(term, ToReact));
    EXPECT_EQ(term.ExitStatus(), 255);
    EXPECT_TRUE(KeepsAboveThePromptWithHistory(term, Exactly(page)));
}

INSTANTIATE_TEST_SUITE_P(Locales, SqxInLocale,
                         testing::Values(LocaleCase{"CUtf8", Utf8, true},
                                         LocaleCase{"C", {{"LANG", "C"}, {"LC_ALL", "C"}}, false},
                                         LocaleCase{"Posix", {{"LC_ALL", "POSIX"}}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
