/*
 * Checks that a passing apassert evaluates its condition once and that a failing one calls the
 * hook, reports to standard error and exits with code 3. The failing checks run as death tests in
 * a child process, so hooks and exit handlers set there don't reach the other tests.
 */
#include "apassert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Writes to the descriptor directly, so the mark appears at once and doesn't depend on a stdio
// buffer being flushed.
void markHook() { (void)::write(2, "[hook ran]\n", 11); }

void markExitHandler() { (void)::write(2, "[exit handlers ran]\n", 20); }

}  // namespace

TEST(ApassertTest, PassingCheckEvaluatesItsConditionOnce) {
    int evaluations = 0;
    apassert(++evaluations == 1);
    EXPECT_EQ(evaluations, 1);
}

// The file is named as itself, without the directories it was built in.
TEST(ApassertDeathTest, ReportsTheConditionFileAndLineOfTheCheck) {
    // The check must stay on the source line right after the one holding __LINE__, or the + 1 no
    // longer matches. The plus signs of the condition are escaped because the text is a regular
    // expression.
    const std::string expected =
        "^Assertion failed: 1 \\+ 1 == 3, file apassert_test\\.cpp, line " +
        std::to_string(__LINE__ + 1) + "\nProgram Aborted\n$";
    EXPECT_EXIT(apassert(1 + 1 == 3), ExitedWithCode(3), expected);
}

TEST(ApassertDeathTest, CallsTheHookFirstAndSkipsExitHandlersAndStreamFlushing) {
    EXPECT_EXIT(
        {
            std::atexit(markExitHandler);
            apSetAbortHook(markHook);
            // Fully buffered text that only an orderly exit would flush.
            std::setvbuf(stderr, nullptr, _IOFBF, 4096);
            std::fputs("[stdio flushed]", stderr);
            apassert(false);
        },
        ExitedWithCode(3),
        AllOf(
            ContainsRegex("^\\[hook ran\\]\nAssertion failed: false, file .*\nProgram Aborted\n$"),
            Not(HasSubstr("[exit handlers ran]")), Not(HasSubstr("[stdio flushed]"))));
}

// The pattern is anchored at the start, so output from the hook ahead of the message would fail
// the match.
TEST(ApassertDeathTest, ARemovedHookIsNotCalled) {
    EXPECT_EXIT(
        {
            apSetAbortHook(markHook);
            apSetAbortHook(nullptr);
            apassert(false);
        },
        ExitedWithCode(3), "^Assertion failed: false, file ");
}
