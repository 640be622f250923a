#include "KeyDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sqx {
namespace {

constexpr int Esc = 27;
constexpr std::int32_t Quiet = KeyDecoder::EscapeWaitMs;
constexpr std::int32_t SequenceQuiet = KeyDecoder::SequenceWaitMs;
constexpr std::int32_t LateTailQuiet = KeyDecoder::LateTailWaitMs;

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
// Whether the terminal speaks the kitty keyboard protocol (it answered the
// console's question, so Escape comes as ESC [ 27 u).
enum class Keyboard { Legacy, Protocol };

struct DecoderCase {
    const char* Name;
    Locale In;
    std::vector<Read> Reads;
    std::vector<int> Keys;  // what the game gets once everything has settled
    bool Break = false;
    Keyboard Speaks = Keyboard::Legacy;
};

std::string CaseName(const DecoderCase& c) {
    return std::string(c.In == Locale::Utf8 ? "Utf8Locale_" : "NarrowLocale_") +
           (c.Speaks == Keyboard::Protocol ? "Protocol_" : "") + c.Name;
}

void PrintTo(const DecoderCase& c, std::ostream* out) { *out << CaseName(c); }

KeyDecoder DecoderFor(const DecoderCase& c) {
    KeyDecoder decoder(c.In == Locale::Utf8);
    if (c.Speaks == Keyboard::Protocol) decoder.SpeaksKeyboardProtocol();
    return decoder;
}

// Feeds the reads, then lets a long quiet pass; the reads' times count from
// startMs. Between reads it wakes at each deadline, as the console does
// while it waits for a key.
DecodedInput Decode(KeyDecoder decoder, const std::vector<Read>& reads, std::int64_t startMs = 0) {
    DecodedInput all;
    auto take = [&all](const DecodedInput& in) {
        all.Keys.insert(all.Keys.end(), in.Keys.begin(), in.Keys.end());
        all.Break = all.Break || in.Break;
    };
    std::int64_t last = startMs;
    for (const Read& read : reads) {
        last = startMs + read.AtMs;
        while (decoder.Deadline() && *decoder.Deadline() <= last) {
            take(decoder.Expire(*decoder.Deadline()));
        }
        take(decoder.Feed(read.Bytes, last));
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
    // tmux and screen send Escape and a key pressed within their escape time
    // together; the game has no Alt keys, so it is Escape and then the key.
    {"EscapeAndKeyMerged", Locale::Utf8, {{0, "\x1bk"}}, {Esc, 'k'}},
    {"EscapeAndDigitMerged",
     Locale::Utf8,
     {{0,
       "\x1b"
       "1"}},
     {Esc, '1'}},
    {"EscapeAndEnterMerged", Locale::Utf8, {{0, "\x1b\r"}}, {Esc, 13}},
    {"EscapeAndCtrlCMerged", Locale::Utf8, {{0, "\x1b\x03"}}, {Esc}, true},
    {"EscapeEscapeIsOneEscape", Locale::Utf8, {{0, "\x1b\x1b"}}, {Esc}},
    {"EscapeEscapeAndKey", Locale::Utf8, {{0, "\x1b\x1bk"}}, {Esc, 'k'}},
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
    // A slow link: a started sequence waits for its final byte.
    {"CsiSplitPastTheEscapeWait", Locale::Utf8, {{0, "\x1b["}, {100, "A"}}, {}},
    {"CsiSplitEveryFewHundredMs",
     Locale::Utf8,
     {{0, "\x1b[1"}, {400, ";5"}, {800, "A"}, {850, "k"}},
     {'k'}},
    {"Ss3SplitPastTheEscapeWait", Locale::Utf8, {{0, "\x1bO"}, {200, "B"}}, {}},
    {"Utf8SplitPastTheEscapeWait", Locale::Utf8, {{0, "\xc3"}, {300, "\xa9"}}, {0xE9}},
    {"SequenceThenTyping", Locale::Utf8, {{0, "\x1b[Ak"}}, {'k'}},
    {"RxvtShiftKeysThenTyping", Locale::Utf8, {{0, "\x1b[3$\x1b[7$2"}}, {'2'}},
    // A CSI that is not well formed is dropped whole, up to its final byte:
    // the 1 of ESC [ - 1 u used to start a game at the menu.
    {"IntermediateThenDigitIsNoKey", Locale::Utf8, {{0, "\x1b[ 2"}}, {}},
    {"MalformedCsiIsDroppedUpToItsFinal",
     Locale::Utf8,
     {{0, "\x1b[-1u\x1b[1 2~\x1b[$5;1Ak"}},
     {'k'}},
    {"MalformedCsiSplitAcrossReads", Locale::Utf8, {{0, "\x1b[-"}, {300, "1"}, {600, "u"}}, {}},
    {"CancelAndSubstituteEndACsi",
     Locale::Utf8,
     {{0,
       "\x1b[1\x18"
       "2\x1b[3\x1a"
       "4"}},
     {'2', '4'}},
    {"EscapeInsideACsiStartsAnother", Locale::Utf8, {{0, "\x1b[1\x1b[A\x1b[2\x1bk"}}, {Esc, 'k'}},
    {"ControlDelAndUtf8InsideACsiAreReadAsThemselves",
     Locale::Utf8,
     {{0, "\x1b[1\r\x1b[2\x7f\x1b[3\xc3\xa9"}},
     {13, 8, 0xE9}},
    {"BrokenSequenceIsDroppedThenTypingResumes",
     Locale::Utf8,
     {{0, "\x1b["}, {SequenceQuiet + 50, "1"}},
     {'1'}},
    // The rest of a sequence given up by the sequence wait, coming late:
    // swallowed in the first read after the give-up, within its bound.
    {"LateCursorReportTailIsNoKeys",
     Locale::Utf8,
     {{0, "\x1b[12"}, {1500, ";40R"}, {1600, "k"}},
     {'k'}},
    {"LateProtocolKeyTailIsNoKeys",
     Locale::Utf8,
     {{0, "\x1b[4"}, {1300, "9u"}, {1400, "k"}},
     {'k'}},
    {"LateTailThenTypingInTheSameRead", Locale::Utf8, {{0, "\x1b[1;5"}, {1200, "Ak"}}, {'k'}},
    {"LatePasteCloseTailIsNoKeys",
     Locale::Utf8,
     {{0, "\x1b[200~abc\x1b[20"}, {1500, "1~k"}},
     {'k'}},
    {"LateSs3TailIsNoKey", Locale::Utf8, {{0, "\x1bO"}, {1200, "A"}, {1300, "k"}}, {'k'}},
    {"DigitTypedAloneAfterAGiveUpCounts", Locale::Utf8, {{0, "\x1b[12"}, {1100, "1"}}, {'1'}},
    {"OnlyTheFirstReadAfterAGiveUpMayBeATail",
     Locale::Utf8,
     {{0, "\x1b["}, {1100, "1"}, {1200, "k"}},
     {'1', 'k'}},
    // A letter typed alone soon after a give-up cannot be told from a tail.
    {"LetterTypedAloneJustAfterAGiveUpIsTakenForItsTail",
     Locale::Utf8,
     {{0, "\x1b[12"},
      {SequenceQuiet + LateTailQuiet - 1, "k"},
      {SequenceQuiet + LateTailQuiet, "j"}},
     {'j'}},
    {"KeyTypedWellAfterAGiveUpCounts",
     Locale::Utf8,
     {{0, "\x1b[12"}, {SequenceQuiet + LateTailQuiet, "k"}},
     {'k'}},
    // The edge of the sequence wait (a second), on both sides.
    {"ProtocolKeyCompletedJustWithinTheSequenceWait",
     Locale::Utf8,
     {{0, "\x1b[27"}, {999, "u"}},
     {Esc}},
    {"ProtocolKeyTailAtTheSequenceWaitIsSwallowed",
     Locale::Utf8,
     {{0, "\x1b[27"}, {1000, "u"}},
     {}},
    {"DigitAtTheSequenceWaitIsAKey", Locale::Utf8, {{0, "\x1b["}, {1000, "1"}}, {'1'}},
    // A link that split a sequence right after its ESC: the next lone ESC
    // waits longer, so an ESC [ A split 40 ms after its ESC is no keys.
    {"CsiSplitAfterItsEscapeLengthensTheEscapeWait",
     Locale::Utf8,
     {{0, "\x1b"}, {10, "[B"}, {100, "\x1b"}, {140, "[A"}},
     {}},
    {"Ss3SplitAfterItsEscapeLengthensTheEscapeWait",
     Locale::Utf8,
     {{0, "\x1b"}, {10, "OA"}, {100, "\x1b"}, {140, "[A"}},
     {}},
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
    {"EscapeAndUtf8Merged", Locale::Utf8, {{0, "\x1b\xc3\xa9"}}, {Esc, 0xE9}},
    // The kitty keyboard protocol (flags 1) as kitty and foot send it; foot
    // adds NumLock (128) to every key's modifiers, kitty to Ctrl+C's.
    {"KittyEscape", Locale::Utf8, {{0, "\x1b[27u"}}, {Esc}},
    {"KittyCtrlC", Locale::Utf8, {{0, "\x1b[99;133u"}}, {}, true},
    {"FootEscape", Locale::Utf8, {{0, "\x1b[27;129u"}}, {Esc}},
    {"FootEnterTabBackspace",
     Locale::Utf8,
     {{0, "\x1b[13;129u\x1b[9;129u\x1b[127;129u"}},
     {13, 9, 8}},
    {"FootCtrlC", Locale::Utf8, {{0, "\x1b[99;5u"}}, {}, true},
    {"ProtocolEscapesInARow", Locale::Utf8, {{0, "\x1b[27u\x1b[27u"}}, {Esc, Esc}},
    {"ProtocolLettersAndDigits",
     Locale::Utf8,
     {{0, "\x1b[107;129u\x1b[49u\x1b[107;2u"}},
     {'k', '1', 'K'}},
    {"ProtocolLockBitsAreNoModifiers",
     Locale::Utf8,
     {{0, "\x1b[27;65u\x1b[27;193u\x1b[106;65u\x1b[106;193u"}},
     {Esc, Esc, 'j', 'j'}},
    {"ProtocolCtrlLetters",
     Locale::Utf8,
     {{0, "\x1b[97;5u\x1b[122;133u\x1b[99;6u"}},
     {1, 26},
     true},
    {"ProtocolAltAndSuperKeysYieldNothing",
     Locale::Utf8,
     {{0, "\x1b[107;3u\x1b[27;3u\x1b[107;9u\x1b[99;7u"}},
     {}},
    {"ProtocolReleaseAndFunctionKeysYieldNothing",
     Locale::Utf8,
     {{0, "\x1b[27;1:3u\x1b[57399;129u\x1b[57441;2u\x1b[u"}},
     {}},
    {"ProtocolShiftTabIsNoKey", Locale::Utf8, {{0, "\x1b[9;2u"}}, {}},
    // The fields are code[:alternates] ; modifiers[:event] ; text.
    {"ProtocolReleaseWithTextIsNoKey", Locale::Utf8, {{0, "\x1b[49;1:3;49u"}}, {}},
    {"ProtocolPressAndRepeatWithText",
     Locale::Utf8,
     {{0, "\x1b[49;1;49u\x1b[49;1:2;49u\x1b[50;;50u\x1b[51:35;1:1u"}},
     {'1', '1', '2', '3'}},
    {"ProtocolFieldsOfAnotherShapeAreNoKeys",
     Locale::Utf8,
     {{0, "\x1b[49;1;49;49u\x1b[49;1:4u\x1b[49;1;4=9u\x1b[49;1:3:1u"}},
     {}},
    {"OverlongProtocolKeyIsNoKey",
     Locale::Utf8,
     {{0, "\x1b[49:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0;1:3u"}},
     {}},
    {"ProtocolKeySplitAcrossReads", Locale::Utf8, {{0, "\x1b[27"}, {30, ";129"}, {60, "u"}}, {Esc}},
    {"ProtocolReplies",
     Locale::Utf8,
     {{0, "\x1b[1;1R\x1b[?0u\x1b[?62;c\x1b[?1u\x1b[?62;4;22c"}},
     {}},
    // Once the terminal speaks the protocol a lone ESC only begins a
    // sequence: a loaded machine may split Escape's ESC [ 27 u after the ESC.
    {"EscapeSplitAfterItsEsc",
     Locale::Utf8,
     {{0, "\x1b"}, {30, "[27u"}},
     {Esc},
     false,
     Keyboard::Protocol},
    {"EscapeSplitLongAfterItsEsc",
     Locale::Utf8,
     {{0, "\x1b"}, {200, "[27u"}, {300, "k"}},
     {Esc, 'k'},
     false,
     Keyboard::Protocol},
    {"LoneEscIsNoKey",
     Locale::Utf8,
     {{0, "\x1b"}, {SequenceQuiet + 100, "1"}},
     {'1'},
     false,
     Keyboard::Protocol},
    {"LateEscapeTailIsNoKeys",
     Locale::Utf8,
     {{0, "\x1b"}, {1500, "[27u"}, {1600, "k"}},
     {'k'},
     false,
     Keyboard::Protocol},
    {"KeysStillCount",
     Locale::Utf8,
     {{0, "\x1b[27u\x1b[107;129uj\x1b[A\x1bOB"}},
     {Esc, 'k', 'j'},
     false,
     Keyboard::Protocol},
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
    {"EscapeAndUtf8Merged", Locale::Narrow, {{0, "\x1b\xc3\xa9"}}, {Esc, 0xE9}},
    {"EscapeAndLatin1Merged", Locale::Narrow, {{0, "\x1b\xe9k"}}, {Esc, 0xE9, 'k'}},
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
    const DecodedInput out = Decode(DecoderFor(GetParam()), GetParam().Reads);
    EXPECT_EQ(out.Keys, GetParam().Keys);
    EXPECT_EQ(out.Break, GetParam().Break);
}

// The clock's 32-bit reading wraps after 24.8 days; the decoder's waits do
// not: every case gives the same keys with its reads just before the wrap.
TEST_P(DecoderTable, YieldsTheSameKeysAcrossTheClockWrap) {
    for (std::int64_t start : {(std::int64_t{1} << 31) - 10, (std::int64_t{1} << 32) - 10}) {
        const DecodedInput out = Decode(DecoderFor(GetParam()), GetParam().Reads, start);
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

TEST(KeyDecoder, EscapeWaitIsWithinFiftyMilliseconds) {
    EXPECT_LE(KeyDecoder::EscapeWaitMs, 50);
    EXPECT_LE(KeyDecoder::SplitLinkEscapeWaitMs, 50);
}

TEST(KeyDecoder, ProtocolEscapeNeedsNoWait) {
    KeyDecoder decoder;
    EXPECT_EQ(decoder.Feed("\x1b[27u", 1000).Keys, std::vector<int>{Esc});
    EXPECT_FALSE(decoder.Deadline().has_value());
}

TEST(KeyDecoder, AStartedSequenceWaitsTheSequenceWaitThenIsDropped) {
    KeyDecoder decoder;
    decoder.Feed("\x1b[1;5", 1000);
    EXPECT_EQ(decoder.Deadline(), 1000 + SequenceQuiet);
    EXPECT_TRUE(decoder.Expire(1000 + SequenceQuiet).Keys.empty());
    EXPECT_FALSE(decoder.Deadline().has_value());
}

// A link that split a sequence right after its ESC may split the next one
// there too: from then on a lone ESC waits longer, within the local bound.
TEST(KeyDecoder, ASplitAfterTheEscapeLengthensTheEscapeWait) {
    KeyDecoder decoder;
    EXPECT_EQ(decoder.EscapeWait(), Quiet);
    decoder.Feed("\x1b[A", 0);
    decoder.Feed("\x1bO", 100);
    decoder.Feed("B", 110);
    EXPECT_EQ(decoder.EscapeWait(), Quiet) << "split after the O, not after the ESC";
    decoder.Feed("\x1b", 200);
    EXPECT_TRUE(decoder.Feed("[A", 215).Keys.empty());
    EXPECT_EQ(decoder.EscapeWait(), KeyDecoder::SplitLinkEscapeWaitMs);
    decoder.Feed("\x1b", 300);
    EXPECT_EQ(decoder.Deadline(), 300 + KeyDecoder::SplitLinkEscapeWaitMs);
    EXPECT_TRUE(decoder.Expire(300 + KeyDecoder::SplitLinkEscapeWaitMs - 1).Keys.empty());
    EXPECT_EQ(decoder.Expire(300 + KeyDecoder::SplitLinkEscapeWaitMs).Keys, std::vector<int>{Esc});
}

// The start-up question's answer came late and split (its bytes 40 ms
// apart) after the console stopped waiting for it: while it is due, its ESC
// begins it, and no part of it is a key, not even its digits.
struct AnswerCase {
    const char* Name;
    std::vector<Read> Reads;
    std::vector<int> Keys;
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.Name; }

constexpr std::int64_t AnswerDueUntil = 1250;

const AnswerCase AnswerCases[] = {
    {"CursorReportSplitEveryByte",
     {{350, "\x1b"}, {390, "["}, {430, "1"}, {470, ";"}, {510, "1"}, {550, "R"}},
     {}},
    {"CursorReportCutAfterItsRow", {{350, "\x1b[1"}, {600, ";1R"}, {700, "k"}}, {'k'}},
    {"ProtocolAndFenceSplit", {{300, "\x1b"}, {400, "[?0u\x1b"}, {500, "[?62;c"}}, {}},
    {"KeysAfterTheAnswer", {{300, "\x1b"}, {340, "[1;1R"}, {400, "\x1bk"}}, {Esc, 'k'}},
    {"EscapeOnceTheAnswerIsNoLongerDue", {{AnswerDueUntil, "\x1b"}}, {Esc}},
};

class AnswerDueTable : public testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerDueTable, YieldsTheseKeys) {
    KeyDecoder decoder;
    decoder.ExpectAnswerUntil(AnswerDueUntil);
    std::vector<int> keys;
    std::int64_t last = 0;
    for (const Read& read : GetParam().Reads) {
        for (int key : decoder.Feed(read.Bytes, read.AtMs).Keys) keys.push_back(key);
        last = read.AtMs;
    }
    for (int key : decoder.Expire(last + 10'000).Keys) keys.push_back(key);
    EXPECT_EQ(keys, GetParam().Keys);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnswerDueTable, testing::ValuesIn(AnswerCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The program was busy (or the machine loaded) past the sequence wait: the
// tail is the first read, arriving with no wake-up at the deadline between.
TEST(KeyDecoder, ALateTailIsSwallowedWhenNothingWokeAtTheDeadline) {
    KeyDecoder decoder;
    EXPECT_TRUE(decoder.Feed("\x1b[12", 0).Keys.empty());
    EXPECT_TRUE(decoder.Feed(";40R", std::int64_t{5} * SequenceQuiet).Keys.empty());
    EXPECT_EQ(decoder.Feed("1", std::int64_t{5} * SequenceQuiet + 10).Keys, std::vector<int>{'1'});
}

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

// The console wakes at the deadline and gives up both; a key typed once a
// late tail is no longer looked for counts.
TEST(KeyDecoder, UnclosedPasteWithAHalfSequenceIsGivenUpToo) {
    KeyDecoder decoder;
    decoder.Feed("\x1b[200~abc\x1b[", 0);
    ASSERT_EQ(decoder.Deadline(), SequenceQuiet);
    EXPECT_TRUE(decoder.Expire(SequenceQuiet).Keys.empty());
    EXPECT_FALSE(decoder.Deadline().has_value());
    EXPECT_EQ(decoder.Feed("k", SequenceQuiet + LateTailQuiet).Keys, std::vector<int>{'k'});
}

TEST(KeyDecoder, EveryByteValueAloneIsSafe) {
    // No single byte may yield more than one key, and no byte but ESC itself
    // may ever yield Escape, in either kind of locale.
    for (bool utf8 : {true, false}) {
        for (int b = 0; b < 256; ++b) {
            const DecodedInput out =
                Decode(KeyDecoder(utf8), {{0, std::string(1, static_cast<char>(b))}});
            EXPECT_LE(out.Keys.size(), 1u) << b << (utf8 ? " in UTF-8" : " in Latin-1");
            if (b != Esc) {
                for (int key : out.Keys) EXPECT_NE(key, Esc) << b;
            }
        }
    }
}

}  // namespace
}  // namespace sqx
