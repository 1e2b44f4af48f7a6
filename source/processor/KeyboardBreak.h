// Ctrl+C, SIGTERM and SIGHUP handling of the standalone program.
#pragma once

#include <csignal>

#if defined(_WIN32)
 #define KORVELLE_POSIX_SIGNALS 0
#else
 #define KORVELLE_POSIX_SIGNALS 1
#endif

// JUCE answers SIGINT in a standalone program with a handler that only sets a
// flag for the message loop, installed without SA_RESTART. A SIGINT that lands
// while the message thread blocks in a plain read (the web view's start-up
// waits that way for its helper process) then breaks that read off, and the
// web view gives up on a helper that never ends, hanging the program for good.
// This keeps the installed handler and makes interrupted reads and writes
// resume instead; the message loop's wait still wakes, so the quit request is
// seen as before. A default or ignored disposition is left as it is.
// Returns true when a handler is installed and now restarts system calls.
bool letKeyboardBreakRestartSystemCalls();

// SIGTERM (kill, service managers, a desktop's logout) and SIGHUP (the
// terminal that started the program closed) ask for the same quit as Ctrl+C,
// so that the state is saved and the web view's helper process is shut down
// with the program; by default they would end the program on the spot. A
// SIGHUP ignored from the start (nohup) stays ignored. The handler installed here passes the request on to the process as a
// SIGINT, which JUCE's handler notes for the message loop, and restarts
// interrupted system calls as the break does. Installed only when a Ctrl+C
// handler is in place to pass it to. Returns true when installed.
bool letTerminationQuitLikeKeyboardBreak();

// Holds SIGINT, SIGTERM and SIGHUP off the calling thread while it lives, then
// restores the thread's previous signal mask. The web view's start-up hands
// its set-up message (over a megabyte) to the browser process in a single
// write; a signal landing on the writing thread part-way through ends that
// write short, restarted or not, and both processes then wait on each other
// for good. Held off, a quit request goes to another thread or waits for the
// end of the hold; either way JUCE's handler still notes it for the message
// loop.
class ScopedKeyboardBreakHold
{
public:
    ScopedKeyboardBreakHold();
    ~ScopedKeyboardBreakHold();

    ScopedKeyboardBreakHold (const ScopedKeyboardBreakHold&) = delete;
    ScopedKeyboardBreakHold& operator= (const ScopedKeyboardBreakHold&) = delete;

private:
#if KORVELLE_POSIX_SIGNALS
    sigset_t previousMask;
    bool holding = false;
#endif
};
