// Ctrl+C handling of the standalone program: JUCE's handler, with restarted
// calls, and SIGTERM and SIGHUP passed on to it.
#include "processor/KeyboardBreak.h"

#include <csignal>

#if KORVELLE_POSIX_SIGNALS
 #include <cerrno>
 #include <pthread.h>
 #include <unistd.h>

namespace
{
// SIGINT's current disposition, when a handler (not the default, not ignored).
bool installedKeyboardBreakHandler (struct sigaction& action)
{
    if (sigaction (SIGINT, nullptr, &action) != 0)
        return false;

    return (action.sa_flags & SA_SIGINFO) != 0
        || (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
}

void passTerminationOnAsKeyboardBreak (int)
{
    const auto savedErrno = errno;
    kill (getpid(), SIGINT);
    errno = savedErrno;
}
} // namespace

bool letKeyboardBreakRestartSystemCalls()
{
    struct sigaction action {};

    if (! installedKeyboardBreakHandler (action))
        return false;

    if ((action.sa_flags & SA_RESTART) != 0)
        return true;

    action.sa_flags |= SA_RESTART;
    return sigaction (SIGINT, &action, nullptr) == 0;
}

bool letTerminationQuitLikeKeyboardBreak()
{
    struct sigaction action {};

    if (! installedKeyboardBreakHandler (action))
        return false;

    action = {};
    action.sa_handler = passTerminationOnAsKeyboardBreak;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    // A hang-up that was ignored when the program started (nohup) stays ignored.
    struct sigaction hangUp {};
    const auto hangUpIgnored = sigaction (SIGHUP, nullptr, &hangUp) == 0
                            && (hangUp.sa_flags & SA_SIGINFO) == 0
                            && hangUp.sa_handler == SIG_IGN;

    if (! hangUpIgnored && sigaction (SIGHUP, &action, nullptr) != 0)
        return false;

    return sigaction (SIGTERM, &action, nullptr) == 0;
}

ScopedKeyboardBreakHold::ScopedKeyboardBreakHold()
{
    sigset_t quitRequests;
    sigemptyset (&quitRequests);
    sigaddset (&quitRequests, SIGINT);
    sigaddset (&quitRequests, SIGTERM);
    sigaddset (&quitRequests, SIGHUP);
    holding = pthread_sigmask (SIG_BLOCK, &quitRequests, &previousMask) == 0;
}

ScopedKeyboardBreakHold::~ScopedKeyboardBreakHold()
{
    if (holding)
        pthread_sigmask (SIG_SETMASK, &previousMask, nullptr);
}

#else // No quit request interrupts system calls elsewhere: nothing to do.

bool letKeyboardBreakRestartSystemCalls()
{
    return false;
}

bool letTerminationQuitLikeKeyboardBreak()
{
    return false;
}

ScopedKeyboardBreakHold::ScopedKeyboardBreakHold() = default;
ScopedKeyboardBreakHold::~ScopedKeyboardBreakHold() = default;

#endif
