/*
 * Checks how apvector constructs, copies, resizes and guards its bounds. The tests build vectors
 * of characters with letters and read them back with contents, so that expected values can be
 * written as strings. Where sharing of storage matters, they write through one vector and look at
 * the others, or compare element addresses. The death tests run a failing statement in a child
 * process and match its exit status and everything it wrote to standard error.
 */
#include "apvector.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "apstring.h"

using ::testing::ExitedWithCode;

namespace {

// The length comes from std::string, so the terminating null is left out: "abc" gives three
// elements, and "" gives an empty vector.
apvector<char> letters(const char* text) {
    apvector<char> v(static_cast<int>(std::string(text).size()));
    for (int k = 0; k < v.length(); ++k) {
        v[k] = text[k];
    }
    return v;
}

std::string contents(const apvector<char>& v) {
    std::string s;
    for (int k = 0; k < v.length(); ++k) {
        s += v[k];
    }
    return s;
}

// Writes straight to descriptor 2, so no stream buffer has to be flushed while the process is
// exiting. The 20 is the length of the text including its newline, and must change with it.
void markExitHandler() { (void)::write(2, "[exit handlers ran]\n", 20); }

}  // namespace

TEST(ApvectorTest, Construction) {
    EXPECT_EQ(apvector<char>().length(), 0);
    EXPECT_EQ(apvector<char>(0).length(), 0);
    EXPECT_EQ(apvector<char>(20).length(), 20);
    EXPECT_EQ(contents(apvector<char>(3, 'x')), "xxx");

    const apvector<apvector<char>> rows(4);
    ASSERT_EQ(rows.length(), 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(rows[k].length(), 0);
    }
}

TEST(ApvectorTest, SubscriptsReachTheSameElement) {
    apvector<int> v(3, 7);
    v[1] = 42;
    const apvector<int>& constant = v;
    EXPECT_EQ(constant[1], 42);
    // Equal addresses show that the const subscript returns a reference to the stored element, not
    // a copy of it.
    EXPECT_EQ(&constant[1], &v[1]);
}

TEST(ApvectorTest, CopiesAndAssignmentsAreIndependent) {
    apvector<char> source = letters("abc");
    apvector<char> copy(source);
    apvector<char> assigned(1, '?');
    assigned = source;
    EXPECT_NE(&copy[0], &source[0]);
    EXPECT_NE(&assigned[0], &source[0]);

    // Each write goes to a different index, so a shared array would show a letter from one of the
    // other two vectors in the strings below.
    copy[0] = 'X';
    assigned[1] = 'Y';
    source[2] = 'Z';
    EXPECT_EQ(contents(source), "abZ");
    EXPECT_EQ(contents(copy), "Xbc");
    EXPECT_EQ(contents(assigned), "aYc");
}

TEST(ApvectorTest, AssignmentTakesTheSourceLengthAndChains) {
    const apvector<char> seven = letters("abcdefg");
    apvector<char> three = letters("xyz");
    apvector<char> other;
    // Assignment groups from the right: three first grows from 3 to 7 elements, then its result is
    // assigned to other, which starts empty.
    other = three = seven;
    EXPECT_EQ(contents(three), "abcdefg");
    EXPECT_EQ(contents(other), "abcdefg");

    apvector<char> empty;
    three = empty;
    EXPECT_EQ(three.length(), 0);
}

TEST(ApvectorTest, SelfAssignmentChangesNothing) {
    apvector<char> v = letters("keep");
    const char* storage = &v[0];
    const apvector<char>& alias = v;
    v = alias;
    EXPECT_EQ(contents(v), "keep");
    // The address must be unchanged too: self-assignment may not swap in a new array, even one
    // with equal contents.
    EXPECT_EQ(&v[0], storage);
}

TEST(ApvectorTest, ResizeKeepsTheLeadingElements) {
    apvector<char> v = letters("abcd");
    v.resize(2);
    EXPECT_EQ(contents(v), "ab");
    // Growing back does not revive 'c' and 'd'. Only the first two elements are checked, as
    // nothing is promised here about the values of the new ones.
    v.resize(4);
    ASSERT_EQ(v.length(), 4);
    EXPECT_EQ(v[0], 'a');
    EXPECT_EQ(v[1], 'b');

    const char* before = &v[0];
    v.resize(4);  // the same length still gets a new array
    EXPECT_NE(&v[0], before);
    EXPECT_EQ(v[1], 'b');

    v.resize(0);
    EXPECT_EQ(v.length(), 0);
    apvector<char> fromDefault;
    fromDefault.resize(2);
    EXPECT_EQ(fromDefault.length(), 2);
}

