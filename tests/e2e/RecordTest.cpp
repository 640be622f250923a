// sqx --record FILE in a real terminal: the game plays as usual and leaves an
// asciicast that asciinema reads (each line JSON, a frame an event, timed by
// the game's clock) and that ends on the game's last screen when asciinema
// cat plays it into a terminal of its own. A file that cannot be opened is
// refused before the terminal is touched (the refusals of a file kept as it
// was are here, the others in TerminalsTest.cpp); one that fails later stops
// the recording, not the game, and the reason follows the last screen.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "CastChecks.h"
#include "EndChecks.h"
#include "Files.h"
#include "GamePlay.h"
#include "GameScreens.h"
#include "PtyProgram.h"
#include "TmuxTerminal.h"

namespace e2e {
namespace {

double Number(const std::map<std::string, std::string>& facts, const std::string& name) {
    auto found = facts.find(name);
    return found == facts.end() ? -1 : std::atof(found->second.c_str());
}

// `text` with each @ replaced by `value`.
std::string AtReplaced(std::string text, const std::string& value) {
    for (std::size_t at = 0; (at = text.find('@', at)) != std::string::npos; at += value.size()) {
        text.replace(at, 1, value);
    }
    return text;
}

// ------------------------------------------------------ recorded and played

// How the game is ended: "3" at the menu, or at the instructions page
// Ctrl+C or a SIGTERM from outside.
enum class End { Quit, CtrlC, Terminate };

struct EndCase {
    const char* name;
    End end;
    int status;          // what sqx ends with
    const char* record;  // the options, @ standing for the file
    bool there;          // a file is there already
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class SqxRecord : public testing::TestWithParam<EndCase> {};

TEST_P(SqxRecord, WritesAnAsciicastThatAsciinemaCatEndsOnTheGamesLastScreen) {
    const EndCase& c = GetParam();
    support::TempFolder dir("sqx-record");
    const std::string cast = dir.File("game.cast");
    if (c.there) std::ofstream(cast) << "an older file\n";
    TmuxTerminal game(ShellQuote(SqxProgram()) + " " + AtReplaced(c.record, ShellQuote(cast)),
                      SqxTerminal());
    ASSERT_TRUE(Shows(game, "the menu", IsMenuScreen, ToMenu));
    const Screen menu = game.Capture();
    game.Type("2");
    ASSERT_TRUE(Shows(game, "the instructions page", IsInstructionsPage));
    const Screen page = game.Capture();
    if (c.end == End::Quit) {
        game.Type("x");
        ASSERT_TRUE(Shows(game, "the menu again", Exactly(menu)));
        game.Type("3");
    } else if (c.end == End::CtrlC) {
        game.Press("C-c");
    } else {
        game.Signal(SIGTERM);
    }
    // Within the bounded end: the recording finished, the terminal restored.
    EXPECT_TRUE(game.WaitForExit(3s));
    ASSERT_TRUE(EndedAndRestored(game, ToReact));
    EXPECT_EQ(game.ExitStatus(), c.status);

    const auto facts = CastFacts(cast, std::string(FirstSplashText), std::string(SecondSplashText));
    ASSERT_EQ(facts.count("error"), 0u) << facts.at("error");
    EXPECT_EQ(facts.at("version"), "2");
    EXPECT_EQ(facts.at("width"), "80");
    EXPECT_EQ(facts.at("height"), "25");
    EXPECT_EQ(facts.at("title"), "Snurfle Quandrivex");
    EXPECT_EQ(facts.at("term"), "xterm-256color");
    // Two splash screens, the menu, the page (and the menu and goodbye).
    EXPECT_GE(Number(facts, "events"), 4);
    EXPECT_EQ(facts.at("in_order"), "1");
    EXPECT_EQ(facts.at("mode_events"), "0") << "the recording holds more than the frames";
    // Timed by the game's clock: the first frame at once, the second splash
    // screen five seconds after the first.
    EXPECT_GE(Number(facts, "first_at"), 0);
    EXPECT_LT(Number(facts, "first_at"), 1);
    ASSERT_GE(Number(facts, "first_text_at"), 0);
    ASSERT_GE(Number(facts, "second_text_at"), 0);
    EXPECT_NEAR(Number(facts, "second_text_at") - Number(facts, "first_text_at"), 5.0, 0.25);

    // Played back in a window of the header's size, it ends on the screen
    // the game left in view.
    TmuxTerminal player(
        "sh -c " + ShellQuote("asciinema cat \"$1\"; exec sleep 60") + " sh " + ShellQuote(cast),
        SqxTerminal());
    const ScreenCheck played = c.end == End::Quit ? ScreenCheck(IsGoodbyeScreen) : Exactly(page);
    ASSERT_TRUE(Shows(player, "the recording's last screen", played));
    const Screen last = player.Capture();
    EXPECT_TRUE(KeepsAboveThePromptWithHistory(game, Exactly(last)));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SqxRecord,
    testing::Values(EndCase{"Quit", End::Quit, 0, "--record @", false},
                    EndCase{"CtrlC", End::CtrlC, 255, "--record=@ --overwrite", true},
                    EndCase{"Terminate", End::Terminate, 128 + SIGTERM, "--record=@", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------ a whole game's chapters

// The chapters of a whole game: a marker at each codec call and each room.
std::vector<std::string> WholeGameChapters() {
    std::vector<std::string> labels{"Codec call 1"};
    for (int room = 1; room <= 10; ++room) {
        if (room == 5) labels.emplace_back("Codec call 2");
        labels.push_back("Room " + std::to_string(room));
    }
    labels.emplace_back("Codec call 3");
    return labels;
}

// What a player that seeks to the chapter `label` of `cast` shows: the
// recording up to that marker, played by asciinema cat in a terminal of
// the header's size.
testing::AssertionResult SeeksTo(const std::string& cast, const std::string& label,
                                 const ScreenCheck& shown, const support::TempFolder& dir) {
    const std::string part = dir.File("until-" + std::to_string(std::hash<std::string>{}(label)));
    if (const std::string error = CastUntil(cast, label, part); !error.empty()) {
        return testing::AssertionFailure() << error;
    }
    TmuxTerminal player(
        "sh -c " + ShellQuote("asciinema cat \"$1\"; exec sleep 60") + " sh " + ShellQuote(part),
        SqxTerminal());
    return Shows(player, "the screen at " + label, shown);
}

// A whole game played as a player would (about two and a half minutes,
// label slow): the file marks each call and each room once, in the game's
// order and in time with the frames, each where its screen first stands
// whole, and asciinema still plays it.
TEST(SqxRecordWholeGame, MarksEachCallAndEachRoomWhereItsScreenBegins) {
    support::TempFolder dir("sqx-record-game");
    const std::string cast = dir.File("game.cast");
    TmuxTerminal term(ShellQuote(SqxProgram()) + " --record " + ShellQuote(cast), SqxTerminal());
    TmuxSurface surface(term);
    SqxPlayer player(surface);
    ASSERT_TRUE(player.ShowsMenu());
    const Screen menu = player.Capture();
    ASSERT_TRUE(player.ReachesRoomOne());
    ASSERT_TRUE(player.PlaysOnToTheMenu(menu));
    term.Type("3");
    ASSERT_TRUE(EndedAndRestored(term, ToReact));

    const auto facts = CastFacts(cast, "Current Level", "|CALL|");
    ASSERT_EQ(facts.count("error"), 0u) << facts.at("error");
    EXPECT_EQ(facts.at("markers"), MarkerList(WholeGameChapters()));
    EXPECT_EQ(facts.at("in_order"), "1");
    EXPECT_EQ(NotPlayedByAsciinema(cast), "");
    EXPECT_TRUE(SeeksTo(cast, "Codec call 1", Exactly(CallSignScreen()), dir));
    EXPECT_TRUE(SeeksTo(cast, "Room 1", Exactly(RoomScreen(1, StartCell)), dir));
    EXPECT_TRUE(SeeksTo(cast, "Room 2", Exactly(RoomScreen(2, StartCell)), dir));
    EXPECT_TRUE(SeeksTo(cast, "Codec call 2", Exactly(CallSignScreen()), dir));
    EXPECT_TRUE(SeeksTo(cast, "Room 10", Exactly(RoomScreen(10, StartCell)), dir));
}

// ----------------------------------------------------- a file refused at once

// What is in the folder sqx is to record in, before it runs.
void NoFiles(const std::string&) {}
void AFile(const std::string& folder) { std::ofstream(folder + "game.cast") << "precious\n"; }
void ASymlink(const std::string& folder) {
    std::ofstream(folder + "target") << "precious\n";
    std::filesystem::create_symlink("target", folder + "game.cast");
}
void AFifo(const std::string& folder) {
    ASSERT_EQ(mkfifo((folder + "game.cast").c_str(), 0600), 0);
}

struct RefusalCase {
    const char* name;
    void (*make)(const std::string& folder);
    const char* arguments;  // shell words; @ stands for the folder, with its /
    int status;
    const char* message;      // all of standard error; @ as above
    std::string before = "";  // shell words run first, in the same shell
};

// A limit of `descriptors` open files where the wait has a timerfd, one
// fewer where it has none (the portable wait), so that each case runs out
// at the same step of the start on both.
std::string DescriptorLimit(int descriptors) {
    return "ulimit -n " + std::to_string(descriptors - 1 + WaitDescriptors()) + "; ";
}

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class SqxRecordRefused : public testing::TestWithParam<RefusalCase> {};

TEST_P(SqxRecordRefused, WithItsMessageAndStatusAndTheFilesAndTheTerminalUntouched) {
    const RefusalCase& c = GetParam();
#ifdef SQX_SANITIZED
    // UBSan's check of a virtual call needs a free descriptor to probe memory
    // with, and reports a sound object as one with an invalid vptr when
    // there is none.
    if (!c.before.empty()) GTEST_SKIP() << "a descriptor limit under UndefinedBehaviorSanitizer";
#endif
    support::TempFolder dir("sqx-record-refused");
    const std::string folder = dir.File("files") + "/";
    std::filesystem::create_directory(folder);
    c.make(folder);
    const std::string before = support::FolderListing(folder);
    std::string command = ShellQuote(SqxProgram()) + " " + AtReplaced(c.arguments, folder);
    if (!c.before.empty()) command = "sh -c " + ShellQuote(c.before + ("exec " + command));
    Refusal refusal;
    ASSERT_TRUE(RefusesAtOnce(command, SqxTerminal(), refusal));
    EXPECT_EQ(refusal.status, c.status);
    EXPECT_EQ(refusal.err, AtReplaced(c.message, folder));
    EXPECT_EQ(support::FolderListing(folder), before);
}

#define SQX_USAGE "Usage: sqx [--reader] [--record FILE [--overwrite] | --help | --version]\n"

INSTANTIATE_TEST_SUITE_P(
    Files, SqxRecordRefused,
    testing::Values(
        RefusalCase{"MissingFolder", NoFiles, "--record /no-such-sqx-folder/game.cast", 1,
                    "sqx: cannot record to /no-such-sqx-folder/game.cast: No such "
                    "file or directory\n"},
        RefusalCase{"AFolder", NoFiles, "--record /", 1,
                    "sqx: cannot record to /: Is a directory\n"},
        RefusalCase{"AFile", AFile, "--record @game.cast", 1,
                    "sqx: cannot record to @game.cast: the file exists (--overwrite replaces "
                    "it)\n"},
        RefusalCase{"AFileAfterAnEqualsSign", AFile, "--record=@game.cast", 1,
                    "sqx: cannot record to @game.cast: the file exists (--overwrite replaces "
                    "it)\n"},
        RefusalCase{"ASymlink", ASymlink, "--record @game.cast", 1,
                    "sqx: cannot record to @game.cast: it is a symbolic link (--overwrite "
                    "follows it)\n"},
        RefusalCase{"AFifoWithNoReader", AFifo, "--record @game.cast", 1,
                    "sqx: cannot record to @game.cast: no reader has the FIFO open\n"},
        // The game's own screen, which the recording would write over.
        RefusalCase{"TheTerminal", NoFiles, "--record /dev/tty", 1,
                    "sqx: cannot record to /dev/tty: it is a device (--overwrite writes to it)\n"},
        RefusalCase{"ANameWithControls", NoFiles,
                    "--record \"$(printf '/no-such-sqx-folder/a\\nb\\033[31mred')\"", 1,
                    "sqx: cannot record to /no-such-sqx-folder/a\\nb\\x1b[31mred: No such file "
                    "or directory\n"},
        // Too few descriptors for the terminal's set-up: no file is made.
        RefusalCase{"FiveDescriptors", NoFiles, "--record @game.cast", 1,
                    "sqx: cannot set up the terminal: cannot make a pipe: Too many open files\n",
                    DescriptorLimit(5)},
        // Enough for the set-up, too few for the file, or for the writer's
        // pipe once the file is made: the terminal is put back before the
        // refusal, and the file made is removed.
        RefusalCase{"SixDescriptors", NoFiles, "--record @game.cast", 1,
                    "sqx: cannot record to @game.cast: Too many open files\n", DescriptorLimit(6)},
        RefusalCase{"SevenDescriptors", NoFiles, "--record @game.cast", 1,
                    "sqx: cannot record to @game.cast: cannot make a pipe: Too many open files\n",
                    DescriptorLimit(7)},
        RefusalCase{"NoFileName", NoFiles, "--record", 2,
                    "sqx: --record needs a file name\n" SQX_USAGE},
        RefusalCase{"AnUnknownOption", NoFiles, "--recrod @game.cast", 2,
                    "sqx: unknown option --recrod\n" SQX_USAGE},
        RefusalCase{"AStrayArgument", NoFiles, "--record @game.cast @game.cast", 2,
                    "sqx: unexpected argument @game.cast\n" SQX_USAGE}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------- a file that fails later

// How the recording's file fails once the game runs.
enum class Failure {
    FullDevice,     // /dev/full, given with --overwrite: every write fails
    NoRoom,         // ulimit -f 0: not even the header fits
    FolderDeleted,  // the file's folder removed at the menu
};

struct FailureCase {
    const char* name;
    Failure failure;
    const char* key;  // pressed at the menu
    bool lastIsMenu;  // or the goodbye screen
    int status;
    const char* reason;  // after "recording to FILE stopped: "
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class SqxRecordFails : public testing::TestWithParam<FailureCase> {};

TEST_P(SqxRecordFails, TheGameGoesOnAndTheReasonFollowsTheLastScreen) {
    const FailureCase& c = GetParam();
    support::TempFolder dir("sqx-record-fails");
    const std::string folder = dir.File("casts");
    std::filesystem::create_directory(folder);
    std::string file = folder + "/game.cast";
    std::string command = ShellQuote(SqxProgram()) + " --record ";
    if (c.failure == Failure::FullDevice) {
        file = "/dev/full";
        command += "/dev/full --overwrite";
    } else {
        command += ShellQuote(file);
    }
    // The limit only for sqx: the harness writes files of its own.
    if (c.failure == Failure::NoRoom)
        command = "sh -c " + ShellQuote("ulimit -f 0; exec " + command);
    TmuxTerminal term(command, SqxTerminal());
    ASSERT_TRUE(Shows(term, "the menu", IsMenuScreen, ToMenu));
    if (c.failure == Failure::FolderDeleted) std::filesystem::remove_all(folder);
    term.Type("2");
    ASSERT_TRUE(Shows(term, "the instructions page", IsInstructionsPage));
    term.Type("x");
    ASSERT_TRUE(Shows(term, "the menu again", IsMenuScreen));
    term.Press(c.key);
    ASSERT_TRUE(EndedAndRestored(term, ToReact));
    EXPECT_EQ(term.ExitStatus(), c.status);
    if (c.failure == Failure::NoRoom) {
        EXPECT_EQ(support::FolderListing(folder), "") << "a file that is no recording was left";
    }

    // The message once, on the rows above the prompt (a long one wraps),
    // under the last screen printed again on the normal screen.
    const std::string message = "sqx: recording to " + file + " stopped: " + c.reason;
    const Screen after = term.Capture();
    const int messageRow = after.FindRow("sqx: recording to ");
    ASSERT_GT(messageRow, 0) << "no message:" << after;
    const int messageRows = static_cast<int>(message.size() + after.Width() - 1) / after.Width();
    std::string shown;
    for (int row = messageRow; row < messageRow + messageRows; ++row) shown += after.Row(row);
    EXPECT_EQ(shown, message);
    EXPECT_EQ(after.Row(messageRow + messageRows).rfind(TmuxTerminal::Prompt, 0), 0u) << after;
    std::vector<std::string> rows = after.Rows();
    rows.erase(rows.begin() + (messageRow - 1), rows.begin() + (messageRow - 1 + messageRows));
    rows.resize(after.Rows().size());
    EXPECT_EQ(Screen(rows, after.Width()).FindRow("recording to"), 0) << after;
    EXPECT_TRUE(KeepsAboveThePrompt(
        Screen(rows, after.Width()),
        c.lastIsMenu ? ScreenCheck(IsMenuScreen) : ScreenCheck(IsGoodbyeScreen)));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SqxRecordFails,
    testing::Values(
        FailureCase{"Quit", Failure::FullDevice, "3", false, 0, "No space left on device"},
        FailureCase{"CtrlC", Failure::FullDevice, "C-c", true, 255, "No space left on device"},
        // SIGXFSZ ends neither the game nor the recording's writer.
        FailureCase{"NoRoomForTheHeader", Failure::NoRoom, "3", false, 0,
                    "File too large; nothing was recorded and the file is removed"},
        FailureCase{"FolderDeleted", Failure::FolderDeleted, "3", false, 0,
                    "the file was deleted before the end; the recording is lost"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------ a reader that stops reading

// A FIFO whose reader opens it and reads nothing, filled up beforehand: the
// game ends as ever, after the drain time, and says that the recording is
// incomplete.
TEST(SqxRecordStalled, TheGameEndsWithItsOwnStatusAndSaysTheRecordingIsIncomplete) {
    support::TempFolder dir("sqx-record-stalled");
    const std::string fifo = dir.File("game.cast");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'x');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    close(filler);
    const std::string errPath = dir.File("stderr");
    TmuxTerminal term(
        ShellQuote(SqxProgram()) + " --record " + ShellQuote(fifo) + " 2>" + ShellQuote(errPath),
        SqxTerminal());
    EXPECT_TRUE(Shows(term, "the menu", IsMenuScreen, ToMenu));
    term.Type("2");
    EXPECT_TRUE(Shows(term, "the instructions page", IsInstructionsPage));
    term.Type("x");
    EXPECT_TRUE(Shows(term, "the menu again", IsMenuScreen));
    term.Type("3");
    EXPECT_TRUE(EndedAndRestored(term, ToReact));
    close(reader);
    EXPECT_EQ(term.ExitStatus(), 0);
    EXPECT_EQ(support::ReadFile(errPath),
              "sqx: recording to " + fifo +
                  " stopped: the file took more than 2 s to take the last "
                  "frames; the recording is incomplete\n");
}

// ------------------------------------------------ a frame cut short by a signal

// The letter of the last run of two or more of one capital letter in `text`
// (a row of sqx-faults' flood), or 0.
char LastRunLetter(std::string_view text) {
    for (std::size_t at = text.size(); at > 1; --at) {
        const char letter = text[at - 1];
        if (letter >= 'A' && letter <= 'Z' && text[at - 2] == letter) return letter;
    }
    return 0;
}

// A fatal signal while the frames wait for a terminal that has stopped
// reading: the terminal has part of one frame, and the rest is dropped. The
// recording got each frame before its write began, so it is never behind
// what the terminal was shown. Each frame of the flood is rows of one
// letter, the next letter each frame.
TEST(SqxRecordCutShort, TheRecordingIsNeverBehindTheTerminal) {
    support::TempFolder dir("sqx-record-cut");
    const std::string cast = dir.File("game.cast");
    PtyProgram program({FaultsProgram(), "--record", cast, "flood"});
    ASSERT_TRUE(program.ReadUntil("AAAAAAAAAA", ToReact)) << program.Output();
    // Unread, the terminal fills up long before the last frame.
    std::this_thread::sleep_for(2s);
    kill(program.Pid(), SIGTERM);
    ASSERT_TRUE(program.WaitForExit(5s).has_value());
    // What the frames sent, up to the restore's leaving bytes, and the restore.
    const std::string& out = program.Output();
    const std::size_t flood = out.find("AAAAAAAAAA");
    const std::size_t restore = out.find("\x1b[?1049l", flood);
    ASSERT_NE(restore, std::string::npos) << "no restore after the flood";
    const std::string sent = out.substr(0, restore);
    ASSERT_EQ(sent.find("Fault case: flood", flood), std::string::npos)
        << "the flood never waited for the terminal";
    const char shown = LastRunLetter(sent);
    const std::string recording = support::ReadFile(cast);
    const char recorded = LastRunLetter(recording);
    ASSERT_NE(shown, 0);
    // Letters go round A to Z: the recording may be ahead of what the
    // terminal got before the restore, never behind it.
    const int ahead = (recorded - shown + 26) % 26;
    EXPECT_LT(ahead, 13) << "the terminal shows frames of " << shown
                         << " and the recording's last is " << (recorded == 0 ? '-' : recorded);
}

}  // namespace
}  // namespace e2e
