/*
 * Judges what a finished program left on its terminal, step by step, and answers with the first
 * thing found wrong and what was seen instead. The waits for the exit and for the wrapper's prompt
 * come first, because the stty modes, caret, screen and paste probe mean something only once the
 * program has let go of the terminal. The probe changes the terminal's modes for a moment and puts
 * them back. The checks of the kept screen and of a refusal work from captured rows, which are
 * counted from 1.
 */
#include "EndChecks.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Files.h"
#include "Text.h"

namespace e2e {

namespace {

// Pastes one letter into the window, as a user of the terminal would.
bool PasteLetter(const TmuxTerminal& term) {
    // Runs one tmux command on the server this terminal lives in, which -L names. TMUX and
    // TMUX_PANE are unset so that tests started inside another tmux don't hand that session's
    // identity to the command.
    const auto tmux = [&](std::vector<std::string> args) {
        ProcessSetup setup;
        setup.argv = {"tmux", "-L", term.ServerName()};
        setup.argv.insert(setup.argv.end(), args.begin(), args.end());
        setup.unsetEnv = {"TMUX", "TMUX_PANE"};
        return RunProcess(setup).status == 0;
    };
    // The -p makes this a probe: tmux adds the paste marks only if the pane has bracketed paste
    // on. The -d deletes the buffer once it is pasted, and nothing is pasted when the buffer could
    // not be set.
    return tmux({"set-buffer", "-b", "e2e-probe", "--", "x"}) &&
           tmux({"paste-buffer", "-p", "-d", "-b", "e2e-probe", "-t", "e2e"});
}

// What arrives at the terminal's input `fd` until the letter has and, when
// it came wrapped, the paste's closing mark too, or until `timeout`.
std::string ReadPaste(int fd, Millis timeout) {
    std::string got;
    // A first byte of ESC means the paste came wrapped, and then the letter alone is not the end:
    // ESC [ 200 ~ x still waits for ESC [ 201 ~. A bare "x" is done at once.
    const auto done = [&] {
        const bool wrapped = !got.empty() && got.front() == '\x1b';
        return got.find('x') != std::string::npos && (!wrapped || got.ends_with("\x1b[201~"));
    };
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        // The wait is cut into 20 ms pieces so that the deadline is looked at even when nothing
        // arrives. A read that gives nothing adds nothing, and the loop goes on.
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 20) > 0) {
            char bytes[64];
            const ssize_t n = ::read(fd, bytes, sizeof bytes);
            if (n > 0) got.append(bytes, static_cast<std::size_t>(n));
        }
    }
    return got;
}

// tmux reports no flag for bracketed paste, so this pastes: with the
// terminal's echo and line editing off for the moment, one letter is pasted
// and the bytes that arrive are read back from the terminal's input. With
// bracketed paste still on, they come wrapped in ESC [ 200 ~ ... ESC [ 201 ~.
// The terminal's modes are put back as they were.
testing::AssertionResult BracketedPasteOff(const TmuxTerminal& term, Millis timeout) {
    const std::string tty = term.PaneTty();
    // O_NOCTTY keeps the pane's terminal from becoming the test's controlling terminal, and
    // O_NONBLOCK keeps a read from hanging the test.
    const int fd = ::open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios saved{};
    if (fd < 0 || tcgetattr(fd, &saved) != 0) {
        if (fd >= 0) ::close(fd);
        return testing::AssertionFailure() << "cannot read the modes of " << tty;
    }
    // With ICANON on, the letter would be held back until a newline that never comes; with ECHO
    // on, it would be printed on the screen that is still to be checked. VMIN and VTIME of 0 let a
    // read return at once with whatever is there.
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    quiet.c_cc[VMIN] = 0;
    quiet.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &quiet);
    // Input left from before the paste is dropped, or it would be taken for part of what the paste
    // sent.
    tcflush(fd, TCIFLUSH);
    const bool pasted = PasteLetter(term);
    const std::string got = pasted ? ReadPaste(fd, timeout) : "";
    // What may remain of the probe is dropped before the old modes return, so that it isn't left
    // for the next reader of the terminal.
    tcflush(fd, TCIFLUSH);
    tcsetattr(fd, TCSANOW, &saved);
    ::close(fd);

    // A letter that never came proves nothing about the mode, so it is a failure of its own and
    // not a pass.
    if (!pasted || got.find('x') == std::string::npos) {
        return testing::AssertionFailure() << "a paste into the terminal never arrived";
    }
    // Only the bare letter passes: the marks, or any other byte around it, make the text differ.
    if (got != "x") {
        return testing::AssertionFailure()
               << "bracketed paste left on: a pasted \"x\" arrived as \"" << support::Escaped(got)
               << "\"";
    }
    return testing::AssertionSuccess();
}

}  // namespace

