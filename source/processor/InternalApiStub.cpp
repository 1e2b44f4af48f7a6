// The exported start-up stub: it only records each call in two logs.
#include "processor/InternalApiStub.h"

#include "processor/DiagnosticFiles.h"
#include "processor/OwnModule.h"

extern "C" void Korvelle_EnsureInternalApiStarted() noexcept
{
    // Each log is written on its own: losing one never costs the other.
    try
    {
        const auto now = juce::Time::getCurrentTime();
        appendToDiagnosticFile (temporaryFolder(), "Korvelle_internalapi_ensure_start_called.log",
                                "EnsureInternalApiStarted called at " + now.toISO8601 (true) + "\n");
    }
    catch (...)
    {
    }

    try
    {
        appendToDiagnosticFile (temporaryFolder(), "Korvelle_internalapi_disabled.log",
                                "EnsureInternalApiStarted called but KORVELLE_INTERNAL_API_ENABLED not defined\n");
    }
    catch (...)
    {
    }
}
