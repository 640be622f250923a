// What a recording made by sqx --record holds, as cast_facts.py reads it,
// and whether asciinema plays it to its end.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace e2e {

// The facts cast_facts.py finds in the recording at `cast`, by name (the
// header's fields, the events, when `first` and then `second` were first
// on screen, the last event); only "error" when it is not a valid asciicast.
std::map<std::string, std::string> CastFacts(const std::filesystem::path& cast,
                                             const std::string& first, const std::string& second);

// Writes to `out` the recording at `cast` up to its first marker `label`,
// where a player that seeks to that chapter stands; "" when it did, else why not.
std::string CastUntil(const std::filesystem::path& cast, const std::string& label,
                      const std::filesystem::path& out);

// The markers' labels as cast_facts.py prints them, a JSON list.
std::string MarkerList(const std::vector<std::string>& labels);

// "" when asciinema cat plays the file to its end, on a pseudo-terminal of
// its own; else what it said.
std::string NotPlayedByAsciinema(const std::filesystem::path& cast);

}  // namespace e2e
