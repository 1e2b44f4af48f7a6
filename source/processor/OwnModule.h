// The few operating-system services the start-up probe needs: the temporary
// folder, the program's own module and a lookup of a function it exports.
#pragma once

#include <juce_core/juce_core.h>

using ExportedFunction = void (*)();

// The folder for diagnostic files, asked afresh on every call. Empty when the
// environment names a folder that is not absolute (it would depend on the
// working directory), so callers skip their writes.
juce::File temporaryFolder();

// The running program's own module (never the plug-in module), or null.
void* openOwnModule();

// The address of an exported function of a module, or null. A null module
// finds nothing (the dynamic loader would otherwise search every module).
ExportedFunction findExportedFunction (void* module, const char* name);
