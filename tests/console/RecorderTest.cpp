/*
 * Checks a terminal recording from its single lines up to whole files. The JSON text, the header
 * line and the event lines are tested by themselves first, and later tests build the file they
 * expect out of those same line functions. The file tests open a recorder on a path, hand it
 * frames that a writer thread puts into the file, call Finish, and compare the bytes on disk and
 * the reason Finish gives. Failures are provoked with real means: a file size limit, a full
 * device, deleted folders, and FIFOs whose reader is slow or gone. The last part draws screens by
 * hand to check where chapters begin and what a recording held in memory returns.
 */
#include "Recorder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "Chapters.h"
#include "ConsoleError.h"
#include "Files.h"
#include "PageRecording.h"
#include "ScreenModel.h"

namespace sqx {
namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

// What `run` failed with, or "" when it did not.
template <typename Run>
std::string ErrorOf(Run run) {
    // Only a ConsoleError is turned into text. Any other exception passes through to the test, so
    // comparing the result with "" does not hide an unexpected kind of failure.
    try {
        run();
    } catch (const ConsoleError& error) {
        return error.what();
    }
    return "";
}

// ------------------------------------------------------------- the lines

struct EscapeCase {
    const char* name;
    std::string bytes;
    // The expected text without its surrounding quotes, which the test adds. A case whose input is
    // empty therefore expects a bare pair of quotes.
    std::string json;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// message; without it the struct would be shown as raw bytes.
void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.name; }

class JsonStringOf : public testing::TestWithParam<EscapeCase> {};

TEST_P(JsonStringOf, IsValidJsonForTheBytes) {
    EXPECT_EQ(JsonString(GetParam().bytes), "\"" + GetParam().json + "\"");
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, JsonStringOf,
    testing::Values(
        EscapeCase{"Empty", "", ""}, EscapeCase{"Plain", "Press any key", "Press any key"},
        EscapeCase{"QuoteAndBackslash", "\"entirely new\" \\", "\\\"entirely new\\\" \\\\"},
        EscapeCase{"CursorMove", "\x1b[12;19H", "\\u001b[12;19H"},
        EscapeCase{"ShortEscapes", "\n\r\t\b\f", "\\n\\r\\t\\b\\f"},
        EscapeCase{"OtherControls", std::string("\a\x00\x1f\x7f", 4),
                   "\\u0007\\u0000\\u001f\\u007f"},
        // UTF-8, as in a UTF-8 locale: kept as it is.
        EscapeCase{"Macron", "\xc2\xaf\xc2\xaf", "\xc2\xaf\xc2\xaf"},
        EscapeCase{"FourBytes", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        EscapeCase{"Utf8C1Control", "\xc2\x9b", "\\u009b"},
        // Anything else is ISO 8859-1, as the game's cells are: the macron
        // of a Latin-1 locale stays a macron.
        EscapeCase{"Latin1Macron", "-\xaf-", "-\xc2\xaf-"},
        EscapeCase{"Latin1C1Control", "\x9b", "\\u009b"},
        EscapeCase{"CutShort", "\xc2", "\xc3\x82"},
        EscapeCase{"CutShortThreeBytes", "\xe2\x82", "\xc3\xa2\\u0082"},
        EscapeCase{"Overlong", "\xc0\xaf", "\xc3\x80\xc2\xaf"},
        EscapeCase{"Surrogate", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\\u0080"},
        EscapeCase{"BeyondUnicode", "\xf4\x90\x80\x80", "\xc3\xb4\\u0090\\u0080\\u0080"},
        EscapeCase{"NotALead", "\xff\xfe", "\xc3\xbf\xc3\xbe"}),
    [](const auto& info) { return std::string(info.param.name); });

// The fraction is padded to six digits: 5'000'122 microseconds are 5 seconds and 122 millionths,
// so 5.000122 and not 5.122. A time before the start is written as zero, as the case of -5 shows.
TEST(CastEventLine, GivesTheTimeInSecondsWithSixDecimalsWhateverTheLocale) {
    struct {
        long long us;
        const char* time;
    } cases[] = {{0, "0.000000"},
                 {83, "0.000083"},
                 {5'000'122, "5.000122"},
                 {3'600'000'000LL, "3600.000000"},
                 {-5, "0.000000"}};
    for (const auto& c : cases) {
        EXPECT_EQ(CastEventLine(microseconds(c.us), "x"),
                  std::string("[") + c.time + ", \"o\", \"x\"]\n")
            << c.us;
    }
}

// A marker differs from an output event by its "m" in place of "o". The label goes through the
// same escaping, so quotes and a newline in it cannot break the line.
TEST(CastMarkerLine, IsAMarkerEventWithItsLabelAsJson) {
    EXPECT_EQ(CastMarkerLine(microseconds(12'500'000), "Room 2"),
              "[12.500000, \"m\", \"Room 2\"]\n");
    EXPECT_EQ(CastMarkerLine(microseconds(1), "\"Codec\"\n"),
              "[0.000001, \"m\", \"\\\"Codec\\\"\\n\"]\n");
}

TEST(CastHeaderLine, HoldsTheSizeTimeTitleAndTerminalType) {
    CastHeader header;
    header.Timestamp = 1798088326;
    header.Title = "Snurfle \"Q\"";
    header.Term = "xterm-256color";
    EXPECT_EQ(CastHeaderLine(header),
              "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": 1798088326, "
              "\"title\": \"Snurfle \\\"Q\\\"\", \"env\": {\"TERM\": \"xterm-256color\"}}\n");
    // With no terminal type the whole env object is left out, rather than written with an empty
    // TERM.
    header.Term.clear();
    EXPECT_EQ(CastHeaderLine(header),
              "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": 1798088326, "
              "\"title\": \"Snurfle \\\"Q\\\"\"}\n");
}

// ---------------------------------------------------------- the recorder

// Output of a shell command and its exit status.
std::pair<int, std::string> Run(const std::string& command) {
    std::string out;
    // The redirection is added at the end of the command, so what it says on stderr comes back in
    // the same text and can be shown when a check fails.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {-1, "cannot run " + command};
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = pclose(pipe);
    // A shell that did not exit by itself, for example one ended by a signal, gives -1, the same
    // value as a pipe that could not be opened. Callers compare with 0, so both count as failures.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// "" when every line of the file is JSON (an object, then arrays) and the
// file ends with a whole line; otherwise what is wrong.
std::string NotWholeJsonLines(const std::string& path) {
    // A JSON parser from outside the program judges the file, so an error shared by the line
    // functions and the expected strings built from them would still show. A failed assert makes
    // python3 exit with a nonzero status, and its message becomes the result.
    const auto [status, out] =
        Run("python3 -c 'import json, sys\n"
            "text = open(sys.argv[1], encoding=\"utf-8\").read()\n"
            "assert text.endswith(\"\\n\"), \"a torn last line\"\n"
            "lines = [json.loads(line) for line in text.splitlines()]\n"
            "assert isinstance(lines[0], dict), \"no header\"\n"
            "assert all(isinstance(e, list) and len(e) == 3 for e in lines[1:])' " +
            path);
    return status == 0 ? "" : out;
}

// "" when asciinema plays the file to its end (or is not installed). It
// plays to a terminal of its own, a pseudo-terminal python3 makes.
std::string NotPlayedByAsciinema(const std::string& path) {
    if (Run("command -v asciinema").first != 0) return "";
    // pty.spawn returns a wait status and not an exit code, so it is converted before sys.exit
    // passes it on; the number in the message is then asciinema's own.
    const auto [status, out] = Run(
        "python3 -c 'import os, pty, sys\n"
        "sys.exit(os.waitstatus_to_exitcode(pty.spawn([\"asciinema\", \"cat\", sys.argv[1]])))' " +
        path + " </dev/null >/dev/null");
    return status == 0 ? "" : "asciinema cat exited " + std::to_string(status) + ": " + out;
}

class RecorderFile : public testing::Test {
public:
    // Public and static because the PageRecording tests use it without this fixture. The fixed
    // timestamp makes the header line the same on each run, and the terminal type is left unset,
    // so no env object is expected.
    static CastHeader Header() {
        CastHeader header;
        header.Timestamp = 1000;
        header.Title = "t";
        return header;
    }

protected:
    std::string Contents() const { return support::ReadFile(path_); }

    // Declared before dir_ and path_, which are initialised from it: members are built in the
    // order of their declaration, and dir_ is only a reference to the folder's path.
    support::TempFolder folder_{"sqx-recorder"};
    const std::filesystem::path& dir_ = folder_.Path();
    std::string path_ = folder_.File("game.cast");
};

TEST_F(RecorderFile, WritesTheHeaderEachFrameInOrderAndTheEndingAtTheLastFramesTime) {
    std::ofstream(path_) << "an older file, longer than the recording will be\n";
    auto recorder = Recorder::Open(path_, Header(), "\x1b[?25h", ExistingFile::Replace);
    // Times are cut to whole microseconds, not rounded: 83'999 ns is written as 0.000083, although
    // 0.000084 would be nearer.
    recorder->Record(nanoseconds(83'999), "\x1b[Hone");
    recorder->Record(nanoseconds(5'000'122'000), "");  // an empty frame is no event
    recorder->Record(nanoseconds(5'000'122'000), "two\n");
    EXPECT_EQ(ErrorOf([&] { recorder->Finish(); }), "");
    // After Finish a frame is dropped without an error, and a second Finish succeeds without
    // writing the ending again. The comparison below would show either one as an extra line.
    recorder->Record(nanoseconds(6'000'000'000), "after the end");
    EXPECT_EQ(ErrorOf([&] { recorder->Finish(); }), "");
    EXPECT_EQ(Contents(), CastHeaderLine(Header()) +
                              "[0.000083, \"o\", \"\\u001b[Hone\"]\n"
                              "[5.000122, \"o\", \"two\\n\"]\n"
                              "[5.000122, \"o\", \"\\u001b[?25h\"]\n");
}

TEST_F(RecorderFile, WritesMarkersAmongTheFramesInTheOrderGiven) {
    auto recorder = Recorder::Open(path_, Header(), "end");
    recorder->Record(microseconds(1), "one");
    recorder->Mark(microseconds(1), "Room 1");
    recorder->Mark(microseconds(2), "");  // no label, no marker
    recorder->Record(microseconds(2), "two");
    // A marker moves the ending's time on as a frame does: the last frame is at 2 microseconds,
    // but the ending is expected at 3, the time of this marker.
    recorder->Mark(microseconds(3), "Codec call 1");
    EXPECT_EQ(ErrorOf([&] { recorder->Finish(); }), "");
    EXPECT_EQ(Contents(), CastHeaderLine(Header()) + CastEventLine(microseconds(1), "one") +
                              CastMarkerLine(microseconds(1), "Room 1") +
                              CastEventLine(microseconds(2), "two") +
                              CastMarkerLine(microseconds(3), "Codec call 1") +
                              CastEventLine(microseconds(3), "end"));
    EXPECT_EQ(NotWholeJsonLines(path_), "");
    EXPECT_EQ(NotPlayedByAsciinema(path_), "");
}

// The end on a fatal signal, here called outside a handler: the frames
// still being gathered and the ending are written, and the file closed,
// before it returns.
TEST_F(RecorderFile, FinishOnSignalWritesWhatIsQueuedAndTheEndingBeforeItReturns) {
    auto recorder = Recorder::Open(path_, Header(), "end");
    recorder->Record(microseconds(1), "one");
    recorder->Record(microseconds(2), "two");
    // True means that everything was written in time. The file is read while the recorder still
    // exists, so nothing its destructor might write can make this pass.
    EXPECT_TRUE(recorder->FinishOnSignal());
    EXPECT_EQ(Contents(), CastHeaderLine(Header()) + CastEventLine(microseconds(1), "one") +
                              CastEventLine(microseconds(2), "two") +
                              CastEventLine(microseconds(2), "end"));
}

TEST_F(RecorderFile, DestroyedUnfinishedStillWritesEverything) {
    {
        auto recorder = Recorder::Open(path_, Header(), "");
        for (int i = 0; i < 100; ++i) recorder->Record(microseconds(i), "x");
    }
    const std::string text = Contents();
    // One header line and 100 events. The ending given to Open is empty and, like an empty frame,
    // makes no event of its own.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 101);
    EXPECT_TRUE(text.ends_with("[0.000099, \"o\", \"x\"]\n")) << text;
}

// ------------------------------------------------- what is there already

struct KeptCase {
    const char* name;
    void (*make)(const std::filesystem::path& dir);  // what is there before
    // Joined to the folder with the path operator /, which drops the left side when the right side
    // is absolute. So "game.cast" lands in the test's folder, while "/dev/null" stays the device
    // itself.
    const char* file;                                // recorded to, in the folder
    const char* reason;
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }

void Nothing(const std::filesystem::path&) {}
void AFile(const std::filesystem::path& dir) { std::ofstream(dir / "game.cast") << "precious\n"; }
// The link's target is relative and is looked up from the folder the link is in, so the link leads
// to the file made just before it.
void ASymlink(const std::filesystem::path& dir) {
    std::ofstream(dir / "target") << "precious\n";
    std::filesystem::create_symlink("target", dir / "game.cast");
}
void ADanglingSymlink(const std::filesystem::path& dir) {
    std::filesystem::create_symlink("nowhere", dir / "game.cast");
}
// ASSERT_EQ returns from the function it stands in, which must be void. A failure here is
// reported, but the calling test goes on.
void AFifo(const std::filesystem::path& dir) {
    ASSERT_EQ(mkfifo((dir / "game.cast").c_str(), 0600), 0);
}
void AFolder(const std::filesystem::path& dir) {
    std::filesystem::create_directory(dir / "game.cast");
}

class RecorderKeeps : public RecorderFile, public testing::WithParamInterface<KeptCase> {
protected:
    // Releases an open that waits for a reader, which the recorder is not to do.
    void ReadEveryFifo() {
        // A nonblocking open for reading succeeds at once even with no writer, and its arrival
        // releases an open for writing that is waiting. The descriptors are kept until TearDown,
        // so that the released recorder still has a reader when it is finished.
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            if (entry.is_fifo())
                fifoReaders_.push_back(::open(entry.path().c_str(), O_RDONLY | O_NONBLOCK));
        }
    }
    void TearDown() override {
        for (int fd : fifoReaders_) close(fd);
        RecorderFile::TearDown();
    }
    std::vector<int> fifoReaders_;
};

TEST_P(RecorderKeeps, WhatIsThereAndSaysWhyAtOnce) {
    const KeptCase& c = GetParam();
    c.make(dir_);
    const std::string before = support::FolderListing(dir_);
    std::string error;
    // The open runs on another thread because one that waits on a FIFO would hang the whole test,
    // and so would get on its future. After five seconds the failure is noted and the FIFO is
    // given a reader, which lets get return. The error text is read only after get, when the other
    // thread is done with it.
    auto opening = std::async(std::launch::async, [&] {
        std::unique_ptr<Recorder> recorder;
        error = ErrorOf([&] { recorder = Recorder::Open((dir_ / c.file).string(), Header(), ""); });
        return recorder;
    });
    if (opening.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the open waited";
        ReadEveryFifo();
    }
    auto recorder = opening.get();
    // If something was opened against expectation, it is finished here, so the listing below is
    // compared with the file in its final state.
    if (recorder != nullptr) recorder->Finish();
    EXPECT_TRUE(recorder == nullptr);
    EXPECT_EQ(error, c.reason);
    // The listing before and after must agree, so a refusal may leave no trace: for the dangling
    // link this also means that "nowhere" was not created through it.
    EXPECT_EQ(support::FolderListing(dir_), before);
}

// Some reasons are the recorder's own words and others, such as "Is a directory", are the system's
// error texts. A change of wording in the recorder has to be made here too.
INSTANTIATE_TEST_SUITE_P(
    Paths, RecorderKeeps,
    testing::Values(
        KeptCase{"AFile", AFile, "game.cast", "the file exists"},
        KeptCase{"ASymlink", ASymlink, "game.cast", "it is a symbolic link"},
        KeptCase{"ADanglingSymlink", ADanglingSymlink, "game.cast", "it is a symbolic link"},
        KeptCase{"AFifoWithNoReader", AFifo, "game.cast", "no reader has the FIFO open"},
        KeptCase{"AFolder", AFolder, "game.cast", "Is a directory"},
        // A device is written over, not added to: the player's own terminal.
        KeptCase{"ADevice", Nothing, "/dev/null", "it is a device"},
        KeptCase{"TheTerminal", Nothing, "/dev/tty", "it is a device"},
        KeptCase{"AMissingFolder", Nothing, "no-such-folder/game.cast",
                 "No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// The start looks at the path (CheckNotInTheWay) long before the open: a
// FIFO that passed the look and was swapped meanwhile is refused by what the
// open finds, and left as it is.
struct SwapCase {
    const char* name;
    void (*make)(const std::filesystem::path& dir);  // what takes the FIFO's place
    const char* reason;
};

void PrintTo(const SwapCase& c, std::ostream* out) { *out << c.name; }

class RecorderAfterASwap : public RecorderFile, public testing::WithParamInterface<SwapCase> {};

TEST_P(RecorderAfterASwap, RefusesWhatItOpenedNotWhatItLookedAt) {
    AFifo(dir_);
    // The early look lets a FIFO pass although nobody reads it, while Open refuses that same
    // state, as the case AFifoWithNoReader shows. Passing the look is therefore no promise that
    // the open will succeed.
    ASSERT_EQ(ErrorOf([&] { CheckNotInTheWay(path_); }), "");
    std::filesystem::remove(path_);
    GetParam().make(dir_);
    const std::string before = support::FolderListing(dir_);
    std::unique_ptr<Recorder> recorder;
    EXPECT_EQ(ErrorOf([&] { recorder = Recorder::Open(path_, Header(), ""); }), GetParam().reason);
    EXPECT_TRUE(recorder == nullptr);
    EXPECT_EQ(support::FolderListing(dir_), before);
}

// The link leads to a device, but the expected reason names the link. What counts is the path's
// own entry, not what it points to.
void ADeviceLink(const std::filesystem::path& dir) {
    std::filesystem::create_symlink("/dev/null", dir / "game.cast");
}

INSTANTIATE_TEST_SUITE_P(Swaps, RecorderAfterASwap,
                         testing::Values(SwapCase{"ForAFile", AFile, "the file exists"},
                                         SwapCase{"ForASymlink", ASymlink, "it is a symbolic link"},
                                         SwapCase{"ForALinkToADevice", ADeviceLink,
                                                  "it is a symbolic link"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReplacedCase {
    const char* name;
    void (*make)(const std::filesystem::path& dir);
    const char* written;  // the file that gets the recording
};

void PrintTo(const ReplacedCase& c, std::ostream* out) { *out << c.name; }

class RecorderReplaces : public RecorderFile, public testing::WithParamInterface<ReplacedCase> {};

TEST_P(RecorderReplaces, WhatIsThereWhenToldTo) {
    const ReplacedCase& c = GetParam();
    c.make(dir_);
    auto recorder = Recorder::Open(path_, Header(), "", ExistingFile::Replace);
    recorder->Record(microseconds(1), "x");
    EXPECT_EQ(ErrorOf([&] { recorder->Finish(); }), "");
    EXPECT_EQ(support::ReadFile((dir_ / c.written).string()),
              CastHeaderLine(Header()) + "[0.000001, \"o\", \"x\"]\n");
    // Replacing goes through the link: the target gets the recording and the link stays a link.
    // Writing a new file and renaming it over the path would turn the link into a plain file and
    // fail here. The comparison of function pointers is true for the symlink case alone.
    EXPECT_EQ(std::filesystem::is_symlink(path_), c.make == ASymlink);
}

INSTANTIATE_TEST_SUITE_P(Paths, RecorderReplaces,
                         testing::Values(ReplacedCase{"AFile", AFile, "game.cast"},
                                         ReplacedCase{"ASymlink", ASymlink, "target"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------ a write that fails partway

// Past the file size limit a write is cut short, and the next fails with
// EFBIG. SIGXFSZ is left as the game leaves it: the writer blocks it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can
        // raise the soft one again without privileges. The limit holds for the whole process,
        // which is how it reaches the writer thread, and also why the tests keep this object in a
        // small scope.
        limit.rlim_cur = bytes;
        set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Lets a test stop at once when the limit could not be set, rather than fail later on a
    // recording that was never cut.
    bool Set() const { return set_; }

private:
    rlimit saved_{};
    bool set_ = false;
};

struct CutCase {
    const char* name;
    // Where the limit falls, in bytes from the end of the header line.
    long pastHeader;
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class RecorderCut : public RecorderFile, public testing::WithParamInterface<CutCase> {};

TEST_P(RecorderCut, AfterAShortWriteToItsLastWholeLineAndStillPlays) {
    // Frame i carries 7 times i letters, from none to 273, so the lines differ in length and a cut
    // at the wrong line gives a visibly different text.
    std::vector<std::string> frames(40);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i] = "\x1b[" + std::to_string(i) + ";1H" + std::string(i * 7, 'x');
    }
    std::string whole = CastHeaderLine(Header());
    const std::size_t headerSize = whole.size();
    for (std::size_t i = 0; i < frames.size(); ++i)
        whole += CastEventLine(microseconds(i), frames[i]);
    const std::size_t limit = headerSize + static_cast<std::size_t>(GetParam().pastHeader);
    // The limit has to fall inside the complete text; otherwise no write would fail and the test
    // would check nothing.
    ASSERT_LT(limit, whole.size());

    std::string stopped;
    {
        // Declared before the recorder, so the recorder is destroyed first and the limit still
        // holds for whatever it writes until then. The results are read after the limit is lifted.
        FileSizeLimit limited(limit);
        ASSERT_TRUE(limited.Set());
        auto recorder = Recorder::Open(path_, Header(), "");
        for (std::size_t i = 0; i < frames.size(); ++i)
            recorder->Record(microseconds(i), frames[i]);
        stopped = ErrorOf([&] { recorder->Finish(); });
    }
    EXPECT_EQ(stopped, "File too large");
    const std::string text = Contents();
    // Searching back from limit - 1 finds the last newline within the bytes that fit, and the + 1
    // keeps it. For 2000 bytes past the header, the first 20 events take 1960, so the 40 bytes of
    // the next one must go. For 0 the newline found is the header's own, so exactly the header is
    // left.
    EXPECT_EQ(text, whole.substr(0, whole.rfind('\n', limit - 1) + 1));
    EXPECT_EQ(NotWholeJsonLines(path_), "");
    EXPECT_EQ(NotPlayedByAsciinema(path_), "");
}

INSTANTIATE_TEST_SUITE_P(Limits, RecorderCut,
                         testing::Values(CutCase{"InTheFirstEvent", 10},
                                         CutCase{"FarIntoTheEvents", 2000},
                                         CutCase{"AtALinesEnd", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every write to /dev/full fails with ENOSPC; a device is written when told
// to, and is neither cut nor removed.
TEST(Recorder, AWriteThatFailsStopsTheRecordingAndFinishSaysWhy) {
    auto recorder = Recorder::Open("/dev/full", CastHeader{}, "", ExistingFile::Replace);
    for (int i = 0; i < 1000; ++i) recorder->Record(microseconds(i), "frame");
    EXPECT_EQ(ErrorOf([&] { recorder->Finish(); }), "No space left on device");
    // The reason is kept: asking again gives the same error and not a success, unlike a second
    // Finish after a recording that went well.
    EXPECT_EQ(ErrorOf([&] { recorder->Finish(); }), "No space left on device");
}

// With no room for even the header, nothing the file holds plays: it is
// removed, whether the open made it or emptied it (its old content was gone
// then already); through a symbolic link, the file the link leads to.
struct EmptyCase {
    const char* name;
    void (*make)(const std::filesystem::path& dir);
    ExistingFile existing;
    const char* left;  // the folder's listing after the finish
};

void PrintTo(const EmptyCase& c, std::ostream* out) { *out << c.name; }

class RecorderWithNoRoom : public RecorderFile, public testing::WithParamInterface<EmptyCase> {};

TEST_P(RecorderWithNoRoom, RemovesTheFileItLeftEmptyAndSaysSo) {
    const EmptyCase& c = GetParam();
    c.make(dir_);
    std::string stopped;
    {
        // With a limit of zero no byte can be written, so the header is what fails, before any
        // frame.
        FileSizeLimit limited(0);
        ASSERT_TRUE(limited.Set());
        auto recorder = Recorder::Open(path_, Header(), "end", c.existing);
        recorder->Record(microseconds(1), "frame");
        stopped = ErrorOf([&] { recorder->Finish(); });
    }
    EXPECT_EQ(stopped, "File too large; nothing was recorded and the file is removed");
    EXPECT_EQ(support::FolderListing(dir_), c.left);
}

// An empty listing means that the file itself is gone. In the link's case the target is removed
// and the link stays, now leading nowhere.
INSTANTIATE_TEST_SUITE_P(Files, RecorderWithNoRoom,
                         testing::Values(EmptyCase{"Made", Nothing, ExistingFile::Refuse, ""},
                                         EmptyCase{"Replaced", AFile, ExistingFile::Replace, ""},
                                         EmptyCase{"ReplacedThroughALink", ASymlink,
                                                   ExistingFile::Replace,
                                                   "game.cast symlink to target\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder deleted with the file in it mid-game takes the recording with it.
TEST_F(RecorderFile, AFileDeletedBeforeTheEndIsReportedLost) {
    const std::filesystem::path inner = dir_ / "casts";
    std::filesystem::create_directory(inner);
    auto recorder = Recorder::Open((inner / "game.cast").string(), Header(), "end");
    recorder->Record(microseconds(1), "frame");
    // On a POSIX system a file that is deleted while open still accepts writes, so no write error
    // tells of the loss; Finish has to find it out in another way.
    std::filesystem::remove_all(inner);
    EXPECT_EQ(ErrorOf([&] { recorder->Finish(); }),
              "the file was deleted before the end; the recording is lost");
}

// The caret comes back once, at the very end, however many batches the
// frames took: a frame recorded after the first batch is in the file.
TEST_F(RecorderFile, TheEndingFollowsTheLastBatchOnly) {
    auto recorder = Recorder::Open(path_, Header(), "end");
    recorder->Record(microseconds(1), "one");
    const std::string first = CastHeaderLine(Header()) + CastEventLine(microseconds(1), "one");
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The batch is written by another thread at a time the test is not told, so the file is
    // polled, for ten seconds at most. If the ending were added after each batch, the contents
    // would have it after the first frame and fail the comparison below.
    while (Contents() != first && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(Contents(), first) << "the first batch was never written";
    recorder->Record(microseconds(2), "two");
    recorder->Record(microseconds(3), "three");
    EXPECT_EQ(ErrorOf([&] { recorder->Finish(); }), "");
    EXPECT_EQ(Contents(), first + CastEventLine(microseconds(2), "two") +
                              CastEventLine(microseconds(3), "three") +
                              CastEventLine(microseconds(3), "end"));
}

// ------------------------------------------------------------ a FIFO

// A FIFO stands for a file that is slow or goes away: a reader opens it
// first, and the recorder writes to it as to any file, without --overwrite.
class RecorderFifo : public RecorderFile {
protected:
    void SetUp() override {
        RecorderFile::SetUp();
        ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
        // A plain open for reading would wait for a writer, and the writer comes only later from
        // this same thread. So it is opened nonblocking, and the flag is cleared afterwards. With
        // O_CLOEXEC no program started by a test inherits the read end and keeps the FIFO's reader
        // alive after CloseReader.
        reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader_, 0);
        ASSERT_EQ(fcntl(reader_, F_SETFL, 0), 0);  // reads wait
    }
    void TearDown() override {
        CloseReader();
        RecorderFile::TearDown();
    }
    void CloseReader() {
        if (reader_ >= 0) close(reader_);
        // Marks the reader as closed, so that TearDown can call this again after a test has done
        // so, without closing a descriptor number that may by then belong to something else.
        reader_ = -1;
    }
    // Reads until every writer has closed the FIFO.
    std::thread ReadAll(std::string& read) {
        // A read returns 0 when no writer has the FIFO open, so this must be started after the
        // recorder is opened, or it would end at once. The string belongs to the caller and may be
        // looked at only after the thread is joined.
        return std::thread([this, &read] {
            char buffer[65536];
            for (ssize_t n; (n = ::read(reader_, buffer, sizeof buffer)) > 0;) {
                read.append(buffer, static_cast<std::size_t>(n));
            }
        });
    }
    // Finish, however long it waits; a Finish that waits on past the drain
    // time and more is let go by closing the reader.
    std::string FinishBounded(Recorder& recorder) {
        auto finishing =
            std::async(std::launch::async, [&] { return ErrorOf([&] { recorder.Finish(); }); });
        // The five seconds on top of the drain time are slack for a busy machine. Closing the
        // reader makes the stuck write fail, so that get below returns and the test ends with a
        // failure instead of hanging.
        if (finishing.wait_for(Recorder::DrainTime + std::chrono::seconds(5)) !=
            std::future_status::ready) {
            ADD_FAILURE() << "Finish still waits on the file";
            CloseReader();
        }
        return finishing.get();
    }

    int reader_ = -1;
};

TEST_F(RecorderFifo, NobodyReadingBlocksOnlyTheWriterNeverAFrame) {
    auto recorder = Recorder::Open(path_, CastHeader{}, "end");
    // Far more than the FIFO holds: the writer is stuck, the frames are not,
    // and its writes wait rather than fail.
    const std::string frame(4096, 'x');
    constexpr int Frames = 200;
    // About 800 KB are handed over before anyone reads. That this loop ends at all is the proof
    // that Record does not wait for the file; the reader is started only afterwards, so that
    // Finish can complete.
    for (int i = 0; i < Frames; ++i) recorder->Record(microseconds(i), frame);

    std::string read;
    std::thread reader = ReadAll(read);
    EXPECT_EQ(ErrorOf([&] { recorder->Finish(); }), "");
    reader.join();
    EXPECT_EQ(std::count(read.begin(), read.end(), '\n'), 1 + Frames + 1);
    EXPECT_TRUE(read.ends_with("[0.000199, \"o\", \"end\"]\n"));
}

// Without SIGPIPE blocked in the writer this would end the test program.
TEST_F(RecorderFifo, AReaderThatGoesAwayStopsTheRecordingNotTheProgram) {
    auto recorder = Recorder::Open(path_, CastHeader{}, "");
    CloseReader();
    // The header may have gone into the FIFO before the reader left, but this frame cannot have,
    // so at the latest its write is the one that fails.
    recorder->Record(microseconds(1), "frame");
    EXPECT_EQ(ErrorOf([&] { recorder->Finish(); }), "Broken pipe");
}

TEST_F(RecorderFifo, AReaderThatStopsReadingHoldsUpTheFinishOnlyForTheDrainTime) {
    auto recorder = Recorder::Open(path_, CastHeader{}, "");
    const std::string frame(4096, 'x');
    for (int i = 0; i < 200; ++i) recorder->Record(microseconds(i), frame);
    // The reader stays open without reading, so the writer's call waits and does not fail. Finish
    // has to give up by itself, and the text it gives names the drain time.
    EXPECT_EQ(FinishBounded(*recorder),
              "the file took more than 2 s to take the last frames; the recording is incomplete");
    // The writer given up on is still stuck; the recorder can go.
    recorder.reset();
}

TEST_F(RecorderFifo, AReaderThatStopsReadingHoldsUpTheEndOnASignalOnlyForItsDrainTime) {
    auto recorder = Recorder::Open(path_, CastHeader{}, "");
    const std::string frame(4096, 'x');
    for (int i = 0; i < 200; ++i) recorder->Record(microseconds(i), frame);
    auto ending = std::async(std::launch::async, [&] { return recorder->FinishOnSignal(); });
    if (ending.wait_for(Recorder::SignalDrainTime + std::chrono::seconds(5)) !=
        std::future_status::ready) {
        ADD_FAILURE() << "the end on a signal still waits on the file";
        CloseReader();
    }
    // Giving up is told only by false here, where Finish gives a reason in words.
    EXPECT_FALSE(ending.get());
}

TEST_F(RecorderFifo, FramesPastTheMemoryBoundStopTheRecordingAndWhatCameBeforeIsKept) {
    auto recorder = Recorder::Open(path_, CastHeader{}, "end");
    const std::string frame(4096, 'x');
    // Counted in frames of 4096 bytes, so the bound is on the frames' own bytes and not on their
    // longer JSON lines. The count expected below is exact, with no allowance for what the FIFO
    // itself has taken in.
    constexpr std::size_t Kept = Recorder::MaxQueuedBytes / 4096;
    for (std::size_t i = 0; i < Kept + 100; ++i) recorder->Record(microseconds(i), frame);

    std::string read;
    std::thread reader = ReadAll(read);
    EXPECT_EQ(FinishBounded(*recorder),
              "the file fell more than 4 MB behind the game; the recording ends there");
    reader.join();
    // The header, the frames kept and the ending. The 100 frames past the bound are missing,
    // although the reader has caught up by the time Finish is done.
    EXPECT_EQ(std::count(read.begin(), read.end(), '\n'), 1 + Kept + 1);
    // The ending at the time of the last frame kept.
    EXPECT_TRUE(read.ends_with(CastEventLine(microseconds(Kept - 1), "end")))
        << read.substr(read.size() - 100);
}

// ------------------------------------------------------------ the chapters

// Screens as the game draws them, by hand.
void Blank(ScreenModel& model) { model.Clear(); }
void Briefing(ScreenModel& model) {
    model.Clear();
    model.Write("Dorvan, you have been chosen.\n\nPress any key to continue");
}
void CallSign(ScreenModel& model) {
    model.Clear();
    model.GotoXY(35, 10);
    model.Write("+----+");
    model.GotoXY(35, 11);
    model.Write("|CALL|");
    model.GotoXY(35, 12);
    model.Write("+----+");
}
void Codec(ScreenModel& model) {
    model.Clear();
    model.Write("\n     +------------+----------------+---+-----------------+------------+\n");
    model.GotoXY(1, 18);
    model.Write("Dorvan, can you hear me?");
}
void Title(ScreenModel& model) {
    model.Clear();
    model.GotoXY(1, 15);
    model.Write(std::string(79, '_'));
    model.GotoXY(1, 17);
    model.Write("1. New Game");
}
// Room `number`'s screen with Dorvan on (x, y) of the room, or without him.
void Room(ScreenModel& model, const std::string& number,
          std::optional<std::pair<int, int>> dorvan) {
    model.Clear();
    model.Write("Life\n======\n");
    model.GotoXY(10, 1);
    model.Write("Current Level\n");
    model.GotoXY(15, 2);
    // Given an empty number, row 2 holds nothing but the "======" at its left, so it ends in no
    // digit and the screen shows no room number.
    model.Write(number);
    // The room's top left corner is at column 30, row 8 of the screen, and x and y count from 0
    // there. The top wall has its gap at x = 1, so Dorvan at (1, 0) stands in the opening, at
    // column 31, row 8.
    for (int y = 0; y < 10; ++y) {
        model.GotoXY(30, 8 + y);
        model.Write(y == 0 ? "X XXXXXXXXXXXXXXXXXX" : "X                  X");
    }
    if (dorvan) {
        model.GotoXY(30 + dorvan->first, 8 + dorvan->second);
        model.Put('!');
    }
}
auto RoomAt(const std::string& number, int x, int y) {
    // The values are captured by copy because the function is stored in a table of frames and
    // called long after RoomAt has returned.
    return [number, x, y](ScreenModel& model) { Room(model, number, std::pair{x, y}); };
}

struct Frame {
    const char* shows;
    std::function<void(ScreenModel&)> draw;
    std::vector<std::string> marks;
};

// One recording's frames in order, each with the chapters it begins.
TEST(Chapters, BeginAtTheFirstFrameOfEachCallAndEachRoomWithDorvanInIt) {
    // One Chapters object sees these in turn, so the order matters. The dark between two flashes
    // does not end a call, and the codec frame after the sign belongs to the same call; after a
    // room it begins the next one. A room screen without a number ends the room, so room 5 is
    // marked again after it. The title starts the count of calls over. Of 12345678901234 the last
    // nine digits, 678901234, are kept.
    const Frame frames[] = {
        {"nothing yet", Blank, {}},
        {"the briefing", Briefing, {}},
        {"the call sign", CallSign, {"Codec call 1"}},
        {"the dark between flashes", Blank, {}},
        {"the call sign again", CallSign, {}},
        {"the codec frame", Codec, {}},
        {"room 1 before Dorvan is drawn", [](ScreenModel& m) { Room(m, "1", std::nullopt); }, {}},
        {"room 1 with Dorvan", RoomAt("1", 1, 0), {"Room 1"}},
        {"room 1, a move on", RoomAt("1", 1, 1), {}},
        {"room 2, entered from room 1", RoomAt("2", 1, 0), {"Room 2"}},
        {"the codec frame with no call sign before it", Codec, {"Codec call 2"}},
        {"a call's next line", Codec, {}},
        {"room 5", RoomAt("5", 1, 0), {"Room 5"}},
        {"a room whose row 2 ends in no digit", RoomAt("", 1, 0), {}},
        {"room 5 again after that", RoomAt("5", 1, 0), {"Room 5"}},
        {"the title: a new game", Title, {}},
        {"the first call of the new game", CallSign, {"Codec call 1"}},
        {"room 5 after the call", RoomAt("5", 2, 2), {"Room 5"}},
        {"a number longer than an int holds: its last nine digits",
         RoomAt("12345678901234", 1, 0),
         {"Room 678901234"}},
    };
    ScreenModel model;
    Chapters chapters;
    for (const Frame& frame : frames) {
        frame.draw(model);
        EXPECT_EQ(chapters.Next(model), frame.marks) << frame.shows;
    }
}

TEST(Chapters, AScreenUnchangedSinceTheLastFrameBeginsNone) {
    ScreenModel model;
    Chapters chapters;
    CallSign(model);
    EXPECT_EQ(chapters.Next(model), std::vector<std::string>{"Codec call 1"});
    EXPECT_EQ(chapters.Next(model), std::vector<std::string>{});
    // Drawn again the same: no new call either.
    CallSign(model);
    EXPECT_EQ(chapters.Next(model), std::vector<std::string>{});
}

// ------------------------------------------------------ the page's recording

TEST(PageRecording, HoldsTheHeaderTheFramesTheirChaptersAndTheEndingAtTheLastFramesTime) {
    PageRecording recording(RecorderFile::Header(), "\x1b[?25h");
    // Text can be asked for at any point: it adds the ending to what it returns and does not store
    // it, since the later text has the ending once, at the new last time. With no frame yet the
    // ending is at zero.
    EXPECT_EQ(recording.Text(),
              CastHeaderLine(RecorderFile::Header()) + CastEventLine(microseconds(0), "\x1b[?25h"));
    ScreenModel model;
    Briefing(model);
    recording.Record(microseconds(10), "\x1b[Hbriefing", model);
    CallSign(model);
    recording.Record(microseconds(20), "", model);  // an empty frame is no event
    // The call sign has been on the model since the empty frame at 20, but its chapter is expected
    // here, at 30. A frame without bytes must not use up the chapter, or the marker would be lost.
    recording.Record(microseconds(30), "\x1b[Hcall", model);
    RoomAt("1", 1, 0)(model);
    recording.Record(microseconds(40), "\x1b[Hroom", model);
    EXPECT_FALSE(recording.Full());
    // Each marker follows the event of the frame that began its chapter and has the same time, so
    // a player that jumps to the marker has that screen already drawn.
    EXPECT_EQ(recording.Text(), CastHeaderLine(RecorderFile::Header()) +
                                    CastEventLine(microseconds(10), "\x1b[Hbriefing") +
                                    CastEventLine(microseconds(30), "\x1b[Hcall") +
                                    CastMarkerLine(microseconds(30), "Codec call 1") +
                                    CastEventLine(microseconds(40), "\x1b[Hroom") +
                                    CastMarkerLine(microseconds(40), "Room 1") +
                                    CastEventLine(microseconds(40), "\x1b[?25h"));
}

// Full, it keeps what came before and takes nothing after, not even a
// shorter frame, so what it holds plays without a gap.
TEST(PageRecording, FullKeepsWhatCameBeforeAndStillEndsWithTheEnding) {
    const std::string header = CastHeaderLine(RecorderFile::Header());
    const std::string one = CastEventLine(microseconds(1), std::string(40, 'a'));
    // The limit leaves ten bytes to spare after the first event, far fewer than the 60 that the
    // second one's line takes. The ending is counted by its 3 raw bytes, while its line takes 23,
    // so the text returned may be a little longer than the limit.
    PageRecording recording(RecorderFile::Header(), "end",
                            header.size() + one.size() + std::string("end").size() + 10);
    ScreenModel model;
    recording.Record(microseconds(1), std::string(40, 'a'), model);
    recording.Record(microseconds(2), std::string(40, 'b'), model);
    recording.Record(microseconds(3), "c", model);
    EXPECT_TRUE(recording.Full());
    EXPECT_EQ(recording.Text(), header + one + CastEventLine(microseconds(1), "end"));
}

}  // namespace
}  // namespace sqx
