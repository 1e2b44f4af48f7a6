// The standalone program's start-up probe files. The texts name the Windows
// calls that the delivered builds make; elsewhere the platform layer stands in.
#include "processor/StartupProbe.h"

#include "processor/DiagnosticFiles.h"
#include "processor/InternalApiStub.h"

namespace
{
// Each probe file gets one line per step: a module line starts the file afresh, and the function
// and call lines are appended after it.
const juce::String moduleFoundLine { "GetModuleHandleA OK\n" };
const juce::String moduleMissingLine { "GetModuleHandleA returned NULL\n" };
const juce::String functionFoundLine { "GetProcAddress returned function ptr\n" };
const juce::String functionMissingLine { "GetProcAddress returned NULL for Korvelle_EnsureInternalApiStarted\n" };
const juce::String callSucceededLine { "Called function successfully\n" };
const juce::String callThrewLine { "Function call threw\n" };

// A null module yields a null stub without asking the lookup, so the caller writes the
// missing-function line in that case too.
ExportedFunction findStub (const OwnModuleLookup& lookup, void* module)
{
    return module != nullptr ? lookup.findFunction (module, internalApiStubName) : nullptr;
}

// Calls the stub through its looked-up address and records how that went.
void callFoundStub (ExportedFunction stub, const juce::File& folder, const juce::String& fileName)
{
    // The stub's exception is caught here, so it is recorded as a line and the probe goes on.
    try
    {
        stub();
        appendToDiagnosticFile (folder, fileName, callSucceededLine);
    }
    catch (...)
    {
        appendToDiagnosticFile (folder, fileName, callThrewLine);
    }
}
} // namespace

// The lookup the programs use: the platform layer's own-module and exported-function calls.
OwnModuleLookup systemOwnModuleLookup()
{
    return { openOwnModule, findExportedFunction };
}

// Every step is written even after one fails. For example, with no module the file holds the
// missing-module line and then the missing-function line.
void writeProcessorCreationProbe (const juce::File& folder, const OwnModuleLookup& lookup)
{
    try
    {
        auto* module = lookup.openModule();
        replaceDiagnosticFile (folder, processorCreationProbeFileName,
                               module != nullptr ? moduleFoundLine : moduleMissingLine);

        const auto stub = findStub (lookup, module);
        appendToDiagnosticFile (folder, processorCreationProbeFileName,
                                stub != nullptr ? functionFoundLine : functionMissingLine);

        // Only a stub that was found is called.
        if (stub != nullptr)
            callFoundStub (stub, folder, processorCreationProbeFileName);
    }
    catch (...)
    {
    }
}

// Unlike the creation probe, this stops at the first missing step. With no module, the file holds
// only the missing-module line.
void writeApplicationStartProbe (const juce::File& folder, const OwnModuleLookup& lookup)
{
    try
    {
        auto* module = lookup.openModule();

        if (module == nullptr)
        {
            replaceDiagnosticFile (folder, applicationStartProbeFileName, moduleMissingLine);
            return;
        }

        replaceDiagnosticFile (folder, applicationStartProbeFileName, moduleFoundLine);
        const auto stub = findStub (lookup, module);

        if (stub == nullptr)
        {
            appendToDiagnosticFile (folder, applicationStartProbeFileName, functionMissingLine);
            return;
        }

        appendToDiagnosticFile (folder, applicationStartProbeFileName, functionFoundLine);
        callFoundStub (stub, folder, applicationStartProbeFileName);
    }
    catch (...)
    {
    }
}

// The probe runs first. Then the stub is called directly whatever the probe found, and a note is
// written beside the executable, inside its own try.
void runProcessorCreationAdditions() noexcept
{
    writeProcessorCreationProbe (temporaryFolder(), systemOwnModuleLookup());
    Korvelle_EnsureInternalApiStarted();

    try
    {
        const auto executableFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                                          .getParentDirectory();
        replaceDiagnosticFile (executableFolder, directCallNoteFileName,
                               "Direct call to Korvelle_EnsureInternalApiStarted executed");
    }
    catch (...)
    {
    }
}

// Once the window is shown, only the probe runs, into the temporary folder.
void runApplicationStartAdditions() noexcept
{
    writeApplicationStartProbe (temporaryFolder(), systemOwnModuleLookup());
}
