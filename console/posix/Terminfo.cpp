#include "Terminfo.h"

#include <curses.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <term.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "ConsoleError.h"
#include "Printable.h"

namespace sqx {

namespace {

// Whether a terminfo string is there: absent is null, cancelled is (char*)-1.
bool HasString(const char* value) {
    return value != nullptr && reinterpret_cast<std::intptr_t>(value) != -1;
}

// A terminfo string without its padding ("$<5>", "$<2*/>"): for a
// pseudo-terminal, where the delays it stands for are NUL bytes that no
// emulator needs (vt100's come to 767 before the first screen).
std::string WithoutPadding(std::string_view value) {
    std::string result;
    for (std::size_t at = 0; at < value.size();) {
        const std::size_t end =
            value.substr(at, 2) == "$<" ? value.find('>', at) : std::string_view::npos;
        if (end != std::string_view::npos) {
            const std::string_view delay = value.substr(at + 2, end - at - 2);
            if (!delay.empty() &&
                delay.find_first_not_of("0123456789.*/") == std::string_view::npos) {
                at = end + 1;
                continue;
            }
        }
        result += value[at++];
    }
    return result;
}

// A terminfo string as bytes to send: padding such as "$<5>" is worked out
// (the terminal library leaves it in place until the string is output), or
// left out on a pseudo-terminal.
std::string Padded(const char* value, bool padding) {
    if (!padding) return WithoutPadding(value);
    static std::string* collecting = nullptr;
    std::string result;
    collecting = &result;
    tputs(value, 1, [](int c) { return collecting->push_back(static_cast<char>(c)), c; });
    collecting = nullptr;
    return result;
}

// A terminfo string ready to send, or "" when the terminal has none.
std::string Capability(const char* name, bool padding) {
    char* value = tigetstr(name);
    return HasString(value) ? Padded(value, padding) : std::string();
}

bool InFamily(const char* term, std::initializer_list<const char*> families) {
    for (const char* prefix : families) {
        if (std::strncmp(term, prefix, std::strlen(prefix)) == 0) return true;
    }
    return false;
}

// Families whose members all take a title or bracketed paste, for entries
// that do not say so.
constexpr std::initializer_list<const char*> TitledFamilies = {
    "xterm", "tmux",  "screen",  "rxvt", "alacritty", "kitty",   "foot",
    "vte",   "gnome", "konsole", "st-",  "putty",     "wezterm", "mlterm"};
constexpr std::initializer_list<const char*> PasteFamilies = {
    "xterm", "tmux",  "screen",  "rxvt-unicode", "alacritty", "kitty", "foot",
    "vte",   "gnome", "konsole", "st-",          "wezterm",   "mlterm"};

// The window title: the extended TS, or a status line (tsl and fsl), as
// terminfo gives them; else ESC ] 2 ; ... BEL in a titled family.
void ReadTitle(const char* term, TerminalCaps& caps) {
    std::string open = Capability("TS", false);
    if (open.empty() && tigetflag("hs") > 0) open = Capability("tsl", false);
    if (!open.empty()) {
        const std::string close = Capability("fsl", false);
        caps.TitleStart = open;
        // BEL built whole: GCC 12 at -O3 warns falsely (-Wrestrict) when a
        // one-letter literal is assigned.
        caps.TitleEnd = close.empty() ? std::string(1, '\a') : close;
    } else if (InFamily(term, TitledFamilies)) {
        caps.TitleStart = "\x1b]2;";
        caps.TitleEnd = std::string(1, '\a');
    }
}

// Bracketed paste: BE and BD, or xterm's sequences in a family known to have them.
void ReadPaste(const char* term, TerminalCaps& caps) {
    caps.PasteOn = Capability("BE", false);
    caps.PasteOff = Capability("BD", false);
    if (caps.PasteOn.empty() || caps.PasteOff.empty()) {
        const bool known = InFamily(term, PasteFamilies);
        caps.PasteOn = known ? "\x1b[?2004h" : "";
        caps.PasteOff = known ? "\x1b[?2004l" : "";
    }
}

// Whether fd is a pseudo-terminal, whose other end is a program.
bool OnPseudoTerminal(int fd) {
#if defined(__linux__)
    struct stat status {};
    // Unix 98 pseudo-terminal slaves have majors 136 to 143.
    if (fstat(fd, &status) == 0 && S_ISCHR(status.st_mode)) {
        const unsigned int number = major(status.st_rdev);
        if (number >= 136 && number <= 143) return true;
    }
#endif
    const char* name = ttyname(fd);
    return name != nullptr &&
           (std::strncmp(name, "/dev/pts/", 9) == 0 || std::strncmp(name, "/dev/ttyp", 9) == 0);
}

}  // namespace

TerminalCaps ReadTerminfo(const char* term, int fd) {
    if (term == nullptr || *term == '\0') {
        throw ConsoleError(
            "TERM is not set, so the terminal type is unknown; set TERM (for example "
            "TERM=xterm-256color)");
    }
    // A type read before is let go first: setupterm would leave it behind.
    if (cur_term != nullptr) del_curterm(cur_term);
    int error = 0;
    if (setupterm(term, fd, &error) != OK) {
        throw ConsoleError("unknown terminal type '" + Printable(term) +
                           "'; set TERM to your terminal's type");
    }
    const char* cup = tigetstr("cup");
    if (!HasString(cup) || tigetflag("hc") > 0) {
        throw ConsoleError("the terminal type '" + Printable(term) +
                           "' cannot place the cursor; run it in a full-screen terminal");
    }
    const bool padding = !OnPseudoTerminal(fd);
    TerminalCaps caps;
    caps.Clear = Capability("clear", padding);
    caps.EnterAlternate = Capability("smcup", padding);
    caps.LeaveAlternate = Capability("rmcup", padding);
    caps.CaretOn = Capability("cnorm", padding);
    caps.CaretOff = Capability("civis", padding);
    caps.Bell = Capability("bel", padding);
    caps.Plain = Capability("sgr0", padding);
    const std::string cupTemplate = cup;
    caps.CursorTo = [cupTemplate, padding](int row, int column) {
        return Padded(tiparm(cupTemplate.c_str(), row, column), padding);
    };
    caps.AutoMargins = tigetflag("am") > 0;
    caps.EatNewlineGlitch = tigetflag("xenl") > 0;
    ReadTitle(term, caps);
    ReadPaste(term, caps);
    return caps;
}

}  // namespace sqx
