// The start-up stub both binaries export under a plain C name, so that the
// standalone program can find it by name in itself.
#pragma once

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
 #define KORVELLE_EXPORTED __declspec (dllexport)
#else
 #define KORVELLE_EXPORTED __attribute__ ((visibility ("default")))
#endif

inline constexpr const char* internalApiStubName = "Korvelle_EnsureInternalApiStarted";

// Appends one time-stamped line to each of its two logs in the temporary folder.
extern "C" KORVELLE_EXPORTED void Korvelle_EnsureInternalApiStarted() noexcept;
