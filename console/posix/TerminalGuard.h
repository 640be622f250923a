// The terminal guard: the one owner of every change made to the terminal.
// It holds the terminal's modes (TerminalModes.h) and the signals
// (TerminalSignals.h), and registers the restore with the end of the program
// (ProgramEnd.h), so that every way out puts the terminal back as it was
// found and leaves the last view on the normal screen above the prompt.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "FixedText.h"
#include "FrameRenderer.h"
#include "LastScreen.h"
#include "ProgramEnd.h"
#include "ScreenModel.h"
#include "TerminalCaps.h"
#include "TerminalModes.h"
#include "TerminalSignals.h"

namespace sqx {

class TerminalGuard : private TerminalSignals::Client {
public:
    // What the console does around a stop of the process.
    using Client = TerminalSignals::Client;

    // Reads the terminal's settings on inputFd, installs the signal
    // handlers, puts the terminal in raw mode and finds out whether it
    // honours the alternate screen; the modes' bytes wait in
    // TakePendingBytes. Throws ConsoleError when a set-up call fails; what
    // was done by then is undone.
    // With `lastLines`, the last view is printed as reader mode's lines
    // (RenderLastLines), not as the screen it was.
    TerminalGuard(int inputFd, int outputFd, const TerminalCaps& caps, const GlyphTable& glyphs,
                  std::string_view programPath, bool lastLines = false);
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;
    ~TerminalGuard();

    // The screen whose view is printed again when the terminal is restored.
    void Watch(const ScreenModel& model);
    // A frame has shown the model: a fatal signal that comes halfway through
    // a change of the model prints this view instead.
    void KeepView(const ScreenModel& model);
    // The window's width, to which the view printed at the end is cut; 0
    // when it is unknown.
    void SetWidth(int columns) { width_ = columns; }
    std::string TakeTypedAhead() { return modes_.TakeTypedAhead(); }
    // An answer to the start-up questions may still come.
    bool AnswerOutstanding() const { return modes_.AnswerOutstanding(); }
    // The terminal answered the keyboard protocol's question; its flags are pushed.
    bool KeyboardProtocol() const { return modes_.KeyboardProtocol(); }
    // Readable when a signal has come in.
    int WakeFd() const { return signals_.WakeFd(); }
    // Acts on the signals that came in: a stop stops the process here until
    // it is continued. Returns whether the window was resized.
    bool HandleSignals(Client& client);
    // The bytes that set the modes and the title, sent ahead of the next
    // frame in its write; from then on the restore undoes them.
    std::string TakePendingBytes();

    // Done once: drops the output the terminal has not read, undoes the
    // modes, prints the last view, retitles the window as inactive and puts
    // the settings back, waiting for the terminal a second at most.
    // Signal-safe.
    void Restore(EndCause cause = EndCause::Exit);
    bool Restored() const { return restored_.load(); }

private:
    void Stopping() override;
    void Continued() override;

    int outputFd_;
    const GlyphTable& glyphs_;
    bool lastColumnWraps_;  // writing the last column moves the cursor on
    bool lastLines_;        // the last view as reader mode's lines
    TerminalModes modes_;
    TerminalSignals signals_;
    Client* client_ = nullptr;  // the console, while it handles signals
    const ScreenModel* model_ = nullptr;
    // Two copies of the view: the one `shownView_` names is whole, the other
    // is the one being written; and the one printed at the end.
    ViewCopy views_[2];
    ViewCopy endView_;
    std::atomic<int> shownView_{0};
    std::atomic<int> width_{0};
    std::atomic<bool> entered_{false};  // the modes' bytes reached the terminal
    std::atomic<bool> restored_{false};
    std::string pendingBytes_;
    FixedText<256 + LastScreenBytes + MaxTitlePathBytes + 32> restoreBytes_;
    EndStep restoreAtEnd_;
};

}  // namespace sqx
