// The story and the codec frame as the player reads them, written out here
// apart from the game's own texts: the one copy of the fixed texts that the
// tests hold the game's screens against, in the scripted console and in real
// terminals and the browser alike. It has caught a slip of one letter that
// screens built from the game's own strings could not.
#pragma once

#include <string>
#include <vector>

namespace sqxtest {

extern const char* const BriefingCopy;
extern const std::vector<std::string> FirstCallCopy;
extern const std::vector<std::string> SecondCallCopy;
extern const std::vector<std::string> ClosingCallCopy;
extern const char* const TeaserCopy;

// The codec frame as the game writes it, rows 2-16 from column 6; each
// "\xAF" is a macron.
inline constexpr int CodecFrameRows = 15;
extern const char* const CodecFrame[CodecFrameRows];

}  // namespace sqxtest
