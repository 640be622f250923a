#include "WindowState.h"

namespace sqx {

void WindowState::Resize(TerminalSize size) {
    size_ = size;
    // A sequence cut short by the notice's end is no key of the game's.
    if (!TooSmall()) noticeDecoder_.reset();
}

WindowState::Typed WindowState::Type(std::string_view bytes, std::int64_t nowMs, bool utf8) {
    if (!TooSmall()) return Typed::ForTheGame;
    if (!noticeDecoder_) noticeDecoder_.emplace(utf8);
    return noticeDecoder_->Feed(bytes, nowMs).Break ? Typed::Break : Typed::Dropped;
}

}  // namespace sqx
