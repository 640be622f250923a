#include "Recorder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ConsoleError.h"
#include "Files.h"

namespace sqx {
namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

// What `run` failed with, or "" when it did not.
template <typename Run>
std::string ErrorOf(Run run) {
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
    std::string json;
};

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

TEST(CastHeaderLine, HoldsTheSizeTimeTitleAndTerminalType) {
    CastHeader header;
    header.Timestamp = 1798088326;
    header.Title = "Snurfle \"Q\"";
    header.Term = "xterm-256color";
    EXPECT_EQ(CastHeaderLine(header),
              "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": 1798088326, "
              "\"title\": \"Snurfle \\\"Q\\\"\", \"env\": {\"TERM\": \"xterm-256color\"}}\n");
    header.Term.clear();
    EXPECT_EQ(CastHeaderLine(header),
              "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": 1798088326, "
              "\"title\": \"Snurfle \\\"Q\\\"\"}\n");
}

// ---------------------------------------------------------- the recorder

class RecorderFile : public testing::Test {
protected:
    std::string Contents() const { return support::ReadFile(path_); }
    static CastHeader Header() {
        CastHeader header;
        header.Timestamp = 1000;
        header.Title = "t";
        return header;
    }

    support::TempFolder folder_{"sqx-recorder"};
    const std::filesystem::path& dir_ = folder_.Path();
    std::string path_ = folder_.File("game.cast");
};

TEST_F(RecorderFile, WritesTheHeaderEachFrameInOrderAndTheEndingAtTheLastFramesTime) {
    std::ofstream(path_) << "an older file, longer than the recording will be\n";
    auto recorder = Recorder::Open(path_, Header(), "\x1b[?25h");
    recorder->Record(nanoseconds(83'999), "\x1b[Hone");
    recorder->Record(nanoseconds(5'000'122'000), "");  // an empty frame is no event
    recorder->Record(nanoseconds(5'000'122'000), "two\n");
    EXPECT_EQ(ErrorOf([&] { recorder->Finish(); }), "");
    recorder->Record(nanoseconds(6'000'000'000), "after the end");
    EXPECT_EQ(ErrorOf([&] { recorder->Finish(); }), "");
    EXPECT_EQ(Contents(), CastHeaderLine(Header()) +
                              "[0.000083, \"o\", \"\\u001b[Hone\"]\n"
                              "[5.000122, \"o\", \"two\\n\"]\n"
                              "[5.000122, \"o\", \"\\u001b[?25h\"]\n");
}

TEST_F(RecorderFile, DestroyedUnfinishedStillWritesEverything) {
    {
        auto recorder = Recorder::Open(path_, Header(), "");
        for (int i = 0; i < 100; ++i) recorder->Record(microseconds(i), "x");
    }
    const std::string text = Contents();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 101);
    EXPECT_TRUE(text.ends_with("[0.000099, \"o\", \"x\"]\n")) << text;
}

TEST_F(RecorderFile, ThatCannotBeOpenedIsRefusedWithTheReason) {
    struct {
        std::string path;
        const char* reason;
    } cases[] = {{(dir_ / "no-such-folder" / "game.cast").string(), "No such file or directory"},
                 {dir_.string(), "Is a directory"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf([&] { Recorder::Open(c.path, Header(), ""); }), c.reason) << c.path;
    }
}

// Every write to /dev/full fails with ENOSPC.
TEST(Recorder, AWriteThatFailsStopsTheRecordingAndFinishSaysWhy) {
    auto recorder = Recorder::Open("/dev/full", CastHeader{}, "");
    for (int i = 0; i < 1000; ++i) recorder->Record(microseconds(i), "frame");
    EXPECT_EQ(ErrorOf([&] { recorder->Finish(); }), "No space left on device");
    EXPECT_EQ(ErrorOf([&] { recorder->Finish(); }), "No space left on device");
}

// A pipe stands for a file that is slow or goes away. Its path reopens the
// pipe itself.
class RecorderPipe : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
    void TearDown() override {
        for (int fd : fds_) {
            if (fd >= 0) close(fd);
        }
    }
    std::string WriteEndPath() const { return "/proc/self/fd/" + std::to_string(fds_[1]); }
    void CloseReadEnd() {
        close(fds_[0]);
        fds_[0] = -1;
    }

    int fds_[2] = {-1, -1};
};

TEST_F(RecorderPipe, NobodyReadingBlocksOnlyTheWriterNeverAFrame) {
    auto recorder = Recorder::Open(WriteEndPath(), CastHeader{}, "end");
    // Far more than the pipe holds: the writer is stuck, the frames are not.
    const std::string frame(4096, 'x');
    constexpr int Frames = 200;
    for (int i = 0; i < Frames; ++i) recorder->Record(microseconds(i), frame);

    std::string read;
    std::thread reader([&] {
        char buffer[65536];
        for (ssize_t n; (n = ::read(fds_[0], buffer, sizeof buffer)) > 0;) {
            read.append(buffer, static_cast<std::size_t>(n));
        }
    });
    EXPECT_EQ(ErrorOf([&] { recorder->Finish(); }), "");
    close(fds_[1]);  // the reader sees the end once the recorder's copy is closed too
    fds_[1] = -1;
    reader.join();
    EXPECT_EQ(std::count(read.begin(), read.end(), '\n'), 1 + Frames + 1);
    EXPECT_TRUE(read.ends_with("[0.000199, \"o\", \"end\"]\n"));
}

// Without SIGPIPE blocked in the writer this would end the test program.
TEST_F(RecorderPipe, AReaderThatGoesAwayStopsTheRecordingNotTheProgram) {
    auto recorder = Recorder::Open(WriteEndPath(), CastHeader{}, "");
    CloseReadEnd();
    recorder->Record(microseconds(1), "frame");
    EXPECT_EQ(ErrorOf([&] { recorder->Finish(); }), "Broken pipe");
}

}  // namespace
}  // namespace sqx
