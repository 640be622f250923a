// Runs the program on the user's real terminal: the terminal back end's entry.
#pragma once

namespace sqx {

// The texts of the game that the terminal shows: the prefix of its messages
// ("sqx" gives "sqx: needs a terminal ...") and the name that opens the
// small-terminal notice.
struct TerminalTexts {
    const char* MessagePrefix;
    const char* GameName;
};

// How the terminal is run, beyond the texts.
struct TerminalRunOptions {
    // Where the session is recorded as an asciicast file (what asciinema
    // plays); null records nothing. A file, a symbolic link or a device
    // that is there already is refused before the terminal is touched; a
    // file that cannot
    // be opened once the terminal is set up is refused with the terminal put
    // back as it was, and no file left behind.
    const char* RecordPath = nullptr;
    // Whether a file that is there already (or a symbolic link, or a
    // device) is replaced or written to rather than refused.
    bool RecordOverwrite = false;
    // The option that sets RecordOverwrite, named in the refusal of a file
    // that is there; null names none.
    const char* OverwriteOption = nullptr;
    // Reader mode: the screen's words as plain lines for a screen reader or
    // a braille display, instead of the screen redrawn in place.
    bool Reader = false;
};

// Opens the terminal on standard input and output, runs body and leaves the
// terminal exactly as it was found, with the last screen kept on view. The
// window is titled with the program's file (found from `invokedAs`, argv[0],
// where the system does not tell it). Refuses (one line on standard error,
// status 1) when there is no usable terminal or it cannot be set up. Returns
// the status the process should end with.
int RunInTerminal(const char* invokedAs, int (*body)(), const TerminalTexts& texts,
                  const TerminalRunOptions& options = {});

}  // namespace sqx
