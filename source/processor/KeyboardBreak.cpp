// Ctrl+C handling of the standalone program: JUCE's handler, with restarted calls.
#include "processor/KeyboardBreak.h"

#include <csignal>

#if KORVELLE_POSIX_SIGNALS
 #include <pthread.h>

bool letKeyboardBreakRestartSystemCalls()
{
    struct sigaction action {};

    if (sigaction (SIGINT, nullptr, &action) != 0)
        return false;

    if ((action.sa_flags & SA_SIGINFO) == 0
        && (action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN))
        return false;

    if ((action.sa_flags & SA_RESTART) != 0)
        return true;

    action.sa_flags |= SA_RESTART;
    return sigaction (SIGINT, &action, nullptr) == 0;
}

ScopedKeyboardBreakHold::ScopedKeyboardBreakHold()
{
    sigset_t breakOnly;
    sigemptyset (&breakOnly);
    sigaddset (&breakOnly, SIGINT);
    holding = pthread_sigmask (SIG_BLOCK, &breakOnly, &previousMask) == 0;
}

ScopedKeyboardBreakHold::~ScopedKeyboardBreakHold()
{
    if (holding)
        pthread_sigmask (SIG_SETMASK, &previousMask, nullptr);
}

#else // Ctrl+C does not interrupt system calls elsewhere: nothing to do.

bool letKeyboardBreakRestartSystemCalls()
{
    return false;
}

ScopedKeyboardBreakHold::ScopedKeyboardBreakHold() = default;
ScopedKeyboardBreakHold::~ScopedKeyboardBreakHold() = default;

#endif
