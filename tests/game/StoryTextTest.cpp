// The story as the player reads it, held against the tests' own copy of it
// (StoryCopy.h): the scripted console's other tests build their expected
// screens from the game's strings, so a slip of one letter in them would
// pass unseen there. A whole game is played and each story screen, at its
// key prompt, held against the copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlayScript.h"
#include "StoryCopy.h"

namespace {

using sqxtest::Expected;
using sqxtest::KeyPrompt;

using sqxtest::BriefingCopy;
using sqxtest::ClosingCallCopy;
using sqxtest::FirstCallCopy;
using sqxtest::SecondCallCopy;
using sqxtest::TeaserCopy;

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
