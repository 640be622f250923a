// sqx --reader on a pseudo-terminal, played by the player by ear (ByEar.h),
// who only reads its lines, never a screen: the menu, the briefing, every
// call, all ten rooms steered by the room read row by row and the ways each
// move tells, the teaser and the end. No line places the cursor or uses the
// alternate screen.
#include <regex>
#include <string>

#include "ByEar.h"
#include "GameScreens.h"
#include "PtyProgram.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

TEST(Reader, APlayerWhoOnlyListensFinishesAWholeGame) {
    PtyProgram program({SqxProgram(), "--reader"});
    BytesEar ear(program);
    GameHeard game;
    PlayAWholeGameByEar(ear, game);
    if (HasFatalFailure()) return;
    ExpectTheWholeGameHeard(ear, game);
    const std::optional<int> status = program.WaitForExit(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    const std::string& out = program.Output();
    EXPECT_EQ(out.find("\x1b[?1049h"), std::string::npos) << "the alternate screen";
    EXPECT_FALSE(std::regex_search(out, std::regex("\x1b\\[[0-9]*;[0-9]*H"))) << "a cursor move";
    // sqx itself says no blank line, which the ear would pass over.
    EXPECT_FALSE(std::regex_search(out, std::regex("\n\r*\n"))) << "a blank line";
}

// A bump, the read-back keys, and Escape back to the menu.
TEST(Reader, TellsABumpRepeatsAndGoesBackToTheMenu) {
    PtyProgram program({SqxProgram(), "--reader"});
    BytesEar ear(program);
    ASSERT_NO_FATAL_FAILURE(ListenToRoomOne(ear));
    program.Type("j");
    EXPECT_EQ(ear.Next(), "wall; open: down; exit: 9 down, 17 right");
    program.Type("?");
    EXPECT_EQ(ear.Next(), "wall; open: down; exit: 9 down, 17 right");
    program.Type("k");
    EXPECT_EQ(ear.Next(), "open: up, down; exit: 8 down, 17 right");
    program.Type("\x1b");
    EXPECT_EQ(ear.Next(), "Snurfle Quandrivex. Menu: 1. New Game. 2. Instructions. 3. Quit.");
    program.Type("3");
    const std::optional<int> status = program.WaitForExit(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace e2e
