/*
 * Turns successive screens into chapter labels by comparing each with the kind, room and call
 * count kept from those before it, so screens must be given in the order shown.
 */
#include "Chapters.h"

namespace sqx {

namespace {

bool IsCall(ScreenKind kind) { return kind == ScreenKind::CallSign || kind == ScreenKind::Codec; }

}  // namespace

std::vector<std::string> Chapters::Next(const ScreenModel& model) {
    if (version_ == model.Version()) return {};
    version_ = model.Version();
    return Next(ViewLinesOf(model));
}

std::vector<std::string> Chapters::Next(const ViewLines& rows) {
    const ScreenKind kind = KindOf(rows);
    // Returns before kind_ is set, so a call sign, a blank and the call sign again make one call.
    if (kind == ScreenKind::Blank) return {};
    std::vector<std::string> begun;
    if (kind == ScreenKind::Title) calls_ = 0;
    if (IsCall(kind) && !(kind_ && IsCall(*kind_))) {
        begun.push_back("Codec call " + std::to_string(++calls_));
    }
    // A room is whole once Dorvan stands in it; one with no number is none.
    if (const int room = kind == ScreenKind::Room ? RoomNumber(rows) : 0; room == 0) {
        // Forgetting the number lets the same room begin a chapter again after another screen.
        room_ = 0;
    } else if (FindInRoom(rows, '!') && room != room_) {
        begun.push_back("Room " + std::to_string(room));
        room_ = room;
    }
    kind_ = kind;
    return begun;
}

}  // namespace sqx
