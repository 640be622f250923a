/*
 * Plays a console session from a script, on a clock that is only a number: now_ jumps to the next
 * arrival or deadline instead of sleeping. Timed keys and resizes wait in timeline_, sorted by
 * time, and AwaitInput takes them off its front. When the timeline is empty, BeforeKeyWait types
 * the next queued answer or asks the responder, which is given a snapshot of the screen. When
 * neither has bytes to give, ScriptExhausted ends the run with the last screen in its message.
 */
#include "ScriptedConsole.h"

#include <algorithm>

namespace sqx {

std::string Snapshot::Row(int r) const {
    const std::string& row = Rows[static_cast<std::size_t>(r - 1)];
    // A blank row gives npos, and npos + 1 wraps to 0, so the result is empty.
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

std::string Snapshot::Text() const {
    std::string text;
    for (int r = 1; r <= ViewRows; ++r) {
        text += Row(r);
        if (r < ViewRows) text += '\n';
    }
    return text;
}

ScriptExhausted::ScriptExhausted(const Snapshot& last)
    : std::runtime_error("the key script ran out at " + std::to_string(last.TimeMs) +
                         " ms; the screen was:\n" + last.Text()),
      Last(last) {}

void ScriptedConsole::Insert(Arrival arrival) {
    // upper_bound puts an arrival after those of the same time, so two At(100, ...) calls are
    // delivered in the order they were made.
    auto later = std::upper_bound(timeline_.begin(), timeline_.end(), arrival.AtMs,
                                  [](std::int64_t t, const Arrival& a) { return t < a.AtMs; });
    timeline_.insert(later, std::move(arrival));
}

ScriptedConsole& ScriptedConsole::At(std::int64_t atMs, std::string bytes) {
    Insert({atMs, std::move(bytes), std::nullopt});
    return *this;
}

ScriptedConsole& ScriptedConsole::ResizeAt(std::int64_t atMs, TerminalSize size) {
    Insert({atMs, {}, size});
    return *this;
}

ScriptedConsole& ScriptedConsole::Named(std::string gameName) {
    presenter_ = Presenter(XtermCaps(), GlyphTable::Utf8(), std::move(gameName));
    return *this;
}

void ScriptedConsole::Present() {
    const std::optional<CellFrame> frame = presenter_.NextCells(Screen(), Window().Size());
    if (!frame) return;
    seen_.Apply(*frame);
    if (!keepFrames_) return;
    Frame kept{now_, {}};
    // A kept frame holds the whole screen, not just the cells that changed; rows count from 0
    // here, from 1 in Capture.
    for (int r = 0; r < seen_.Size().Lines; ++r) kept.Rows.push_back(seen_.Row(r));
    frames_.push_back(std::move(kept));
}

ScriptedConsole& ScriptedConsole::Answer(std::string bytes) {
    answers_.push_back(std::move(bytes));
    return *this;
}

ScriptedConsole& ScriptedConsole::Answers(std::initializer_list<std::string> answers) {
    for (const auto& answer : answers) Answer(answer);
    return *this;
}

ScriptedConsole& ScriptedConsole::OnKeyWait(Responder responder) {
    responder_ = std::move(responder);
    return *this;
}

Snapshot ScriptedConsole::Capture() const {
    Snapshot shot;
    shot.TimeMs = now_;
    for (int r = 1; r <= ViewRows; ++r) {
        shot.Rows[static_cast<std::size_t>(r - 1)] = std::string(Screen().ViewRow(r));
    }
    shot.CursorX = Screen().CursorX();
    shot.CursorY = Screen().CursorY();
    shot.ViewTop = Screen().ViewTop();
    return shot;
}

void ScriptedConsole::BeforeKeyWait() {
    if (!timeline_.empty()) return;  // the next arrival will answer
    std::string bytes;
    if (!answers_.empty()) {
        bytes = std::move(answers_.front());
        answers_.pop_front();
    } else if (responder_) {
        bytes = responder_(Capture());
    }
    // An empty answer ends the script too, even with more answers queued behind it.
    if (bytes.empty()) throw ScriptExhausted(Capture());
    Typed(bytes);
}

void ScriptedConsole::AwaitInput(std::optional<std::int64_t> deadlineMs) {
    // While the clock stands still no deadline comes: only the timeline.
    const std::optional<std::int64_t> deadline = SourceDeadline(deadlineMs);
    // On a tie the arrival wins: with both at 500 it is delivered now, and the deadline is left
    // for a later call.
    const bool arrivalFirst =
        !timeline_.empty() && (!deadline || timeline_.front().AtMs <= *deadline);
    if (arrivalFirst) {
        // The clock never runs back: an arrival set for 300 when now_ is 500 is delivered at 500.
        now_ = std::max(now_, timeline_.front().AtMs);
        Arrival arrival = std::move(timeline_.front());
        timeline_.erase(timeline_.begin());
        if (arrival.Size) {
            Resized(*arrival.Size);
            // Presenter and seen_ must both take the new size before Present applies a frame to
            // seen_.
            presenter_.Forget();
            seen_.Resize(*arrival.Size);
            Present();
        } else {
            Typed(arrival.Bytes);
        }
    } else if (deadline) {
        now_ = std::max(now_, *deadline);
    } else {
        throw ScriptExhausted(Capture());
    }
}

int RunScripted(ScriptedConsole& console, int (*body)()) {
    ConsoleSession session(console);
    try {
        // ScriptExhausted is not caught here, so it passes to the caller once the session is
        // destroyed.
        return body();
    } catch (const ProgramEnded& ended) {
        return ended.Status;
    }
}

}  // namespace sqx
