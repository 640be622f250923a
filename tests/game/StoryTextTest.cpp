// The story as the player reads it, written out here apart from the game's
// own texts: every expected screen elsewhere is built from the game's
// strings, so a slip of one letter in them would pass unseen. A whole game is
// played and each story screen, at its key prompt, held against these copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlayScript.h"

namespace {

using sqxtest::Expected;
using sqxtest::KeyPrompt;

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

const char* const TeaserCopy =
    "Dorvan, after all that Snurfle you've found, you are going to need something to\n"
    "wash it down with.  I have just the thing, but come and see me, your brother,\n"
    "Brisco Quillby!... **CUE DRAMATIC MUSIC**";
// NOLINTEND(bugprone-suspicious-missing-comma)
// clang-format on

struct StoryScreen {
    std::string Name;
    Expected Want;
};

void AddCall(std::vector<StoryScreen>& Screens, const std::string& Name,
             const std::vector<std::string>& Lines) {
    for (std::size_t Line = 0; Line < Lines.size(); ++Line) {
        Screens.push_back({Name + ", line " + std::to_string(Line + 1),
                           sqxtest::CodecScreen().Put(1, 18, Lines[Line]).Put(25, 25, KeyPrompt)});
    }
}

// The screens of one whole game that wait at the key prompt, in order.
std::vector<StoryScreen> StoryScreens() {
    std::vector<StoryScreen> Screens;
    Screens.push_back({"the briefing", Expected().Put(1, 1, BriefingCopy).Put(25, 25, KeyPrompt)});
    AddCall(Screens, "the first call", FirstCallCopy);
    AddCall(Screens, "the second call", SecondCallCopy);
    AddCall(Screens, "the closing call", ClosingCallCopy);
    Expected Teased;
    const sqx::Snapshot Title = sqxtest::TitleScreen();
    for (std::size_t Row = 0; Row < 16; ++Row) {
        Teased.Rows[Row] = Title.Rows[Row];
    }
    Screens.push_back({"the teaser", Teased.Put(1, 17, TeaserCopy).Put(25, 25, KeyPrompt)});
    return Screens;
}

TEST(StoryText, EveryTextIsTypedAsWritten) {
    sqx::ScriptedConsole Console;
    Console.OnKeyWait(sqxtest::Solver());
    ASSERT_EQ(sqx::RunScripted(Console, ProgramMain), 0);

    std::vector<sqx::Snapshot> AtPrompt;
    for (const sqx::Snapshot& Shot : Console.Reads()) {
        if (Shot.Row(25) == std::string(24, ' ') + KeyPrompt) {
            AtPrompt.push_back(Shot);
        }
    }
    const std::vector<StoryScreen> Want = StoryScreens();
    ASSERT_EQ(AtPrompt.size(), Want.size()) << "story screens waiting at the key prompt";
    for (std::size_t Screen = 0; Screen < Want.size(); ++Screen) {
        EXPECT_TRUE(sqxtest::SameScreen(AtPrompt[Screen], Want[Screen].Want)) << Want[Screen].Name;
    }
}

}  // namespace
