/*
 * Holds the story's wording and the codec picture as constants, with no logic of their own. Single
 * texts are plain character pointers, and calls are vectors with one entry per speech, in speaking
 * order. Line breaks and double blanks belong to the text: typing costs 50 ms per character, "\n"
 * included, so the 472 characters of the briefing take 23600 ms. No row is longer than 79
 * characters. In the frame, raw strings keep the backslashes readable, and the "\xAF" bytes stand
 * in ordinary literals between them because raw strings don't process escapes.
 */
#include "StoryCopy.h"

namespace sqxtest {

// clang-format off
// A line of two rows is two literals joined, not a missing comma.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
const char* const BriefingCopy =
    "Dorvan, can you hear me?  This is Hollis Vantree, commander of the operation.\n"
    "\n"
    "We have dropped you into Snurfle Country because we believe the SNURF-HOUND has\n"
    "been hoarding the world's Snurfle supply and is set to taint the artificial\n"
    "butter flavouring with Snurfdie and unleash it upon the planet.  We need you to\n"
    "go in there and destroy the Snurfle supply before a drop of poison is added.\n"
    "\n"
    "To do that, you must pass through many rooms until you reach the Snurfle Horde.";

const std::vector<std::string> FirstCallCopy = {
    "This is Dorvan.",
    "Colonel, can you hear me?",
    "Loud and clear.",
    "Dorvan, report the situation.",
    "The '$' in every room seems to be the only way through.",
    "Just as I expected.",
    "You'll need to get to that '$' to go on.",
    "Whatever you do, do not get lost in these maze-like areas.",
    "I'll reach you by Codec when we need you.",
    "The frequency is 140.85.",
    "When we want to talk to you, the Codec will flash.",
    "The Codec's receiver acts directly upon the small bones of your ears.",
    "Nobody but you will be able to hear it.",
    "Got it.\n"
    "I'm ready to move out.",
};

// The third entry breaks before "dinner." because its first row already holds 78 characters. The
// closing "..." is an entry like the others.
const std::vector<std::string> SecondCallCopy = {
    "Hiya, Dorvan!",
    "Mirabex!",
    "Mirabex?!  I'm your mother!  I called to ask what you want on your Snurfle for\n"
    "dinner.",
    "Mother, I'm in the middle of a mission!",
    "Don't you talk back, mister!",
    "I'm very sorry, Mother.",
    "You'd better be, young man.  Now I'm off to watch my soap operas.",
    "...",
};

// Three speeches here take two rows each. Their breaks fall between words, with "\n" in place of
// the blank, so no row begins or ends with a stray blank.
const std::vector<std::string> ClosingCallCopy = {
    "Hollis Vantree, I've made it!",
    "There is Snurfle as far as the eye can see.",
    "Dorvan!  Burn it!  Burn it down!",
    "...",
    "Burn it!",
    "Never!  I'm Dorvan Quillby!  I have a fan club and a lunchbox!  I'm going to\n"
    "eat it.",
    "It hasn't been poisoned with Snurfdie yet, but that much Snurfle would still do\n"
    "you grave harm, Dorvan.",
    "That's a chance I'm willing to take.",
    "You mustn't eat it, Dorvan!  You were cloned from Snurfle as part of the secret\n"
    "Snurfle Soldier Project.",
    "WHAT?!",
    "Ha!  I made that up.  But seriously, that stuff goes straight to your hips.",
    "Sorry, Colonel, but this is something I must do...",
    "...Fine.  Do what you have to do.",
};

// One text of three rows rather than a list of speeches. The last row has no "\n", so the text
// ends on the row of its final word.
const char* const TeaserCopy =
    "Dorvan, after all that Snurfle you've found, you are going to need something to\n"
    "wash it down with.  I have just the thing, but come and see me, your brother,\n"
    "Brisco Quillby!... **CUE DRAMATIC MUSIC**";
// NOLINTEND(bugprone-suspicious-missing-comma)
// clang-format on

// The codec set, rows 2-16, as the player sees it.
// clang-format off
const char* const CodecFrame[CodecFrameRows] = {
    R"(+------------+----------------+---+-----------------+------------+)",
    R"(|            |                |PTT|                 |            |)",
    R"(|    /////   |----------------+---+-----------------|    /--\    |)",
    R"(|  ////////  |        +--------------------+        |   -\-\\-\  |)",
    R"(| ////////// |        |              ------|        | //::::\\\\ |)",
    R"(| ///      \ |        |          ---/      |        | \::::::XX| |)",
    R"(| |||  * * | |        |********-/          |        | |**-**/:|/ |)",
    R"(| ||    -| | | +----+ |******//            | +----+ | |:|-::::// |)",
    R"(| |\       / | | <= | |****//     _   _  _ | | => | | \:::::::/  |)",
    R"(|   \  )" "\xAF\xAF" R"( /  | +----+ |***//||_|_/ \ (_)|_ | +----+ |  \:)" "\xAF\xAF" R"(::/   |)",
    R"(|   /\\-//\  |        |***| |  | \_/o(_) _)|        |  /\---/\   |)",
    R"(|  /;;;;;;;\ |        +--------------------+        | /       \\ |)",
    R"(| /;;;/;;;;\ |---------------+------+---------------| /     \   \|)",
    R"(|/;;;/;;;;;;\|               |MEMORY|               |/       \   |)",
    R"(+------------+---------------+------+---------------+------------+)",
};
// clang-format on

}  // namespace sqxtest
