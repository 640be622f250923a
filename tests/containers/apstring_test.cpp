/*
 * Pins down how apstring behaves: copying, buffer growth, substrings, searching, comparison,
 * stream input and output, and its fatal errors. Several tests watch the address of c_str() to see
 * when a buffer is replaced, which makes the growth rule part of what is tested. Text is carried
 * by length and not up to the first NUL, with a limit of 32767 characters. Misuse ends the process
 * in one of two ways, both tested in child processes: a message and exit code 1, or a failed
 * apassert and exit code 3.
 */
#include "apstring.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iterator>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "apassert.h"

using ::testing::ExitedWithCode;

namespace {

// Takes the length along, so NULs inside the text are compared too; building from c_str() alone
// would stop at the first one.
std::string text(const apstring& s) { return std::string(s.c_str(), s.length()); }

// The address as a number, because it is compared after the buffer may have been freed, when the
// old pointer itself may no longer be used.
std::uintptr_t bufferOf(const apstring& s) { return reinterpret_cast<std::uintptr_t>(s.c_str()); }

// Shows in a death test's output that the process left through exit().
void markExitHandler() { (void)::write(2, "[exit handlers ran]\n", 20); }

void markHook() { (void)::write(2, "[hook ran]\n", 11); }

}  // namespace

// --- construction, copies and assignment ---------------------------------

TEST(ApstringTest, DefaultAndTextConstruction) {
    const apstring empty;
    EXPECT_EQ(empty.length(), 0);
    EXPECT_STREQ(empty.c_str(), "");

    const apstring hello("hello");
    EXPECT_EQ(hello.length(), 5);
    EXPECT_STREQ(hello.c_str(), "hello");
    EXPECT_EQ(hello[0], 'h');
    EXPECT_EQ(hello[4], 'o');
}

TEST(ApstringTest, CopiesAndAssignmentsAreIndependent) {
    apstring source("abc");
    apstring copy(source);
    // Starts with the longer text, so the shorter one must replace it without leaving a tail: the
    // length has to come out as 3.
    apstring assigned("a much longer text than the source");
    assigned = source;
    EXPECT_NE(bufferOf(copy), bufferOf(source));
    EXPECT_NE(bufferOf(assigned), bufferOf(source));

    copy[0] = 'X';
    assigned[1] = 'Y';
    source[2] = 'Z';
    EXPECT_STREQ(source.c_str(), "abZ");
    EXPECT_STREQ(copy.c_str(), "Xbc");
    EXPECT_STREQ(assigned.c_str(), "aYc");
    EXPECT_EQ(assigned.length(), 3);
}

TEST(ApstringTest, SelfAssignmentKeepsTheText) {
    // The reference makes this an assignment of the object to itself; the text must not be
    // released or overwritten before it is read.
    apstring s("same");
    const apstring& alias = s;
    s = alias;
    EXPECT_STREQ(s.c_str(), "same");
    EXPECT_EQ(s.length(), 4);
}

TEST(ApstringTest, AssignmentFromItsOwnTail) {
    apstring s("abcdef");
    // The source lies inside the string's own buffer and overlaps the place it is copied to:
    // "cdef" moves two bytes down. Freeing or clearing the buffer first would destroy it.
    s = s.c_str() + 2;
    EXPECT_STREQ(s.c_str(), "cdef");
    EXPECT_EQ(s.length(), 4);
}

TEST(ApstringTest, AssignmentFromACharacter) {
    apstring s("long text");
    s = 'q';
    EXPECT_STREQ(s.c_str(), "q");
    EXPECT_EQ(s.length(), 1);
}

// The buffer is replaced only when the new text does not fit; c_str() shows
// which buffer is in use (a new one is always taken before the old is freed).
TEST(ApstringTest, AssignmentReusesABufferThatIsLargeEnough) {
    apstring s("abcdef");  // 7 bytes
    const std::uintptr_t original = bufferOf(s);
    s = "xy";
    EXPECT_EQ(bufferOf(s), original);
    // Six characters and the terminator need exactly the 7 bytes there are.
    s = apstring("123456");
    EXPECT_EQ(bufferOf(s), original);
    s = 'c';
    EXPECT_EQ(bufferOf(s), original);
    EXPECT_STREQ(s.c_str(), "c");
    // Seven characters need 8 bytes, one more than the buffer has.
    s = "1234567";
    EXPECT_NE(bufferOf(s), original);
    EXPECT_STREQ(s.c_str(), "1234567");

    apstring fresh;  // 1 byte: even one character needs a new buffer
    const std::uintptr_t oneByte = bufferOf(fresh);
    fresh = 'c';
    EXPECT_NE(bufferOf(fresh), oneByte);
}

