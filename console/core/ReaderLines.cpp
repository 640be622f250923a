/*
 * Gathers lines in lines_, from screen changes and from read-back keys, until Next hands them over
 * and empties it. last_ keeps the latest announcement for repeating; window notices and room rows
 * don't replace it.
 */
#include "ReaderLines.h"

#include <utility>

namespace sqx {

namespace {

constexpr int RepeatKey = '?';
constexpr int RoomKey = '\t';

}  // namespace

void ReaderLines::Line(const std::string& words) {
    lines_ += words;
    lines_ += "\r\n";
}

std::string ReaderLines::Next(const ScreenModel& model, TerminalSize size) {
    // The clock stands still meanwhile, as on the full screen's notice.
    if (size.TooSmall() != toldTooSmall_) {
        toldTooSmall_ = size.TooSmall();
        Line(toldTooSmall_ ? "The window is smaller than 80 by 25: the game waits."
                           : "The game goes on.");
    }
    // The announcer isn't asked while the window is too small, so its state stays put until the
    // window grows.
    if (!toldTooSmall_) {
        for (const std::string& words : announcer_.Next(model)) {
            Line(words);
            last_ = words;
        }
    }
    return std::exchange(lines_, {});
}

bool ReaderLines::ReadBack(int key, const ScreenModel& model) {
    if (key == RoomKey) {
        const Words rows = Announcer::RoomRows(model);
        for (const std::string& row : rows) Line(row);
        // Without room rows, Tab falls through and repeats the last words.
        if (!rows.empty()) return true;
    }
    if (key != RepeatKey && key != RoomKey) return false;
    if (!last_.empty()) Line(last_);
    return true;
}

}  // namespace sqx
