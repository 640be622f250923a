#include "KeyDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sqx {
namespace {

constexpr int Esc = 27;
constexpr std::int32_t Quiet = KeyDecoder::EscapeWaitMs;

struct Read {
    std::int32_t AtMs;
    std::string Bytes;
};

// The locale the decoder reads for: UTF-8, or one that is not (C or POSIX,
// common in containers and over ssh), where the terminal may still send
// UTF-8. There a well-formed character arriving whole in one read is one
// key, as in a UTF-8 locale; any other byte of 128 or more is the Latin-1
// character a Latin-1 terminal means by it.
enum class Locale { Utf8, Narrow };

struct DecoderCase {
    const char* Name;
    Locale In;
    std::vector<Read> Reads;
    std::vector<int> Keys;  // what the game gets once everything has settled
    bool Break = false;
};

std::string CaseName(const DecoderCase& c) {
    return std::string(c.In == Locale::Utf8 ? "Utf8Locale_" : "NarrowLocale_") + c.Name;
}

void PrintTo(const DecoderCase& c, std::ostream* out) { *out << CaseName(c); }

// Feeds the reads, then lets a long quiet pass; the reads' times count from
// startMs.
DecodedInput Decode(const std::vector<Read>& reads, bool utf8 = true, std::int64_t startMs = 0) {
    KeyDecoder decoder(utf8);
    DecodedInput all;
    auto take = [&all](const DecodedInput& in) {
        all.Keys.insert(all.Keys.end(), in.Keys.begin(), in.Keys.end());
        all.Break = all.Break || in.Break;
    };
    std::int64_t last = startMs;
    for (const Read& read : reads) {
        take(decoder.Feed(read.Bytes, startMs + read.AtMs));
        last = startMs + read.AtMs;
    }
    take(decoder.Expire(last + 10'000));
    return all;
}

const DecoderCase DecoderCases[] = {
    {"Printable", Locale::Utf8, {{0, "aZ1 ~"}}, {'a', 'Z', '1', ' ', '~'}},
    {"EnterTabBackspace", Locale::Utf8, {{0, "\r\t\x7f\b"}}, {13, 9, 8, 8}},
    {"CtrlLetters", Locale::Utf8, {{0, "\x01\x0a\x1a"}}, {1, 10, 26}},
    {"CtrlCIsABreakNotAKey", Locale::Utf8, {{0, "a\x03"}}, {'a'}, true},
    {"NulAndCtrlBackslashYieldNothing",
     Locale::Utf8,
     {{0, std::string("\0\x1c\x1d\x1e\x1f", 5)}},
     {}},
    {"LoneEscape", Locale::Utf8, {{0, "\x1b"}}, {Esc}},
    {"EscapeThenKeyLater", Locale::Utf8, {{0, "\x1b"}, {Quiet + 5, "k"}}, {Esc, 'k'}},
    {"TwoEscapesApart", Locale::Utf8, {{0, "\x1b"}, {100, "\x1b"}}, {Esc, Esc}},
    {"AltLetterSameRead", Locale::Utf8, {{0, "\x1bk"}}, {}},
    {"AltEscape", Locale::Utf8, {{0, "\x1b\x1b"}}, {}},
    {"CursorKeysCsi", Locale::Utf8, {{0, "\x1b[A\x1b[B\x1b[C\x1b[D"}}, {}},
    {"CursorKeysSs3", Locale::Utf8, {{0, "\x1bOA\x1bOB\x1bOC\x1bOD"}}, {}},
    {"ModifiedCursorKeys", Locale::Utf8, {{0, "\x1b[1;5A\x1b[1;2D\x1b[1;3C\x1bO5B"}}, {}},
    {"AltUpOldStyle", Locale::Utf8, {{0, "\x1b\x1b[A"}}, {}},
    {"HomeEndInsertDeletePage",
     Locale::Utf8,
     {{0, "\x1b[H\x1b[F\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~\x1bOH"}},
     {}},
    {"FunctionKeysXterm",
     Locale::Utf8,
     {{0, "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[24~\x1b[24;2~"}},
     {}},
    {"FunctionKeysLinuxConsole", Locale::Utf8, {{0, "\x1b[[A\x1b[[B\x1b[[E"}}, {}},
    {"FunctionKeysVt220", Locale::Utf8, {{0, "\x1b[11~\x1b[12~\x1b[23~"}}, {}},
    {"MouseX10", Locale::Utf8, {{0, "\x1b[M !!\x1b[M\xff\xfe\xfd"}}, {}},
    {"MouseSgr", Locale::Utf8, {{0, "\x1b[<0;10;5M\x1b[<0;10;5m"}}, {}},
    {"FocusReports", Locale::Utf8, {{0, "\x1b[I\x1b[O"}}, {}},
    {"TerminalReplies",
     Locale::Utf8,
     {{0, "\x1b[?62;22c\x1b[12;40R\x1b]11;rgb:0000/0000/0000\x07\x1bP1$r0m\x1b\\"}},
     {}},
    {"BracketedPasteIsDropped",
     Locale::Utf8,
     {{0, "a\x1b[200~kkkk\x1b\x03jjj\x1b[201~b"}},
     {'a', 'b'}},
    {"SequenceSplitAcrossReads", Locale::Utf8, {{0, "\x1b"}, {3, "["}, {6, "1;5"}, {9, "A"}}, {}},
    {"SequenceThenTyping", Locale::Utf8, {{0, "\x1b[Ak"}}, {'k'}},
    {"RxvtShiftKeysThenTyping", Locale::Utf8, {{0, "\x1b[3$\x1b[7$2"}}, {'2'}},
    {"IntermediateThenDigitEndsTheSequence", Locale::Utf8, {{0, "\x1b[ 2"}}, {'2'}},
    {"BrokenSequenceIsDroppedThenTypingResumes",
     Locale::Utf8,
     {{0, "\x1b["}, {Quiet + 50, "k"}},
     {'k'}},
    {"EscapeBeforeCtrlC", Locale::Utf8, {{0, "\x1b[\x03"}}, {}, true},
    {"Utf8Latin1", Locale::Utf8, {{0, "\xc3\xa9\xc2\xaf\xc2\xa0"}}, {0xE9, 0xAF, 0xA0}},
    {"Utf8OutsideLatin1", Locale::Utf8, {{0, "\xe2\x82\xac\xf0\x9f\x98\x80"}}, {}},
    {"Utf8C1ControlsYieldNothing", Locale::Utf8, {{0, "\xc2\x85\xc2\x9b\xc2\x9f"}}, {}},
    {"Utf8LastOfLatin1", Locale::Utf8, {{0, "\xc3\xbf"}}, {0xFF}},
    {"Utf8FirstPastLatin1", Locale::Utf8, {{0, "\xc4\x80"}}, {}},
    {"Utf8Overlong", Locale::Utf8, {{0, "\xc0\xaf\xc1\xbf\xe0\x80\xaf\xf0\x80\x80\xaf"}}, {}},
    {"Utf8Surrogate", Locale::Utf8, {{0, "\xed\xa0\x80"}}, {}},
    {"Utf8Invalid", Locale::Utf8, {{0, "\xff\xfe\x80\xbfk"}}, {'k'}},
    {"Utf8TruncatedThenAscii", Locale::Utf8, {{0, "\xc3k"}}, {'k'}},
    {"Utf8SplitAcrossReads", Locale::Utf8, {{0, "\xc3"}, {2, "\xa9"}}, {0xE9}},
    {"AltWithUtf8", Locale::Utf8, {{0, "\x1b\xc3\xa9"}}, {}},
    // The same bytes, and bytes only the narrow locale reads so, there.
    {"Latin1Bytes", Locale::Narrow, {{0, "\xe9\xaf\xff\xa0"}}, {0xE9, 0xAF, 0xFF, 0xA0}},
    {"Latin1C1BytesYieldNothing", Locale::Narrow, {{0, "\x85\x9b\x9f\x80"}}, {}},
    {"Latin1ByteThenTyping", Locale::Narrow, {{0, "\xe9k"}}, {0xE9, 'k'}},
    {"Latin1BytesApart", Locale::Narrow, {{0, "\xe9"}, {5, "\xff"}}, {0xE9, 0xFF}},
    {"Utf8Latin1IsOneKey", Locale::Narrow, {{0, "\xc3\xa9"}}, {0xE9}},
    {"Utf8Latin1Edges", Locale::Narrow, {{0, "\xc2\x9f\xc2\xa0\xc3\xbf\xc4\x80"}}, {0xA0, 0xFF}},
    {"Utf8AmongTyping",
     Locale::Narrow,
     {{0,
       "a\xc3\xa9"
       "b\xc2\xaf"
       "c"}},
     {'a', 0xE9, 'b', 0xAF, 'c'}},
    {"Utf8OutsideLatin1YieldsNothing",
     Locale::Narrow,
     {{0, "\xe2\x82\xac\xf0\x9f\x98\x80\xe4\xb8\xad"}},
     {}},
    {"Utf8C1ControlsYieldNothing", Locale::Narrow, {{0, "\xc2\x85\xc2\x9b"}}, {}},
    {"Utf8BeforeAnEscapeSequence", Locale::Narrow, {{0, "\xc3\xa9\x1b[A"}}, {0xE9}},
    {"AltWithUtf8", Locale::Narrow, {{0, "\x1b\xc3\xa9"}}, {}},
    {"AltWithLatin1", Locale::Narrow, {{0, "\x1b\xe9k"}}, {'k'}},
    // Not well-formed, so Latin-1 byte by byte (0x80-0x9f are nothing).
    {"TruncatedUtf8ThenAscii", Locale::Narrow, {{0, "\xc3k"}}, {0xC3, 'k'}},
    {"LeadByteThenLatin1", Locale::Narrow, {{0, "\xe9\xa9\xe9"}}, {0xE9, 0xA9, 0xE9}},
    {"Utf8Overlong", Locale::Narrow, {{0, "\xc0\xaf"}}, {0xC0, 0xAF}},
    {"Utf8Surrogate", Locale::Narrow, {{0, "\xed\xa0\x80"}}, {0xED, 0xA0}},
    {"Utf8BeyondUnicode", Locale::Narrow, {{0, "\xf4\x90\x80\x80"}}, {0xF4}},
    // Split over two reads the bytes cannot be told from two Latin-1 keys.
    {"Utf8SplitAcrossReads", Locale::Narrow, {{0, "\xc3"}, {2, "\xa9"}}, {0xC3, 0xA9}},
};

class DecoderTable : public testing::TestWithParam<DecoderCase> {};

TEST_P(DecoderTable, YieldsTheseKeys) {
    const DecodedInput out = Decode(GetParam().Reads, GetParam().In == Locale::Utf8);
    EXPECT_EQ(out.Keys, GetParam().Keys);
    EXPECT_EQ(out.Break, GetParam().Break);
}

// The clock's 32-bit reading wraps after 24.8 days; the decoder's waits do
// not: every case gives the same keys with its reads just before the wrap.
TEST_P(DecoderTable, YieldsTheSameKeysAcrossTheClockWrap) {
    for (std::int64_t start : {(std::int64_t{1} << 31) - 10, (std::int64_t{1} << 32) - 10}) {
        const DecodedInput out = Decode(GetParam().Reads, GetParam().In == Locale::Utf8, start);
        EXPECT_EQ(out.Keys, GetParam().Keys) << start;
        EXPECT_EQ(out.Break, GetParam().Break) << start;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DecoderTable, testing::ValuesIn(DecoderCases),
                         [](const auto& info) { return CaseName(info.param); });

TEST(KeyDecoder, LoneEscapeWaitsForTheQuietThenCounts) {
    KeyDecoder decoder;
    EXPECT_TRUE(decoder.Feed("\x1b", 1000).Keys.empty());
    ASSERT_TRUE(decoder.Deadline().has_value());
    EXPECT_EQ(*decoder.Deadline(), 1000 + Quiet);
    EXPECT_TRUE(decoder.Expire(1000 + Quiet - 1).Keys.empty());
    EXPECT_EQ(decoder.Expire(1000 + Quiet).Keys, std::vector<int>{Esc});
    EXPECT_FALSE(decoder.Deadline().has_value());
}

TEST(KeyDecoder, WaitsAcrossTheClockWrap) {
    constexpr std::int64_t Wrap = std::int64_t{1} << 31;
    KeyDecoder decoder;
    EXPECT_TRUE(decoder.Feed("\x1b", Wrap - 10).Keys.empty());
    EXPECT_EQ(decoder.Deadline(), Wrap - 10 + Quiet);
    EXPECT_TRUE(decoder.Expire(Wrap - 10 + Quiet - 1).Keys.empty());
    EXPECT_EQ(decoder.Expire(Wrap - 10 + Quiet).Keys, std::vector<int>{Esc});

    decoder.Feed("\x1b]0;title", Wrap - 100);
    EXPECT_EQ(decoder.Deadline(), Wrap - 100 + KeyDecoder::StringWaitMs);
    EXPECT_TRUE(decoder.Expire(Wrap + 300).Keys.empty()) << "the string is still open";
    EXPECT_EQ(decoder.Feed("k\x07j", Wrap + 350).Keys, std::vector<int>{'j'});
}

TEST(KeyDecoder, EscapeWaitIsWithinFiftyMilliseconds) { EXPECT_LE(KeyDecoder::EscapeWaitMs, 50); }

TEST(KeyDecoder, NothingPendingMeansNoDeadline) {
    KeyDecoder decoder;
    EXPECT_FALSE(decoder.Deadline().has_value());
    decoder.Feed("abc", 5);
    EXPECT_FALSE(decoder.Deadline().has_value());
}

TEST(KeyDecoder, UnclosedPasteIsGivenUpAfterQuiet) {
    KeyDecoder decoder;
    decoder.Feed("\x1b[200~abc", 0);
    EXPECT_TRUE(decoder.Expire(KeyDecoder::StringWaitMs + 1).Keys.empty());
    EXPECT_EQ(decoder.Feed("k", KeyDecoder::StringWaitMs + 2).Keys, std::vector<int>{'k'});
}

TEST(KeyDecoder, UnclosedPasteWithAHalfSequenceIsGivenUpToo) {
    KeyDecoder decoder;
    decoder.Feed("\x1b[200~abc\x1b[", 0);
    EXPECT_EQ(decoder.Feed("k", 2000).Keys, std::vector<int>{'k'});
}

TEST(KeyDecoder, EveryByteValueAloneIsSafe) {
    // No single byte may yield more than one key, and no byte but ESC itself
    // may ever yield Escape, in either kind of locale.
    for (bool utf8 : {true, false}) {
        for (int b = 0; b < 256; ++b) {
            const DecodedInput out = Decode({{0, std::string(1, static_cast<char>(b))}}, utf8);
            EXPECT_LE(out.Keys.size(), 1u) << b << (utf8 ? " in UTF-8" : " in Latin-1");
            if (b != Esc) {
                for (int key : out.Keys) EXPECT_NE(key, Esc) << b;
            }
        }
    }
}

}  // namespace
}  // namespace sqx
