// The standalone program's start-up probe: right after each processor is
// created and once the window is shown, it records whether the program can
// find its own exported stub and call it.
#pragma once

#include "processor/OwnModule.h"

#include <functional>

inline constexpr const char* processorCreationProbeFileName = "korvelle_ensure_probe.log";
inline constexpr const char* applicationStartProbeFileName = "korvelle_ensure_probe_app_init.log";
inline constexpr const char* directCallNoteFileName = "standalone_direct_called_ensure_internalapi.log";

// How the probe reaches the program's own module; tests substitute their own.
struct OwnModuleLookup
{
    std::function<void*()> openModule;
    std::function<ExportedFunction (void*, const char*)> findFunction;
};

OwnModuleLookup systemOwnModuleLookup();

// The probe blocks alone, writing into the given folder. Neither lets an
// exception out, and a file that cannot be written does not stop them.
void writeProcessorCreationProbe (const juce::File& folder, const OwnModuleLookup& lookup);
void writeApplicationStartProbe (const juce::File& folder, const OwnModuleLookup& lookup);

// Everything the standalone program does after creating a processor: the
// probe, a direct call of the stub and a note beside the executable.
void runProcessorCreationAdditions() noexcept;

// Everything the standalone program does once its window is shown.
void runApplicationStartAdditions() noexcept;