testing::AssertionResult EndedAndRestored(const TmuxTerminal& term, Millis timeout) {
    if (testing::AssertionResult ended = term.WaitForExit(timeout); !ended) {
        return ended;
    }
    if (testing::AssertionResult prompt = term.WaitForText(TmuxTerminal::Prompt, timeout);
        !prompt) {
        return prompt;
    }
    // Two empty readings would compare equal, so an empty one counts as a failure.
    if (term.SttyBefore().empty() || term.SttyBefore() != term.SttyAfter()) {
        return testing::AssertionFailure() << "stty modes changed:\n  before: " << term.SttyBefore()
                                           << "\n  after:  " << term.SttyAfter();
    }
    auto [width, height] = term.Size();
    if (TerminalModes modes = term.Modes(); modes != TerminalModes::Fresh(height)) {
        return testing::AssertionFailure() << "terminal modes left changed: " << modes << ", not "
                                           << TerminalModes::Fresh(height);
    }
    if (testing::AssertionResult paste = BracketedPasteOff(term, timeout); !paste) {
        return paste;
    }
    // This capture writes colours and attributes as escape sequences, so a single ESC in it means
    // that some cell still has one.
    std::string attributes = term.CaptureWithAttributes();
    if (attributes.find('\x1b') != std::string::npos) {
        return testing::AssertionFailure() << "attributes or colours left on the screen:\n"
                                           << attributes;
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult CaretAfterThePrompt(const TmuxTerminal& term) {
    const Screen screen = term.Capture();
    int promptRow = 0;
    // The search runs from the bottom up, so it stops at the last prompt; promptRow stays 0 when
    // there is none.
    for (int row = screen.Height(); row >= 1 && promptRow == 0; --row) {
        if (screen.Row(row).starts_with(TmuxTerminal::Prompt)) promptRow = row;
    }
    const Caret caret = term.GetCaret();
    // Columns count from 1 and a blank follows the prompt: a prompt of 5 characters fills columns
    // 1 to 5, its blank is column 6, and the caret belongs at 7, which is 5 + 2.
    const int col = static_cast<int>(Utf8Length(TmuxTerminal::Prompt)) + 2;
    if (promptRow == 0 || !caret.visible || caret.row != promptRow || caret.col != col) {
        return testing::AssertionFailure()
               << "the caret is " << (caret.visible ? "shown" : "hidden") << " at (" << caret.col
               << ", " << caret.row << "), not shown at (" << col << ", " << promptRow
               << ") after the prompt:" << screen;
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult KeepsAboveThePromptWithHistory(const TmuxTerminal& term,
                                                        const ScreenCheck& last) {
    Screen all = term.CaptureWithHistory();
    int height = term.Size().second;
    auto failure = [&](const std::string& why) {
        return testing::AssertionFailure()
               << why << "; after the end the screen, with the rows scrolled off it, was:" << all;
    };
    int promptRow = 0;
    for (int row = all.Height(); row >= 1 && promptRow == 0; --row) {
        // The prompt is looked for anywhere in a row, so that one printed after leftover text is
        // found and reported as not alone, not as missing.
        if (all.Row(row).find(TmuxTerminal::Prompt) != std::string::npos) {
            promptRow = row;
        }
    }
    if (promptRow == 0) {
        return failure("no prompt");
    }
    if (all.Row(promptRow) != TmuxTerminal::Prompt) {
        return failure("the prompt is not alone at the start of its row");
    }
    for (int row = promptRow + 1; row <= all.Height(); ++row) {
        if (!all.RowIsBlank(row)) {
            return failure("something below the prompt");
        }
    }
    std::vector<std::string> rows;
    // At most a window's height of rows is taken. With a height of 25 and the prompt on row 30,
    // these are rows 5 to 29; with the prompt on row 10, rows 1 to 9.
    for (int row = std::max(1, promptRow - height); row < promptRow; ++row) {
        rows.push_back(all.Row(row));
    }
    // Rows that are lacking are added as empty ones below, 16 of them in the case of the prompt on
    // row 10, so that `last` gets a screen of the full height.
    rows.resize(static_cast<std::size_t>(height));
    Screen kept(std::move(rows), all.Width());
    if (testing::AssertionResult result = last(kept); !result) {
        return failure("the last screen is not kept above the prompt: " +
                       std::string(result.message()));
    }
    return testing::AssertionSuccess();
}

namespace {

// Standard error is one line beginning "sqx: "; after a command line it did
// not understand (status 2), the usage line follows it.
testing::AssertionResult SaysWhyInOneLine(const Refusal& refusal) {
    const std::string& line = refusal.err;
    const std::size_t lines = std::count(line.begin(), line.end(), '\n');
    // The two searches agree only if the first newline is the one before "Usage: ", so the usage
    // line must be the second. Having counted two newlines rules out that both searches found
    // nothing.
    const bool usage =
        refusal.status == 2 && lines == 2 && line.find("\nUsage: ") == line.find('\n');
    // Counting newlines isn't enough: "sqx: a\nb" has one, but its last line is unfinished, so the
    // text must end with a newline as well.
    if ((lines != 1 && !usage) || !line.ends_with('\n') || !line.starts_with("sqx: ")) {
        return testing::AssertionFailure()
               << "standard error is not one line beginning \"sqx: \" (and a usage line after "
                  "status 2): \""
               << support::Escaped(line) << "\"";
    }
    return testing::AssertionSuccess();
}

}  // namespace

testing::AssertionResult RefusesAtOnce(const std::string& command, const TerminalOptions& options,
                                       Refusal& refusal) {
    // Made before the terminal, so it is destroyed after it: the folder that standard error is
    // written to outlives the program's run.
    support::TempFolder folder("sqx-e2e-refusal");
    const std::string errPath = folder.File("stderr");
    TmuxTerminal term(command + " 2>" + ShellQuote(errPath), options);
    if (testing::AssertionResult ended = term.WaitForExit(4s); !ended) {
        return ended;
    }
    if (testing::AssertionResult prompt = term.WaitForText(TmuxTerminal::Prompt, ToReact);
        !prompt) {
        return prompt;
    }
    // A missing status becomes -1, which fails below just as a status of 0 does. `refusal` is
    // filled before it is judged, so the caller has both values even when a check fails.
    refusal.status = term.ExitStatus().value_or(-1);
    refusal.err = support::ReadFile(errPath);
    if (refusal.status <= 0) {
        return testing::AssertionFailure() << "it ended with status " << refusal.status;
    }
    if (testing::AssertionResult said = SaysWhyInOneLine(refusal); !said) {
        return said;
    }
    // The size is fixed here, and the height again for the modes below, so `options` must ask for
    // a terminal of 80 by 25. The prompt on row 1 with nothing else shows that no output came
    // before it.
    const Screen untouched = ScreenLayout(80, 25).Put(1, 1, TmuxTerminal::Prompt).Build();
    if (const Screen screen = term.Capture(); screen != untouched) {
        return testing::AssertionFailure() << "something was drawn:" << screen;
    }
    if (term.SttyBefore() != term.SttyAfter()) {
        return testing::AssertionFailure() << "stty modes changed:\n  before: " << term.SttyBefore()
                                           << "\n  after:  " << term.SttyAfter();
    }
    if (TerminalModes modes = term.Modes(); modes != TerminalModes::Fresh(25)) {
        return testing::AssertionFailure() << "terminal modes changed: " << modes;
    }
    if (term.CaptureWithAttributes().find('\x1b') != std::string::npos) {
        return testing::AssertionFailure() << "attributes or colours were sent";
    }
    return testing::AssertionSuccess();
}

}  // namespace e2e
