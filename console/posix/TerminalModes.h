// The terminal's modes: its settings (termios) as found and the program's raw
// ones, the bytes that set and undo the screen modes (alternate screen,
// bracketed paste, the kitty keyboard protocol, caret, window title), and the
// probe that asks the terminal whether it has the keyboard protocol and
// whether it honours the alternate screen.
#pragma once

#include <termios.h>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "FixedText.h"
#include "TerminalCaps.h"
#include "TerminalReplies.h"

namespace sqx {

class TerminalModes {
public:
    // Reads the settings on inputFd; throws ConsoleError when it cannot.
    // Nothing is changed yet.
    TerminalModes(int inputFd, int outputFd);
    TerminalModes(const TerminalModes&) = delete;
    TerminalModes& operator=(const TerminalModes&) = delete;
    // Puts the settings back if they are still the program's.
    ~TerminalModes() { PutBackSettings(); }

    // Raw mode: no echo, no line editing, no signals from keys. Throws
    // ConsoleError when the terminal refuses.
    void SetRaw();
    // Asks the terminal whether it has the keyboard protocol and honours the
    // alternate screen, then makes the bytes that set the modes and title
    // the window `title`, and those that undo them. Needs raw mode, to read
    // the answers.
    void Prepare(const TerminalCaps& caps, std::string_view title);

    // The terminal answered the keyboard protocol's question: its flags are
    // pushed with the modes and popped with them.
    bool KeyboardProtocol() const { return keyboardProtocol_; }
    // A question went unanswered in its time: its answer may still come.
    bool AnswerOutstanding() const { return answerOutstanding_; }
    // Bytes the player typed while the terminal was being asked, for the
    // key decoder.
    std::string TakeTypedAhead() { return std::move(typedAhead_); }
    // What sets the modes (not the title), at the start and after a stop.
    // The keyboard flags are pushed when ours are not on the terminal's
    // stack, and set again in place when they still are (after a stop the
    // program could not catch): however often it is stopped, one push. From
    // then on the flags count as pushed, so the bytes are to be sent.
    std::string EnterBytes();
    // What titles the window at the start.
    const std::string& TitleBytes() const { return titleBytes_; }
    // What undoes the modes, in order, popping the keyboard flags only while
    // ours are on the stack; and the title once the program has ended.
    std::string_view LeaveBytes() const;
    // The leave bytes have reached the terminal: our flags are off its stack.
    void Left() { keyboardPushed_ = false; }
    std::string_view InactiveTitleBytes() const { return inactiveTitle_.View(); }

    // Raw mode again after a stop, once the output so far has gone out.
    void SetRawAgain();
    // The settings as found, at once (TCSANOW: a terminal that never takes
    // the output cannot hold it up). Signal-safe; done while raw mode is set.
    void PutBackSettings();
    // The settings as found, once the output so far has gone out: before a stop.
    void PutBackSettingsAfterOutput();

private:
    struct Answers {
        std::optional<CursorPosition> Cursor;
        std::optional<int> KeyboardFlags;
    };
    Answers Ask(const std::string& before, bool askKeyboardProtocol);
    bool AlternateScreenHonoured(const TerminalCaps& caps, std::optional<CursorPosition> start);

    int inputFd_;
    int outputFd_;
    termios saved_{};
    termios program_{};
    volatile bool raw_ = false;
    bool alternate_ = false;
    bool keyboardProtocol_ = false;
    // Our push is on the terminal's stack of keyboard flags. Read by the
    // restore, which may run in a signal handler.
    std::atomic<bool> keyboardPushed_{false};
    bool answerOutstanding_ = false;
    std::string typedAhead_;
    std::string enterBytes_;
    std::string titleBytes_;
    FixedText<256> leaveBytes_;
    FixedText<MaxTitlePathBytes + 32> inactiveTitle_;
};

}  // namespace sqx
