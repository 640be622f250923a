// Fuzzes the frame renderer against libvterm, a terminal emulator nobody here
// wrote. Arbitrary writes, cursor moves, clears and view follows go into a
// screen model, each followed by one frame fed to the emulator; the window
// sometimes changes size (too small, 80 x 25, larger) and the terminal its
// capabilities (with or without xenl, a hidden caret, an alternate screen,
// automatic margins). After every frame:
//   - the emulator's screen is the model's view cell for cell (a byte that is
//     no character as a blank, the rest as ISO 8859-1), blank beyond it, the
//     last cell aside where writing it would scroll;
//   - the caret is where the model's cursor is when that is in view, hidden
//     otherwise, or in the bottom-right corner if it cannot be hidden;
//   - nothing scrolled, the bell rang once if beeps came since the last frame
//     of the view, and the alternate screen is on where there is one;
//   - while the window is too small the screen holds the notice instead.
// The number of frames compared is printed when the program ends.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FrameChecker.h"
#include "FuzzInput.h"
#include "Text.h"

namespace {

using sqx::FrameChecker;
using sqx::GridColumns;
using sqx::GridRows;
using sqx::TerminalCaps;
using sqx::TerminalSize;
using sqx::ViewRows;
using sqxfuzz::FuzzInput;

constexpr TerminalSize Full{ViewRows, GridColumns};

struct FrameTotal {
    long long Frames = 0;
    long long WithBytes = 0;
    ~FrameTotal() {
        std::fprintf(stderr, "renderer: %lld frames compared with libvterm, %lld with bytes\n",
                     Frames, WithBytes);
    }
};
FrameTotal total;

// An xterm, less what the low four bits of `flags` take away.
TerminalCaps Caps(std::uint8_t flags) {
    TerminalCaps caps = sqx::XtermCaps();
    if (flags & 1) caps.EatNewlineGlitch = false;
    if (flags & 2) caps.CaretOff = caps.CaretOn = "";
    if (flags & 4) caps.EnterAlternate = caps.LeaveAlternate = "";
    if (flags & 8) caps.AutoMargins = false;
    return caps;
}

TerminalSize Size(FuzzInput& in) {
    switch (in.Byte() % 4) {
    case 0:
        return Full;
    case 1: {
        TerminalSize size{1 + in.Byte() % 40, 1 + in.Byte() % 120};
        if (!size.TooSmall()) size.Lines = ViewRows - 1;
        return size;
    }
    case 2:
        return {ViewRows + in.Byte() % 16, GridColumns + in.Byte() % 48};
    default:
        return {ViewRows, GridColumns - 1};
    }
}

// Mostly near the view, where the renderer has something to show.
void Goto(FuzzInput& in, sqx::ScreenModel& model) {
    const std::uint8_t how = in.Byte();
    if (how < 32) {
        model.GotoXY(in.Int(), in.Int());
    } else if (how < 64) {
        model.GotoXY(GridColumns - 2 + in.Byte() % 4,
                     model.ViewTop() + ViewRows - 2 + in.Byte() % 3);
    } else if (how < 96) {
        model.GotoXY(in.Byte() % (GridColumns + 2), in.Word() % (GridRows + 2));
    } else {
        model.GotoXY(in.Byte() % (GridColumns + 2),
                     model.ViewTop() - 2 + in.Byte() % (ViewRows + 4));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    FrameChecker checker(Caps(in.Byte()), Full);
    sqx::ScreenModel& model = checker.Model();
    while (!in.Empty()) {
        const std::uint8_t op = in.Byte();
        if (op < 8) {
            model.Clear();
        } else if (op < 56) {
            Goto(in, model);
        } else if (op < 120) {
            model.Write(in.Bytes(160));
        } else if (op < 144) {
            model.Write(std::string(in.Word() % 512, static_cast<char>(in.Byte())));
        } else if (op < 200) {
            static constexpr unsigned char Special[] = {'\n', '\r', '\b', '\t', '\a', ' ',
                                                        0xaf, 0x1b, 0x85, 'x',  0xff, 0x7f};
            model.Put(Special[op % sizeof Special]);
        } else if (op < 212) {
            model.FollowCursor();
        } else if (op < 232) {
            checker.Resize(Size(in));
        } else if (op < 240) {
            checker.SwitchCaps(Caps(in.Byte()));
        }
        // else a frame with nothing new
        const std::string difference = checker.Render();
        SQX_FUZZ_CHECK(difference.empty(), difference + "\n  after frame " +
                                               std::to_string(checker.FramesCompared()) + ": \"" +
                                               support::Escaped(checker.LastBytes()) + "\"");
    }
    total.Frames += checker.FramesCompared();
    total.WithBytes += checker.FramesWithBytes();
    return 0;
}
