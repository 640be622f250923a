// The recording of a game in the browser's page, made on the game's one
// thread (the page has no other): the same asciicast lines as sqx --record
// writes (CastFormat.h), with the same chapters (Chapters.h), kept in memory
// until the page saves them.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "CastFormat.h"
#include "Chapters.h"
#include "ScreenModel.h"

namespace sqx {

class PageRecording {
public:
    // The most the recording holds; what comes after is not recorded, and
    // what came before still plays.
    static constexpr std::size_t DefaultMaxBytes = std::size_t{32} << 20;

    // `ending` is what puts the player's terminal back, given at the time
    // of the last frame.
    PageRecording(const CastHeader& header, std::string ending,
                  std::size_t maxBytes = DefaultMaxBytes);

    // A frame shown `at` after the start, then the chapters that begin with
    // the screen `model` shows. An empty frame is no event.
    void Record(std::chrono::microseconds at, std::string_view frame, const ScreenModel& model);
    // The whole file so far: the header, the events, then the ending.
    std::string Text() const;
    // Whether frames were left out for want of room.
    bool Full() const { return full_; }

private:
    void Add(const std::string& line);

    std::string lines_;
    const std::string ending_;
    const std::size_t maxBytes_;
    std::chrono::microseconds lastAt_{0};
    Chapters chapters_;
    bool full_ = false;
};

}  // namespace sqx
