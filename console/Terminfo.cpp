#include "Terminfo.h"

#include <curses.h>
#include <term.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "ConsoleError.h"
#include "Printable.h"

namespace sqx {

namespace {

// Whether a terminfo string is there: absent is null, cancelled is (char*)-1.
bool HasString(const char* value) {
    return value != nullptr && reinterpret_cast<std::intptr_t>(value) != -1;
}

// A terminfo string as bytes to send: padding such as "$<5>" is worked out
// (the terminal library leaves it in place until the string is output).
std::string Padded(const char* value) {
    static std::string* collecting = nullptr;
    std::string result;
    collecting = &result;
    tputs(value, 1, [](int c) { return collecting->push_back(static_cast<char>(c)), c; });
    collecting = nullptr;
    return result;
}

// A terminfo string ready to send, or "" when the terminal has none.
std::string Capability(const char* name) {
    char* value = tigetstr(name);
    return HasString(value) ? Padded(value) : std::string();
}

bool TerminalHasTitles(const char* term) {
    if (tigetflag("hs") > 0 && !Capability("tsl").empty()) return true;
    static const char* const titled[] = {"xterm", "tmux",  "screen", "rxvt",  "alacritty",
                                         "kitty", "foot",  "vte",    "gnome", "konsole",
                                         "st-",   "putty", "wezterm"};
    for (const char* prefix : titled) {
        if (std::strncmp(term, prefix, std::strlen(prefix)) == 0) return true;
    }
    return false;
}

}  // namespace

TerminalCaps ReadTerminfo(const char* term, int fd) {
    if (term == nullptr || *term == '\0') {
        throw ConsoleError(
            "TERM is not set, so the terminal type is unknown; set TERM (for example "
            "TERM=xterm-256color)");
    }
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
    TerminalCaps caps;
    caps.Clear = Capability("clear");
    caps.EnterAlternate = Capability("smcup");
    caps.LeaveAlternate = Capability("rmcup");
    caps.CaretOn = Capability("cnorm");
    caps.CaretOff = Capability("civis");
    caps.Bell = Capability("bel");
    caps.Plain = Capability("sgr0");
    const std::string cupTemplate = cup;
    caps.CursorTo = [cupTemplate](int row, int column) {
        return Padded(tiparm(cupTemplate.c_str(), row, column));
    };
    caps.AutoMargins = tigetflag("am") > 0;
    caps.EatNewlineGlitch = tigetflag("xenl") > 0;
    caps.Titles = TerminalHasTitles(term);
    return caps;
}

}  // namespace sqx
