// Ctrl+C handling of the standalone program: a SIGINT that lands on a thread
// blocked in a read must not break the read off once the handler restarts
// system calls, and a default disposition is left alone. SIGTERM and SIGHUP
// reach the same handler; a SIGHUP ignored from the start stays ignored.
#include <gtest/gtest.h>

#include "processor/KeyboardBreak.h"

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace
{
// Atomic because the handler can run on the reader thread while the main thread polls the count.
std::atomic<int> breaksSeen { 0 };

// Like JUCE's standalone handler: it only notes the break.
void noteBreak (int) { ++breaksSeen; }

// Saves the SIGINT, SIGTERM and SIGHUP dispositions before each test and restores them afterwards,
// so handlers installed here do not stay in place for later tests in the same process.
class KeyboardBreakTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A null new action makes sigaction only read the current disposition.
        ASSERT_EQ (sigaction (SIGINT, nullptr, &previous), 0);
        ASSERT_EQ (sigaction (SIGTERM, nullptr, &previousTermination), 0);
        ASSERT_EQ (sigaction (SIGHUP, nullptr, &previousHangUp), 0);
    }

    void TearDown() override
    {
        sigaction (SIGINT, &previous, nullptr);
        sigaction (SIGTERM, &previousTermination, nullptr);
        sigaction (SIGHUP, &previousHangUp, nullptr);
    }

    // Without SA_RESTART, as JUCE installs its handler.
    static void install (void (*handler) (int))
    {
        struct sigaction action {};
        action.sa_handler = handler;
        // An empty mask means no other signal is blocked while the handler runs.
        sigemptyset (&action.sa_mask);
        action.sa_flags = 0;
        ASSERT_EQ (sigaction (SIGINT, &action, nullptr), 0);
    }

    // A thread blocks reading a pipe, gets SIGINT while it waits, and then the
    // byte is written; returns what its read returned.
    static ssize_t readInterruptedBySigint()
    {
        int fds[2];
        // A read on an empty pipe blocks until a byte is written, so the reader is certain to be
        // waiting when the signal arrives.
        EXPECT_EQ (pipe (fds), 0);
        ssize_t result = 0;
        char byte = 0;

        std::thread reader ([&] { result = read (fds[0], &byte, 1); });
        std::this_thread::sleep_for (std::chrono::milliseconds (200)); // let it block
        const auto before = breaksSeen.load();
        // Sent to the reader thread alone, so it is that thread's blocked read that the handler
        // interrupts.
        pthread_kill (reader.native_handle(), SIGINT);

        // Spins until the handler has run, so the write below comes after the interruption.
        while (breaksSeen.load() == before)
            std::this_thread::yield();

        // Gives a restarted read time to block again before the byte arrives. An interrupted read
        // has already returned -1, and the byte stays unread until the pipe is closed.
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        EXPECT_EQ (write (fds[1], "x", 1), 1);
        reader.join();
        close (fds[0]);
        close (fds[1]);
        // -1 means the signal cut the read off; 1 means the read was restarted and got the byte.
        return result;
    }

    // Sends the signal to this thread and waits briefly for the handler.
    static int breaksAfter (int signal)
    {
        // Waits at most about 100 ms for the handler. It returns how many times the handler ran,
        // which is 0 when the signal is ignored.
        const auto before = breaksSeen.load();
        pthread_kill (pthread_self(), signal);
        for (int i = 0; i < 100 && breaksSeen.load() == before; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return breaksSeen.load() - before;
    }

    struct sigaction previous {};
    struct sigaction previousTermination {};
    struct sigaction previousHangUp {};
};

// The same handler first interrupts the read and then, once SA_RESTART is added, lets it finish.
// The check at 728 shows the handler itself is kept and only the flag changes.
TEST_F (KeyboardBreakTest, BlockedReadSurvivesTheBreakOnlyOnceCallsRestart)
{
    install (noteBreak);
    EXPECT_EQ (readInterruptedBySigint(), -1) << "without restarting, the break cuts the read off";

    EXPECT_TRUE (letKeyboardBreakRestartSystemCalls());
    EXPECT_EQ (readInterruptedBySigint(), 1);

    struct sigaction now {};
    sigaction (SIGINT, nullptr, &now);
    EXPECT_EQ (now.sa_handler, &noteBreak);
    EXPECT_NE (now.sa_flags & SA_RESTART, 0);
    EXPECT_TRUE (letKeyboardBreakRestartSystemCalls()) << "a second call changes nothing";
}

