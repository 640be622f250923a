// The recordings' chapters over whole games on the scripted console, read at
// every frame the terminal would present, as sqx --record does.
#include "Chapters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlayScript.h"

namespace {

using Labels = std::vector<std::string>;

class MarkingConsole : public sqx::ScriptedConsole {
public:
    const Labels& Marked() const { return marked_; }

protected:
    void Present() override {
        for (std::string& label : chapters_.Next(Screen())) marked_.push_back(std::move(label));
    }
    void OnKeyRead() override {
        ScriptedConsole::OnKeyRead();
        Present();
    }

private:
    sqx::Chapters chapters_;
    Labels marked_;
};

// The chapters of a game left by Escape on entry to room `left` (0: played
// to the end).
Labels Game(int left = 0) {
    Labels labels{"Codec call 1"};
    for (int room = 1; room <= (left == 0 ? 10 : left); ++room) {
        if (room == 5) labels.emplace_back("Codec call 2");
        labels.push_back("Room " + std::to_string(room));
    }
    if (left == 0) labels.emplace_back("Codec call 3");
    return labels;
}

// Each game counts its calls from 1 and its rooms from its first; the menu
// and the instructions between games are no chapters.
TEST(Chapters, MarkEachCallAndRoomOfEveryGameInOrderOnce) {
    struct {
        const char* name;
        sqxtest::Plan plan;
        std::vector<int> games;  // each game's room left, 0 for a whole game
    } cases[] = {
        {"a whole game", {}, {0}},
        {"left in room 3, then whole, then in room 1 after the instructions",
         {.MenuKeys = {"1", "1", "2", "1"}, .EscapeInRoom = {3, 0, 0, 1}},
         {3, 0, 1}},
        {"left in room 5, after the second call", {.EscapeInRoom = {5}}, {5}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        MarkingConsole console;
        console.OnKeyWait(sqxtest::Solver(c.plan));
        EXPECT_EQ(sqx::RunScripted(console, ProgramMain), 0);
        Labels want;
        for (int left : c.games) {
            const Labels game = Game(left);
            want.insert(want.end(), game.begin(), game.end());
        }
        EXPECT_EQ(console.Marked(), want);
    }
}

}  // namespace
