// The modes and the title as the terminal's terminfo entry says, or as its
// family is known to take them (no title bytes at all where neither has
// one), and no padding bytes to a pseudo-terminal.
#include "Terminfo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "PseudoTerminal.h"

namespace sqx {
namespace {

struct ModesCase {
    const char* Term;
    const char* TitleStart;  // "" where no title is sent
    const char* TitleEnd;
    const char* PasteOn;  // "" where bracketed paste is not turned on
};

void PrintTo(const ModesCase& c, std::ostream* out) { *out << c.Term; }

// The terminal library reads the entry for a descriptor; a pipe will do.
class ModesFromTerminfo : public testing::TestWithParam<ModesCase> {};

TEST_P(ModesFromTerminfo, TitleAndPasteAsTheEntryOrTheFamilySays) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const TerminalCaps caps = ReadTerminfo(GetParam().Term, ends[1]);
    close(ends[0]);
    close(ends[1]);
    EXPECT_EQ(caps.TitleStart, GetParam().TitleStart);
    EXPECT_EQ(caps.TitleEnd, GetParam().TitleEnd);
    EXPECT_EQ(caps.PasteOn, GetParam().PasteOn);
    EXPECT_EQ(caps.PasteOff.empty(), caps.PasteOn.empty());
    // Without a way to title the window, nothing at all is sent for a title.
    const std::string title = caps.TitleSequence("sqx");
    EXPECT_EQ(title, *GetParam().TitleStart == '\0'
                         ? ""
                         : GetParam().TitleStart + std::string("sqx") + GetParam().TitleEnd);
}

const ModesCase Cases[] = {
    // BE/BD in the entry; titled as a family.
    {"xterm-256color", "\x1b]2;", "\a", "\x1b[?2004h"},
    // TS and fsl in the entry.
    {"tmux-256color", "\x1b]0;", "\a", "\x1b[?2004h"},
    {"st-256color", "\x1b]0;", "\a", "\x1b[?2004h"},
    {"kitty", "\x1b]2;", "\a", "\x1b[?2004h"},
    // A status line (hs, tsl, fsl); bracketed paste as a family.
    {"rxvt-unicode-256color", "\x1b]2;", "\a", "\x1b[?2004h"},
    // BE/BD in the entry, no title capability: titled as a family.
    {"mlterm", "\x1b]2;", "\a", "\x1b[?2004h"},
    // Nothing in the entry: both from the family (tmux runs as "screen" too).
    {"screen", "\x1b]2;", "\a", "\x1b[?2004h"},
    // Neither.
    {"vt100", "", "", ""},
    // A status line's tsl, but no hs: the status line is not there.
    {"att605", "", "", ""},
    {"vt52", "", "", ""},
    {"linux", "", "", ""},
    {"sun", "", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Terms, ModesFromTerminfo, testing::ValuesIn(Cases), [](const auto& info) {
    std::string name = info.param.Term;
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
});

// Delays such as vt100's "$<50>" and adm3a's mandatory "$<1/>" are padding
// bytes on a serial line; on a pseudo-terminal they would be hundreds of NULs
// before the first screen, or the delay printed as text.
TEST(Terminfo, NoPaddingBytesOnAPseudoTerminal) {
    const struct {
        const char* term;
        const char* clear;
    } cases[] = {{"vt100", "\x1b[H\x1b[J"}, {"adm3a", "\x1a"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term);
        const support::PseudoTerminal terminal(80, 25);
        const TerminalCaps caps = ReadTerminfo(c.term, terminal.Slave());
        for (const std::string& bytes :
             {caps.Clear, caps.Plain, caps.Bell, caps.CaretOn, caps.CaretOff, caps.EnterAlternate,
              caps.LeaveAlternate, caps.CursorTo(10, 20)}) {
            EXPECT_EQ(bytes.find('\0'), std::string::npos) << bytes.size() << " bytes";
            EXPECT_EQ(bytes.find("$<"), std::string::npos) << bytes;
        }
        EXPECT_EQ(caps.Clear, c.clear);
    }
}

}  // namespace
}  // namespace sqx