TEST(ApstringTest, ACopyGetsABufferOfExactlyItsLength) {
    apstring grown;
    grown += 'a';
    grown += 'b';
    grown += 'c';
    grown += 'd';  // capacity 10 by now
    // The copy has room for "abcd" and its terminator, 5 bytes, and doesn't take over the spare
    // room of the original.
    apstring copy(grown);

    const std::uintptr_t grownBuffer = bufferOf(grown);
    const std::uintptr_t copyBuffer = bufferOf(copy);
    // Needs 6 bytes: the original has them, the copy must take a new buffer.
    grown += 'e';
    copy += 'e';
    EXPECT_EQ(bufferOf(grown), grownBuffer);
    EXPECT_NE(bufferOf(copy), copyBuffer);
    EXPECT_STREQ(copy.c_str(), "abcde");
}

// --- appending --------------------------------------------------------------

TEST(ApstringTest, OneCharacterAtATimeDoublesTheBuffer) {
    // The buffer is replaced exactly when the length reaches the capacity, so
    // the lengths at which it changes are the successive capacities; past
    // 24574 the doubling is held at the 32768-byte ceiling.
    const std::vector<int> expected = {1,   4,   10,   22,   46,   94,    190,
                                       382, 766, 1534, 3070, 6142, 12286, 24574};
    // Appending character n needs n + 1 bytes. When that no longer fits, the new capacity is twice
    // the need: 1 gives 4, 4 gives 10, 10 gives 22. At 24574 the doubled need would be 49150, so
    // the ceiling of 32768 applies, which is enough for the remaining characters.
    apstring s;
    std::vector<int> replacedAt;
    for (int n = 1; n <= 32767; ++n) {
        const std::uintptr_t before = bufferOf(s);
        s += static_cast<char>('a' + n % 26);
        if (bufferOf(s) != before) {
            replacedAt.push_back(n);
        }
    }
    EXPECT_EQ(replacedAt, expected);
    ASSERT_EQ(s.length(), 32767);
    EXPECT_EQ(s[0], 'b');
    // Index 32766 holds the character appended when n was 32767.
    EXPECT_EQ(s[32766], static_cast<char>('a' + 32767 % 26));
    // Finds the first NUL at the very end, so the terminator is in place and no gap was left by
    // the moves between buffers.
    EXPECT_EQ(std::strlen(s.c_str()), 32767u);
}

// Unlike a single character, appended text gets no spare room, so the very next character forces a
// new buffer.
TEST(ApstringTest, AppendingTextTakesExactlyTheRoomItNeeds) {
    apstring s("ab");
    s += apstring("cd");  // 5 bytes, full
    const std::uintptr_t exact = bufferOf(s);
    s += 'e';
    EXPECT_NE(bufferOf(s), exact);
    EXPECT_STREQ(s.c_str(), "abcde");
}

TEST(ApstringTest, AppendingAndConcatenation) {
    apstring s("ab");
    // Source and target are the same object: the old text has to be read before its buffer is
    // given up, and the length to append must be the one from before the call.
    s += s;
    EXPECT_STREQ(s.c_str(), "abab");
    EXPECT_EQ(s.length(), 4);

    apstring big("xyz");  // self-append into a buffer that must grow and one that need not
    big += big;
    big += big.substr(0, 1);
    EXPECT_STREQ(big.c_str(), "xyzxyzx");

    apstring unchanged("text");
    unchanged += apstring();
    EXPECT_STREQ(unchanged.c_str(), "text");
    apstring empty;
    empty += apstring("text");
    EXPECT_STREQ(empty.c_str(), "text");

    const apstring yz("yz");
    // A character may stand on either side of the plus; the operands stay as they were, as the
    // last check on yz shows.
    EXPECT_STREQ(('x' + yz).c_str(), "xyz");
    EXPECT_STREQ((yz + 'x').c_str(), "yzx");
    EXPECT_STREQ((yz + apstring("ab")).c_str(), "yzab");
    EXPECT_STREQ(yz.c_str(), "yz");
}

