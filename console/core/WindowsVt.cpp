/*
 * Runs the shared Presenter with xterm capabilities cut down for the Windows console, and
 * remembers whether any frame produced bytes, so that Leaving undoes only what was begun.
 */
#include "WindowsVt.h"

#include <utility>

namespace sqx {

TerminalCaps WindowsVtCaps() {
    TerminalCaps caps = XtermCaps();
    // With TitleStart empty, TitleSequence returns nothing, so no title bytes are made.
    caps.TitleStart.clear();
    caps.TitleEnd.clear();
    caps.PasteOn.clear();
    caps.PasteOff.clear();
    return caps;
}

WindowsVt::WindowsVt(std::string gameName)
    : presenter_(WindowsVtCaps(), GlyphTable::Utf8(), std::move(gameName)) {
    presenter_.SendFirst(presenter_.Caps().EnterAlternate + presenter_.Caps().Plain);
}

std::string WindowsVt::Next(const ScreenModel& model, TerminalSize size) {
    Presenter::Output out = presenter_.Next(model, size);
    if (!out.Bytes.empty()) entered_ = true;
    return std::move(out.Bytes);
}

std::string WindowsVt::Leaving() const {
    if (!entered_) return {};
    const TerminalCaps& caps = presenter_.Caps();
    return caps.Plain + caps.LeaveAlternate + caps.CaretOn;
}

}  // namespace sqx
