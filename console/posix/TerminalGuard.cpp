#include "TerminalGuard.h"

#include <langinfo.h>
#include <termios.h>

#include <chrono>

#include "Descriptors.h"

namespace sqx {

namespace {

// How long the restore waits in all for a terminal that does not take its
// bytes (a stalled link) before it gives up on them.
constexpr std::chrono::milliseconds RestoreWait{1000};

// CAN: ends an escape sequence that a frame cut short left the terminal in,
// so that the restore's first sequence is read as one.
constexpr std::string_view CancelSequence = "\x18";

}  // namespace

// The parts come up in order, and each is undone by its own end if a later
// one fails: the settings are read, the handlers installed, the restore
// registered, raw mode set, then the terminal asked about its screen.
TerminalGuard::TerminalGuard(int inputFd, int outputFd, const TerminalCaps& caps,
                             const GlyphTable& glyphs, std::string_view programPath, bool lastLines)
    : outputFd_(outputFd),
      glyphs_(glyphs),
      lastColumnWraps_(caps.LastCellScrolls()),
      lastLines_(lastLines),
      modes_(inputFd, outputFd),
      restoreAtEnd_(
          EndStage::RestoreTerminal, [this](EndCause cause) { Restore(cause); },
          EndStep::SignalSafety::Yes) {
    modes_.SetRaw();
    const bool utf8 = std::string_view(nl_langinfo(CODESET)) == "UTF-8";
    modes_.Prepare(caps, TitleText(programPath, utf8));
    pendingBytes_ = modes_.EnterBytes() + modes_.TitleBytes();
}

TerminalGuard::~TerminalGuard() { Restore(); }

void TerminalGuard::Watch(const ScreenModel& model) {
    model_ = &model;
    KeepView(model);
}

void TerminalGuard::KeepView(const ScreenModel& model) {
    const int next = 1 - shownView_.load();
    views_[next].Take(model);
    shownView_ = next;
}

std::string TerminalGuard::TakePendingBytes() {
    std::string bytes = std::move(pendingBytes_);
    pendingBytes_.clear();
    if (!bytes.empty()) entered_ = true;
    return bytes;
}

bool TerminalGuard::HandleSignals(Client& client) {
    client_ = &client;
    const bool resized = signals_.Handle(*this);
    client_ = nullptr;
    return resized;
}

// Stopped from outside: the terminal is handed back as it was while the game
// is stopped. Modes set again after an earlier stop but not yet sent go out
// first, so that what the terminal got always matches what is undone; modes
// never sent (no frame yet) wait for the first frame.
void TerminalGuard::Stopping() {
    client_->Stopping();
    if (entered_) {
        std::string bytes = std::move(pendingBytes_);
        pendingBytes_.clear();
        bytes += modes_.LeaveBytes();
        WriteAll(outputFd_, bytes.data(), bytes.size());
        modes_.Left();
    }
    modes_.PutBackSettingsAfterOutput();
}

// ...and taken again and redrawn whole after: the modes' bytes go out with
// the next frame, in its write. A stop the program could not catch (SIGSTOP)
// left the modes set: they are set again all the same, as the terminal may
// have been used meanwhile, but the keyboard flags are not pushed twice.
void TerminalGuard::Continued() {
    modes_.SetRawAgain();
    if (entered_ && pendingBytes_.empty()) pendingBytes_ = modes_.EnterBytes();
    client_->Continued();
}

// One write: what undoes the modes (if they ever reached the terminal), the
// last view again on the normal screen, and the inactive title. The frames
// the terminal has not read yet are dropped first: a terminal that has
// stopped reading then gets the restore when it reads again, not the rest of
// a game that has ended. Any other end waits while it runs, so none cuts it
// short.
void TerminalGuard::Restore(EndCause) {
    const TerminalSignals::Blocked blocked;
    if (restored_.exchange(true)) return;
    // The model as it is, unless the signal came halfway through a change
    // of it: then the view of the last frame.
    const ViewCopy* view = &views_[shownView_.load()];
    if (model_ != nullptr && !model_->Changing()) {
        endView_.Take(*model_);
        view = &endView_;
    }
    restoreBytes_.Clear();
    if (entered_) {
        tcflush(outputFd_, TCOFLUSH);
        restoreBytes_.Add(CancelSequence);
        restoreBytes_.Add(modes_.LeaveBytes());
    }
    char* const last = restoreBytes_.Bytes + restoreBytes_.Length;
    restoreBytes_.Length +=
        lastLines_ ? RenderLastLines(*view, last)
                   : RenderLastScreen(*view, glyphs_, width_.load(), lastColumnWraps_, last);
    // A run refused after the set-up never titled the window.
    if (entered_) restoreBytes_.Add(modes_.InactiveTitleBytes());
    WriteAllWithin(outputFd_, restoreBytes_.Bytes, restoreBytes_.Length, RestoreWait);
    modes_.PutBackSettings();
}

}  // namespace sqx
