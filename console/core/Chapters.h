// The chapters of a recording: a marker where each room and each codec call
// begins, read off the screen as the game draws it (ScreenShapes.h), never
// from the game itself. Pure: frames in, labels out.
//
// "Room 3" when a room with Dorvan in it shows a number (its last nine
// digits) other than the last screen's; "Codec call 2" when the call sign or the codec frame shows
// after any other screen (the blanks between the call sign's flashes are none). Calls are counted
// from 1 in each game: the title screen starts the count again, so a second game's first call is
// "Codec call 1" once more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ScreenModel.h"
#include "ScreenShapes.h"

namespace sqx {

class Chapters {
public:
    // The chapters that begin with the screen `model` shows now, in order;
    // none while it shows what it showed at the last call.
    std::vector<std::string> Next(const ScreenModel& model);
    // The same for the rows of a view.
    std::vector<std::string> Next(const ViewLines& rows);

private:
    std::optional<std::uint64_t> version_;
    std::optional<ScreenKind> kind_;  // the last screen that was not blank
    int room_ = 0;                    // the room shown last, or 0
    int calls_ = 0;                   // the calls of this game so far
};

}  // namespace sqx
