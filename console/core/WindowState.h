// The window the game is shown in, as every back end has it: its size, and
// whether it is too small for the view, when the small-window notice shows in
// place of the game. Keys typed while the notice shows act on nothing, apart
// from Ctrl+C, which still quits; they go to a decoder of their own, so that
// the keys queued before the window shrank wait for the game untouched.
// Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "FrameRenderer.h"
#include "KeyDecoder.h"

namespace sqx {

class WindowState {
public:
    // A window of the view's size until a size is reported.
    WindowState() = default;

    TerminalSize Size() const { return size_; }
    bool TooSmall() const { return size_.TooSmall(); }
    // The window now has `size`.
    void Resize(TerminalSize size);

    // What typed bytes are for: the game, or the notice, which drops them.
    enum class Typed { ForTheGame, Dropped, Break };
    // Takes the bytes typed at `nowMs` while the notice shows; `utf8` is how
    // the input is decoded.
    Typed Type(std::string_view bytes, std::int64_t nowMs, bool utf8);

private:
    TerminalSize size_{ViewRows, GridColumns};
    std::optional<KeyDecoder> noticeDecoder_;
};

}  // namespace sqx
