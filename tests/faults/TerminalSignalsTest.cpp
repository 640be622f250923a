// The terminal's signal handlers: what they record, and that they leave the
// process as they found it.
#include "TerminalSignals.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <csignal>

#include "ConsoleError.h"

namespace sqx {
namespace {

// The counts show which callbacks Handle made, apart from the resize it reports by its result.
struct CountingClient : TerminalSignals::Client {
    void Stopping() override { ++stops; }
    void Continued() override { ++continues; }
    int stops = 0;
    int continues = 0;
};

// A null new action makes sigaction only read the current one, so asking changes nothing.
void (*HandlerOf(int signal))(int) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

// An address that is neither the default nor the ignore action, so a test can tell that this very
// handler was put back.
void Elsewhere(int) {}

// The zero timeout makes poll answer at once, so an empty descriptor doesn't hold up the test.
bool Readable(int fd) {
    pollfd in{fd, POLLIN, 0};
    return poll(&in, 1, 0) == 1 && (in.revents & POLLIN);
}

TEST(TerminalSignals, PutBackWhatTheyReplacedWhenTheyEnd) {
    stack_t stackBefore{};
    sigaltstack(nullptr, &stackBefore);
    struct sigaction before[3]{};
    const int signals[3] = {SIGUSR1, SIGHUP, SIGWINCH};
    // These two start away from the default action, so an end that merely reset signals to the
    // default would fail the comparison below.
    std::signal(SIGUSR1, Elsewhere);
    std::signal(SIGHUP, SIG_IGN);
    for (int i = 0; i < 3; ++i) sigaction(signals[i], nullptr, &before[i]);
    {
        // The handlers last only for this block. They must be gone before the comparisons that
        // follow it.
        const TerminalSignals handled;
        EXPECT_NE(HandlerOf(SIGUSR1), Elsewhere);
        EXPECT_NE(HandlerOf(SIGHUP), SIG_IGN);
        EXPECT_NE(HandlerOf(SIGWINCH), before[2].sa_handler);
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(HandlerOf(signals[i]), before[i].sa_handler) << signals[i];
    stack_t stack{};
    sigaltstack(nullptr, &stack);
    EXPECT_EQ(stack.ss_sp, stackBefore.ss_sp) << "the handlers' stack is still given";
    EXPECT_EQ(stack.ss_flags, stackBefore.ss_flags);
    // Signal actions belong to the whole process, so they are reset for the tests that run after
    // this one.
    std::signal(SIGUSR1, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
}

TEST(TerminalSignals, ASecondAtOnceIsRefusedAndTheFirstKeepsItsOwn) {
    const TerminalSignals first;
    stack_t before{};
    sigaltstack(nullptr, &before);
    const auto handler = HandlerOf(SIGWINCH);
    // A constructor that throws gets no destructor call, so nothing would later undo a half-made
    // second object. The checks below make sure that the first one's stack and handler are still
    // in place.
    EXPECT_THROW(TerminalSignals second, ConsoleError);
    stack_t after{};
    sigaltstack(nullptr, &after);
    EXPECT_EQ(after.ss_sp, before.ss_sp);
    EXPECT_EQ(after.ss_flags, before.ss_flags);
    EXPECT_EQ(HandlerOf(SIGWINCH), handler);
}

TEST(TerminalSignals, AResizeWakesTheConsoleAndIsReportedOnce) {
    TerminalSignals handled;
    CountingClient client;
    EXPECT_FALSE(Readable(handled.WakeFd()));
    // raise returns only after the handler has run, so the descriptor can be checked straight
    // away. The first Handle then empties it and reports the resize, and the second finds nothing
    // left.
    raise(SIGWINCH);
    EXPECT_TRUE(Readable(handled.WakeFd()));
    EXPECT_TRUE(handled.Handle(client));
    EXPECT_FALSE(Readable(handled.WakeFd()));
    EXPECT_FALSE(handled.Handle(client));
    EXPECT_EQ(client.continues, 0);
}

TEST(TerminalSignals, AContinueFromOutsideTakesTheTerminalAgain) {
    TerminalSignals handled;
    CountingClient client;
    // The process never stopped, so Continued comes without a Stopping before it, and the false
    // result says that no resize was seen.
    raise(SIGCONT);
    EXPECT_FALSE(handled.Handle(client));
    EXPECT_EQ(client.continues, 1);
    EXPECT_EQ(client.stops, 0);
}

TEST(TerminalSignals, BlockedHoldsTheSignalUntilItEnds) {
    TerminalSignals handled;
    CountingClient client;
    {
        // The signal stays pending while this object lives and is delivered when the block ends,
        // before the next check.
        const TerminalSignals::Blocked blocked;
        raise(SIGWINCH);
        EXPECT_FALSE(Readable(handled.WakeFd()));
    }
    EXPECT_TRUE(Readable(handled.WakeFd()));
    EXPECT_TRUE(handled.Handle(client));
}

}  // namespace
}  // namespace sqx