TEST_F (KeyboardBreakTest, DefaultAndIgnoredDispositionsAreLeftAlone)
{
    // With no handler of its own to restart, each call returns false and leaves both SIGINT and
    // SIGTERM as they were.
    for (auto disposition : { SIG_DFL, SIG_IGN })
    {
        install (disposition);
        EXPECT_FALSE (letKeyboardBreakRestartSystemCalls());
        EXPECT_FALSE (letTerminationQuitLikeKeyboardBreak()) << "SIGTERM would have nothing to go to";

        struct sigaction now {};
        sigaction (SIGINT, nullptr, &now);
        EXPECT_EQ (now.sa_handler, disposition);
        EXPECT_EQ (now.sa_flags & SA_RESTART, 0);
        sigaction (SIGTERM, nullptr, &now);
        EXPECT_EQ (now.sa_handler, previousTermination.sa_handler);
    }
}

TEST_F (KeyboardBreakTest, TerminationAndHangUpReachTheBreakHandlerAndRestartCalls)
{
    // Resets SIGHUP to its default, so this test starts with a SIGHUP that is not ignored, unlike
    // the one at 769.
    signal (SIGHUP, SIG_DFL);
    install (noteBreak);
    ASSERT_TRUE (letTerminationQuitLikeKeyboardBreak());

    for (int quitSignal : { SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (quitSignal == SIGTERM ? "SIGTERM" : "SIGHUP");
        // Each of the two signals must run noteBreak exactly once, and each must end up with
        // SA_RESTART set.
        EXPECT_EQ (breaksAfter (quitSignal), 1) << "one signal, one break";

        struct sigaction now {};
        sigaction (quitSignal, nullptr, &now);
        EXPECT_NE (now.sa_flags & SA_RESTART, 0);
    }
}

TEST_F (KeyboardBreakTest, HangUpIgnoredFromTheStartStaysIgnored)
{
    // SIGHUP is ignored before the call. The call still succeeds, but it must not take SIGHUP
    // over: no break is counted and the disposition stays SIG_IGN.
    signal (SIGHUP, SIG_IGN);
    install (noteBreak);
    ASSERT_TRUE (letTerminationQuitLikeKeyboardBreak());

    EXPECT_EQ (breaksAfter (SIGHUP), 0);
    struct sigaction now {};
    sigaction (SIGHUP, nullptr, &now);
    EXPECT_EQ (now.sa_handler, SIG_IGN);
}
} // namespace

TEST_F (KeyboardBreakTest, HoldKeepsQuitRequestsOffThisThreadUntilItEnds)
{
    signal (SIGHUP, SIG_DFL);
    install (noteBreak);
    ASSERT_TRUE (letTerminationQuitLikeKeyboardBreak());

    for (int quitSignal : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (quitSignal);
        const auto before = breaksSeen.load();
        {
            // While the hold exists, each quit signal sent to this thread must stay pending
            // instead of reaching the handler.
            const ScopedKeyboardBreakHold hold;
            pthread_kill (pthread_self(), quitSignal);
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            EXPECT_EQ (breaksSeen.load(), before) << "delivered during the hold";

            sigset_t pending;
            sigpending (&pending);
            EXPECT_TRUE (sigismember (&pending, quitSignal));
        }
        // When the hold goes out of scope, the pending signal must be delivered exactly once.
        for (int i = 0; i < 100 && breaksSeen.load() == before; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        EXPECT_EQ (breaksSeen.load(), before + 1) << "delivered once the hold ends";

        // Passing a null set to pthread_sigmask only reads the current mask, which must block none
        // of the three signals again.
        sigset_t mask;
        pthread_sigmask (SIG_SETMASK, nullptr, &mask);
        EXPECT_FALSE (sigismember (&mask, SIGINT)) << "the previous mask is back";
        EXPECT_FALSE (sigismember (&mask, SIGTERM));
        EXPECT_FALSE (sigismember (&mask, SIGHUP));
    }
}
