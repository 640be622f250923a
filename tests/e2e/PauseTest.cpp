// The game out of sight and back, in a real terminal: a splash hidden behind
// the small-terminal notice, or stopped as a job, for longer than it had left
// stands its remaining time once it is seen again, as the clock stands still
// meanwhile; a program stopped by SIGSTOP, which it cannot see coming, redraws
// its screen exactly when continued; and a key typed before the game starts
// is kept for the menu.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "GamePlay.h"

namespace e2e {
namespace {

// The notice at `width` x `height`, as the player reads it.
Screen Notice(int width, int height, const std::string& larger) {
    return ScreenLayout(width, height)
        .Put(1, 1, "Snurfle Quandrivex needs a terminal of at least 80 columns by 25 rows.")
        .Put(1, 2, "This one is " + std::to_string(width) + " x " + std::to_string(height) + ".")
        .Put(1, 3, "Please make the window larger " + larger + ".")
        .Put(1, 4, "The game is paused until then. Ctrl+C quits.")
        .Build();
}

struct HidingCase {
    const char* name;
    bool asJob;  // run as a shell's foreground job, so that it can be stopped
    std::function<testing::AssertionResult(SqxPlayer&)> hide;
    std::function<void(SqxPlayer&)> show;
};

void PrintTo(const HidingCase& c, std::ostream* out) { *out << c.name; }

HidingCase Shrunk(const char* name, int width, int height, const char* larger) {
    return {name, false,
            [=](SqxPlayer& player) {
                player.Terminal().Resize(width, height);
                return player.ShowsExactly("the notice", Notice(width, height, larger));
            },
            [](SqxPlayer& player) { player.Terminal().Resize(80, 25); }};
}

const HidingCase HidingCases[] = {
    Shrunk("OneRowShort", 80, 24, "by 1 row"),
    Shrunk("OneColumnShort", 79, 25, "by 1 column"),
    {"StoppedAndContinued", true,
     [](SqxPlayer& player) {
         player.Terminal().Signal(SIGTSTP);
         return player.Terminal().WaitForProgramState('T', ToReact);
     },
     [](SqxPlayer& player) { player.Terminal().Signal(SIGCONT); }},
};

class SqxSplashHidden : public testing::TestWithParam<HidingCase> {};

// Hidden as soon as it shows, for longer than its 5 s, the first splash is
// still the one shown after, and stands for most of its time again before
// the second follows.
TEST_P(SqxSplashHidden, StandsItsRemainingTimeOnceSeenAgain) {
    const HidingCase& c = GetParam();
    TerminalOptions options = SqxTerminal();
    if (c.asJob) options.foregroundJobHelper = E2E_FOREGROUND_PATH;
    SqxPlayer player(options);
    const Screen first = FirstSplashScreen();
    ASSERT_TRUE(player.ShowsExactly("the first splash", first));
    ASSERT_TRUE(c.hide(player));
    std::this_thread::sleep_for(6s);
    c.show(player);
    ASSERT_TRUE(player.ShowsExactly("the first splash again", first));
    // About 5 s of it were left; 2 s leave room for a busy machine.
    EXPECT_TRUE(player.Keeps("the first splash", first, 2s));
    ASSERT_TRUE(player.ShowsExactly("the second splash", SecondSplashScreen()));
    player.Type("3");
    EXPECT_TRUE(player.EndsLeaving(IsGoodbyeScreen));
    EXPECT_EQ(player.Terminal().ExitStatus(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, SqxSplashHidden, testing::ValuesIn(HidingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Writes over the screen from outside, as another program on the same
// terminal would.
void Scribble(const TmuxTerminal& term) {
    const int fd = open(term.PaneTty().c_str(), O_WRONLY | O_NOCTTY);
    ASSERT_GE(fd, 0) << "cannot open " << term.PaneTty();
    const std::string scribble = "\x1b[2J\x1b[5;5Hscribbled over\x1b[12;30Hwhile stopped";
    EXPECT_EQ(write(fd, scribble.data(), scribble.size()), static_cast<ssize_t>(scribble.size()));
    close(fd);
}

// SIGSTOP cannot be caught, so the program hands nothing back: another
// program writes over its screen meanwhile, and continued it draws the
// screen again, exactly as it was.
TEST(SqxStoppedFromOutside, ContinuedRedrawsTheScreenExactly) {
    SqxPlayer player;
    ASSERT_TRUE(player.ShowsMenu());
    const Screen menu = player.Capture();
    TmuxTerminal& term = player.Terminal();
    term.Signal(SIGSTOP);
    ASSERT_TRUE(term.WaitForProgramState('T', ToReact));
    Scribble(term);
    ASSERT_TRUE(term.WaitForText("scribbled over", ToReact));
    term.Signal(SIGCONT);
    ASSERT_TRUE(player.ShowsExactly("the menu drawn again", menu));
    EXPECT_TRUE(player.CaretHidden());
    player.Type("3");
    EXPECT_TRUE(player.EndsLeaving(IsGoodbyeScreen));
    EXPECT_EQ(term.ExitStatus(), 0);
}

std::string CommandOf(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// "3", typed while a shell has yet to start sqx, is in the terminal's input
// when the start-up probe reads its answer: the probe keeps it, and it
// quits at the menu after the two splashes.
TEST(SqxTypedBeforeTheStart, KeyIsTheMenusFirstKey) {
    TmuxTerminal term("sh -c " + ShellQuote("sleep 2; exec " + ShellQuote(SqxProgram())),
                      SqxTerminal());
    const pid_t shell = term.ProgramPid();
    ASSERT_GT(shell, 0);
    term.Type("3");
    ASSERT_NE(CommandOf(shell), "sqx") << "the key came after sqx started";
    ASSERT_TRUE(Shows(term, "the first splash", [](const Screen& screen) {
        return screen == FirstSplashScreen() ? testing::AssertionSuccess()
                                             : testing::AssertionFailure() << screen;
    }));
    ASSERT_TRUE(term.WaitForExit(ToMenu));
    EXPECT_EQ(term.ExitStatus(), 0);
    EXPECT_TRUE(term.WaitForText(GoodbyeText, ToReact));
}

}  // namespace
}  // namespace e2e