// --- substr and find --------------------------------------------------------

TEST(ApstringTest, SubstrClampsItsRange) {
    struct Case {
        const char* source;
        int pos;
        int len;
        const char* expected;
    };
    // A negative position becomes 0 while the length is kept: (-2, 3) gives "hel", not "h". A
    // negative length gives empty text. With a length of INT_MAX, the sum of position and length
    // would overflow an int, so the range has to be clamped without relying on that sum.
    const Case cases[] = {
        {"hello", 1, 3, "ell"},
        {"hello", 3, 10, "lo"},
        // Past the end but not past the length: clamped to the end as well.
        {"hello", 3, 4, "lo"},
        {"hello", 1, 5, "ello"},
        {"hello", -2, 3, "hel"},
        {"hello", 5, 1, ""},
        {"hello", 2, 0, ""},
        {"hello", 0, 5, "hello"},
        {"hello", 4, 1, "o"},
        {"hello", 1, -1, ""},
        {"hello", 100, 2, ""},
        {"hello", 2, INT_MAX, "llo"},
        {"hello", INT_MIN, 2, "he"},
        {"hello", -1, INT_MAX, "hello"},
        {"", 0, 3, ""},
        {"", -1, 1, ""},
    };
    for (const Case& c : cases) {
        const apstring result = apstring(c.source).substr(c.pos, c.len);
        EXPECT_STREQ(result.c_str(), c.expected) << c.source << " " << c.pos << " " << c.len;
        // Checked apart from the text, because the comparison above it stops at the first NUL.
        EXPECT_EQ(result.length(), static_cast<int>(std::strlen(c.expected)));
    }
}

TEST(ApstringTest, FindText) {
    struct Case {
        const char* source;
        const char* pattern;
        int expected;
    };
    // An empty pattern is found at 0, even in empty text. For "aab" in "aaab" the try at 0 fails
    // on its third character, and the search must go on from 1, not from behind the part that
    // matched.
    const Case cases[] = {
        {"hello", "", 0},          {"", "", 0},          {"", "a", npos},    {"hello", "hello", 0},
        {"hello", "hello!", npos}, {"hello", "llo", 2},  {"hello", "lo", 3}, {"hello", "l", 2},
        {"abab", "ab", 0},         {"xabab", "bab", 2},  {"aaab", "aab", 1}, {"hello", "xyz", npos},
        {"hello", "oh", npos},     {"Hello", "h", npos},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(apstring(c.source).find(apstring(c.pattern)), c.expected)
            << c.source << " / " << c.pattern;
    }
    // Callers may test for a negative result, as npos is a plain -1.
    EXPECT_EQ(npos, -1);
}

TEST(ApstringTest, FindCharacter) {
    const apstring hello("hello");
    EXPECT_EQ(hello.find('h'), 0);
    EXPECT_EQ(hello.find('l'), 2);
    EXPECT_EQ(hello.find('o'), 4);
    EXPECT_EQ(hello.find('z'), npos);
    // The terminator is not part of the text, so looking for NUL finds nothing here.
    EXPECT_EQ(hello.find('\0'), npos);
    EXPECT_EQ(apstring().find('a'), npos);
}

// --- comparisons ------------------------------------------------------------

