// A surface sqx is played on, as a player meets it: the screen's rows, keys
// typed and pressed, and time let pass while the screen changes. A tmux
// window, the browser's page and the bench's pseudo-terminal each adapt
// themselves to it, so that one player and one wait serve all of them.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

using Rows = std::vector<std::string>;

class Surface {
public:
    virtual ~Surface() = default;

    // The screen's rows as UTF-8 text, trailing blanks removed.
    virtual Rows Capture() = 0;
    virtual int Width() const = 0;
    // Types text as it is, each character a key.
    virtual void Type(std::string_view keys) = 0;
    // Presses a key by name: "Space", "Enter", "Escape", or a letter.
    virtual void Press(std::string_view keyName) = 0;
    // Lets `time` pass; a surface that must read what the program sends
    // reads meanwhile.
    virtual void Pause(std::chrono::milliseconds time) = 0;
};

// Looks at the screen every `every` until `ready` accepts it or `timeout`
// has passed; whether it did. `last`, if given, gets the rows last seen.
bool WaitForScreen(Surface& surface, const std::function<bool(const Rows&)>& ready,
                   std::chrono::milliseconds timeout, std::chrono::milliseconds every,
                   Rows* last = nullptr);

}  // namespace support