TEST(ApvectorTest, RowsAreCopiedDeeply) {
    apvector<apvector<char>> source(2);
    source[0] = letters("ab");
    source[1] = letters("cde");

    apvector<apvector<char>> copy(source);
    // Starts with more rows than the source, so the assignment also has to shrink it from 5 to 2.
    apvector<apvector<char>> assigned(5);
    assigned = source;
    copy[0][0] = 'X';
    assigned[1][2] = 'Y';
    EXPECT_EQ(contents(source[0]), "ab");
    EXPECT_EQ(contents(source[1]), "cde");
    EXPECT_EQ(contents(copy[0]), "Xb");
    EXPECT_EQ(contents(assigned[1]), "cdY");
    EXPECT_EQ(assigned.length(), 2);

    const apvector<apvector<char>> filled(2, letters("row"));
    // The fill constructor must give each row its own copy of "row", not one array used twice.
    EXPECT_NE(&filled[0][0], &filled[1][0]);

    source.resize(3);  // rows carried over, the new one empty
    EXPECT_EQ(contents(source[1]), "cde");
    EXPECT_EQ(source[2].length(), 0);
}

TEST(ApvectorTest, ElementsThatOwnStorage) {
    apvector<apstring> v(2, apstring("word"));
    v[1] += apstring("s");
    apvector<apstring> copy(v);
    copy[0] = "changed";
    // The strings must survive the move to a new array, and copy, made earlier, must not notice
    // it.
    v.resize(3);
    EXPECT_STREQ(v[0].c_str(), "word");
    EXPECT_STREQ(v[1].c_str(), "words");
    EXPECT_EQ(v[2].length(), 0);
    EXPECT_STREQ(copy[0].c_str(), "changed");
    // Grows copy from 2 to 3 elements and replaces "changed" with "word" again.
    copy = v;
    EXPECT_STREQ(copy[0].c_str(), "word");
}

// The handler is registered in the child only, so it does not run when the test program itself
// ends. Its line after the error message shows that the process left through exit, which runs such
// handlers, and not through abort or _exit. With 20 elements the largest valid index is 19, so 20
// is the first bad one.
TEST(ApvectorDeathTest, BadIndexReportsAndExitsThroughTheNormalPath) {
    EXPECT_EXIT(
        {
            std::atexit(markExitHandler);
            apvector<char> v(20);
            v[20] = 'x';
        },
        ExitedWithCode(1), "^Illegal vector index: 20 max index = 19\n\\[exit handlers ran\\]\n$");
}

TEST(ApvectorDeathTest, BadIndexMessages) {
    // The reported maximum is the length minus one, hence -1 for an empty vector.
    EXPECT_EXIT(apvector<char>()[0], ExitedWithCode(1),
                "^Illegal vector index: 0 max index = -1\n$");
    EXPECT_EXIT(apvector<char>(5)[-1], ExitedWithCode(1),
                "^Illegal vector index: -1 max index = 4\n$");
    const apvector<int> constant(3, 1);
    EXPECT_EXIT(constant[3], ExitedWithCode(1), "^Illegal vector index: 3 max index = 2\n$");
    // The bound follows the current length: index 0 was valid before the resize and is not after
    // it.
    EXPECT_EXIT(
        {
            apvector<char> v(4, 'a');
            v.resize(0);
            v[0] = 'b';
        },
        ExitedWithCode(1), "^Illegal vector index: 0 max index = -1\n$");
    EXPECT_EXIT(apvector<apvector<char>>(2)[2], ExitedWithCode(1),
                "^Illegal vector index: 2 max index = 1\n$");
}

TEST(ApvectorDeathTest, SizesOutsideZeroTo32767AreRejected) {
    EXPECT_EXIT(apvector<char> v(-1), ExitedWithCode(1), "^Illegal vector size: -1\n$");
    EXPECT_EXIT(apvector<char> v(-3, 'x'), ExitedWithCode(1), "^Illegal vector size: -3\n$");
    EXPECT_EXIT(apvector<char> v(32768), ExitedWithCode(1), "^Illegal vector size: 32768\n$");
    EXPECT_EXIT(
        {
            apvector<char> v(2);
            v.resize(-2);
        },
        ExitedWithCode(1), "^Illegal vector size: -2\n$");
    // The largest accepted size, one below the rejected 32768. It runs in the test process itself,
    // as nothing should exit.
    EXPECT_EQ(apvector<char>(32767).length(), 32767);
}
