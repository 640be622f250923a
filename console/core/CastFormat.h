// The asciicast file format (version 2), which asciinema records and plays:
// a header line of JSON, then one line per frame, [seconds, "o", "bytes"],
// and one per marker, [seconds, "m", "label"], which a player lists as a
// chapter to seek to.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace sqx {

struct CastHeader {
    int Width = 80;
    int Height = 25;
    std::int64_t Timestamp = 0;  // when the recording began, in seconds since 1970
    std::string Title;
    std::string Term;  // the TERM the frames were made for; "" leaves it out
};

// The lines of the file, each ending in a line feed.
std::string CastHeaderLine(const CastHeader& header);
std::string CastEventLine(std::chrono::microseconds at, std::string_view bytes);
std::string CastMarkerLine(std::chrono::microseconds at, std::string_view label);

// Bytes as a JSON string, quotes included. Well-formed UTF-8 is kept as it
// is; any other byte (a frame from a locale that is not UTF-8) is read as
// ISO 8859-1, which is what the game's cells are. Controls are escaped.
std::string JsonString(std::string_view bytes);

}  // namespace sqx