TEST(ApstringTest, ComparisonsFollowUnsignedByteOrder) {
    struct Case {
        const char* lhs;
        const char* rhs;
        int order;  // sign of lhs compared with rhs
    };
    // Bytes from 0x80 up sort after ASCII: "~" is less than "\x80". Compared as signed chars they
    // would be negative and come first. A text that is a prefix of another is the lesser one.
    const Case cases[] = {
        {"abc", "abc", 0},    {"", "", 0},        {"ABC", "abc", -1}, {"Z", "a", -1},
        {"ab", "abc", -1},    {"", "a", -1},      {"abd", "abc", 1},  {"~", "\x80", -1},
        {"\x7f", "\xff", -1}, {"a\xe9", "az", 1}, {"b", "abc", 1},
    };
    for (const Case& c : cases) {
        // Runs the pair both ways round with the sign turned, so the six operators are checked
        // against each other too.
        for (const bool swapped : {false, true}) {
            const apstring lhs(swapped ? c.rhs : c.lhs);
            const apstring rhs(swapped ? c.lhs : c.rhs);
            const int order = swapped ? -c.order : c.order;
            SCOPED_TRACE(std::string(lhs.c_str()) + " vs " + rhs.c_str());
            EXPECT_EQ(lhs == rhs, order == 0);
            EXPECT_EQ(lhs != rhs, order != 0);
            EXPECT_EQ(lhs < rhs, order < 0);
            EXPECT_EQ(lhs <= rhs, order <= 0);
            EXPECT_EQ(lhs > rhs, order > 0);
            EXPECT_EQ(lhs >= rhs, order >= 0);
        }
    }
}

// --- stream output and input ------------------------------------------------

TEST(ApstringTest, OutputHonoursWidthAndFillAsACharacterArrayDoes) {
    const apstring abc("abc");
    for (const bool left : {false, true}) {
        std::ostringstream viaString;
        std::ostringstream viaArray;
        for (std::ostringstream* os : {&viaString, &viaArray}) {
            *os << std::setfill('*') << (left ? std::left : std::right) << std::setw(6);
        }
        // The width applies to the first item and is then reset, so the second "abc" gets no
        // padding. The array stream shows the standard behaviour to match.
        viaString << abc << '|' << abc;
        viaArray << "abc" << '|' << "abc";
        EXPECT_EQ(viaString.str(), viaArray.str());
        EXPECT_EQ(viaString.str(), left ? "abc***|abc" : "***abc|abc");
    }
    std::ostringstream narrow;
    // A width below the length must not cut the text.
    narrow << std::setw(2) << abc;
    EXPECT_EQ(narrow.str(), "abc");
}

