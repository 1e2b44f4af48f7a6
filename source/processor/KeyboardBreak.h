// Ctrl+C handling of the standalone program.
#pragma once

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