TEST(ApstringTest, WordInput) {
    struct Case {
        const char* input;
        std::vector<std::string> words;  // read one after another
        bool failedAfter;                // stream state after the last word
        const char* rest;                // what is left unread
    };
    // A word ended by white space leaves that character unread. A word ended by the end of the
    // input is delivered, but the stream is marked as failed, so a caller that tests the stream
    // after reading would take the last word for a failure.
    const Case cases[] = {
        {"   hello world", {"hello"}, false, " world"},
        {"   hello world", {"hello", "world"}, true, ""},
        {" \t\n\v\f\rword\tnext", {"word"}, false, "\tnext"},
        {"a\nb\vc\fd\re", {"a", "b", "c", "d", "e"}, true, ""},
        {"one two\n", {"one", "two"}, false, "\n"},
        // Bytes of 128 or more, and other control bytes, are part of a word.
        {"a\xa0"
         "b\x85\x1c"
         "c d",
         {"a\xa0"
          "b\x85\x1c"
          "c"},
         false,
         " d"},
        {"abcdefghijklmnopqrstuvwxyz0123456789 ",
         {"abcdefghijklmnopqrstuvwxyz0123456789"},
         false,
         " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::istringstream in(c.input);
        apstring word;
        for (const std::string& expected : c.words) {
            in >> word;
            EXPECT_EQ(text(word), expected);
        }
        EXPECT_EQ(in.fail(), c.failedAfter);
        in.clear();
        // Reads straight from the buffer, so leading white space in the rest is kept and compared.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.rest);
    }
}

TEST(ApstringTest, WordInputAtTheEndOfTheInputFailsAndLeavesTheWordEmpty) {
    for (const char* input : {"", "   \n\t"}) {
        std::istringstream in(input);
        // The old text must go even though no word is read.
        apstring word("old");
        in >> word;
        EXPECT_TRUE(in.fail());
        EXPECT_EQ(word.length(), 0);
    }
}

TEST(ApstringTest, WordInputWithoutSkippingTakesTheFirstCharacterAsItIs) {
    // With skipping off, the leading blank is taken as the word's first character; the next blank
    // ends the word as usual.
    std::istringstream in(" ab cd");
    apstring word;
    in >> std::noskipws >> word;
    EXPECT_STREQ(word.c_str(), " ab");
}

// A stream whose locale calls 'x' white space and the blank not: words must
// still break at exactly the six white-space characters.
TEST(ApstringTest, WordInputIgnoresTheStreamsLocale) {
    struct OddSpace : std::ctype<char> {
        static const mask* table() {
            // Static, because the ctype facet keeps a pointer to the table and does not copy it,
            // so the table has to outlive the stream's locale.
            static std::vector<mask> odd(classic_table(), classic_table() + table_size);
            odd[static_cast<unsigned char>('x')] |= space;
            odd[static_cast<unsigned char>(' ')] &= ~space;
            odd[0xa0] |= space;
            return odd.data();
        }
        OddSpace() : std::ctype<char>(table()) {}
    };
    // By this locale the word would keep its leading blanks and break at 'x'. The literal is split
    // because "\xa0c" would be read as one longer hexadecimal escape.
    std::istringstream in(
        "  axb\xa0"
        "c d");
    // The locale takes ownership of the facet and deletes it with its last user.
    in.imbue(std::locale(in.getloc(), new OddSpace));
    apstring word;
    in >> word;
    EXPECT_STREQ(word.c_str(),
                 "axb\xa0"
                 "c");
}

TEST(ApstringTest, LineInput) {
    struct Case {
        const char* input;
        std::vector<std::string> lines;
        bool failedAfter;
    };
    // The line feed is consumed but not stored, and a carriage return before it stays in the line.
    // Text without a final line feed is delivered with the stream marked as failed, just as for
    // words.
    const Case cases[] = {
        {"abc\n", {"abc"}, false},
        {"\n", {""}, false},
        {"\n\nx\n", {"", "", "x"}, false},
        {"  a b\tc\r\n", {"  a b\tc\r"}, false},
        {"one\ntwo\n", {"one", "two"}, false},
        {"last", {"last"}, true},
        {"", {""}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::istringstream in(c.input);
        // Holds text beforehand, so an empty line must really clear it.
        apstring line("old");
        for (const std::string& expected : c.lines) {
            getline(in, line);
            EXPECT_EQ(text(line), expected);
        }
        EXPECT_EQ(in.fail(), c.failedAfter);
        in.clear();
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");  // line feeds consumed
    }
}

TEST(ApstringTest, LongLineInput) {
    // Long enough to make the buffer grow many times; the short line read next into the same
    // string must leave nothing of it behind.
    const std::string long_line(5000, 'q');
    std::istringstream in(long_line + "\nnext");
    apstring line;
    getline(in, line);
    EXPECT_EQ(text(line), long_line);
    getline(in, line);
    EXPECT_STREQ(line.c_str(), "next");
}

// --- a NUL inside a string is carried like any other character ------------

TEST(ApstringTest, ANulCharacterIsCarriedFaithfully) {
    apstring s("ab");
    s += '\0';
    s += 'c';
    ASSERT_EQ(s.length(), 4);
    EXPECT_EQ(s[2], '\0');

    apstring copy(s);
    apstring assigned;
    assigned = s;
    const apstring doubled = s + s;
    // The explicit count is needed, as std::string made from the literal alone would end at the
    // NUL.
    EXPECT_EQ(text(copy), std::string("ab\0c", 4));
    EXPECT_EQ(text(assigned), std::string("ab\0c", 4));
    EXPECT_EQ(text(doubled), std::string("ab\0cab\0c", 8));
    EXPECT_EQ(text(s.substr(2, 5)), std::string("\0c", 2));

    EXPECT_EQ(s.find('\0'), 2);
    EXPECT_EQ(s.find(s.substr(2, 2)), 2);
    // The request for 4 characters is cut to the 3 that exist, "b\0c", and that pattern is found
    // at 1 in the doubled text.
    EXPECT_EQ(doubled.find(s.substr(1, 4)), 1);
    EXPECT_TRUE(s > apstring("ab"));
    // The two differ only behind the NUL, 'c' against 'd', so a comparison that stopped there
    // would call them equal.
    EXPECT_TRUE(s < apstring("ab") + '\0' + 'd');
    EXPECT_TRUE(copy == s);

    std::ostringstream out;
    out << s;
    EXPECT_EQ(out.str(), std::string("ab\0c", 4));
}

// --- the length limit -------------------------------------------------------

TEST(ApstringTest, HoldsUpTo32767Characters) {
    // With its terminator this fills the 32768-byte ceiling exactly.
    const std::string longest(32767, 'z');
    apstring s(longest.c_str());
    EXPECT_EQ(s.length(), 32767);
    apstring t;
    t = longest.c_str();
    // Reaches the limit by appending: 32000 + 767 = 32767.
    apstring u(longest.substr(0, 32000).c_str());
    u += apstring(longest.substr(0, 767).c_str());
    EXPECT_EQ(u.length(), 32767);
    EXPECT_TRUE(s == t && t == u);
}

TEST(ApstringDeathTest, PassingTheLengthLimitEndsTheProgram) {
    // One character over the limit. The cases below get there by construction, assignment,
    // appending and word input, and each must report the length that was refused.
    const std::string tooLong(32768, 'z');
    const char* message = "^apstring too long: 32768 characters, limit 32767\n$";
    EXPECT_EXIT(apstring s(tooLong.c_str()), ExitedWithCode(1), message);
    EXPECT_EXIT(
        {
            apstring s;
            s = tooLong.c_str();
        },
        ExitedWithCode(1), message);
    // Skipping one character leaves a string of exactly 32767, so it is the appended one that
    // fails.
    EXPECT_EXIT(
        {
            apstring s(tooLong.c_str() + 1);
            s += 'z';
        },
        ExitedWithCode(1), message);
    // 16384 characters are well within the limit; doubling them gives 32768.
    EXPECT_EXIT(
        {
            apstring s(tooLong.c_str() + 16384);
            s += s;
        },
        ExitedWithCode(1), "^apstring too long: 32768 characters");
    EXPECT_EXIT(
        {
            std::istringstream in(tooLong);
            apstring word;
            in >> word;
        },
        ExitedWithCode(1), message);
}

// --- fatal errors -----------------------------------------------------------

TEST(ApstringDeathTest, BadIndexReportsAndExitsThroughTheNormalPath) {
    // Index 3 is where the terminator of "abc" stands, and it is refused like any index outside
    // the text. The exit handler runs after the message.
    EXPECT_EXIT(
        {
            std::atexit(markExitHandler);
            apstring s("abc");
            s[3] = 'x';
        },
        ExitedWithCode(1), "^index out of range: 3 string: abc\n\\[exit handlers ran\\]\n$");
}

TEST(ApstringDeathTest, BadIndexMessages) {
    EXPECT_EXIT(apstring()[0], ExitedWithCode(1), "^index out of range: 0 string: \n$");
    EXPECT_EXIT(apstring("abc")[-1], ExitedWithCode(1), "^index out of range: -1 string: abc\n$");
    const apstring constant("hello");
    EXPECT_EXIT(constant[5], ExitedWithCode(1), "^index out of range: 5 string: hello\n$");
    // A value that does not fit in 16 bits must be reported unchanged.
    EXPECT_EXIT(constant[-40000], ExitedWithCode(1),
                "^index out of range: -40000 string: hello\n$");
}

// A line number, in GoogleTest's POSIX regular expressions and in the simple
// ones it has on Windows, which know no brackets.
#if GTEST_USES_SIMPLE_RE
#define LINE_NUMBER "\\d+"
#else
#define LINE_NUMBER "[0-9]+"
#endif

TEST(ApstringDeathTest, NullTextFailsTheAssertion) {
    const char* none = nullptr;
    // The check sits in the string's own source file, so the report names apstring.cpp and not the
    // caller. The position in that file is matched loosely, so edits there don't break this test.
    const char* report =
        "^\\[hook ran\\]\nAssertion failed: s != 0, file apstring\\.cpp, line " LINE_NUMBER
        "\nProgram Aborted\n$";
    EXPECT_EXIT(
        {
            apSetAbortHook(markHook);
            apstring s(none);
        },
        ExitedWithCode(3), report);
    // Assignment makes the same check as the constructor, even when the string already holds text.
    EXPECT_EXIT(
        {
            apSetAbortHook(markHook);
            apstring s("text");
            s = none;
        },
        ExitedWithCode(3), report);
}
