// Diagnostic files of a multi-patch apply. They are best effort: a write
// that cannot happen is skipped and never stops the apply.
#include "presets/PatchDiagnostics.h"

#include "presets/FileReplacement.h"
#include "processor/ParameterIds.h"

#include <cstdio>

juce::File patchDiagnosticsFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

namespace
{
// The folder is shared with other users: write only into an existing absolute
// folder, and leave a symbolic link planted at the fixed name alone rather
// than write through it or over it.
void writeDiagnosticFile (const juce::File& folder, const char* fileName, const std::function<juce::String()>& makeText)
{
    try
    {
        const auto path = folder.getFullPathName();
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! folder.isDirectory())
            return;

        const auto target = folder.getChildFile (fileName);
        if (target.isSymbolicLink())
            return;

        replaceFileWithText (target, makeText());
    }
    catch (...)
    {
        // Diagnostics must never break applying a patch.
    }
}
} // namespace

void writeLoadedPatchFile (const juce::File& folder, const juce::ValueTree& patch)
{
    writeDiagnosticFile (folder, "korvelle_loaded_MultiPatch.xml", [&patch]
    {
        const auto xml = patch.createXml();
        return xml != nullptr ? xml->toString() : juce::String();
    });
}

juce::String describeParameterValues (juce::AudioProcessorValueTreeState& parameters)
{
    juce::String text;
    text.preallocateBytes (static_cast<size_t> (numParameters) * 40);

    for (const auto* id : parameterIds)
    {
        if (auto* parameter = parameters.getParameter (id))
        {
            char value[64];
            std::snprintf (value, sizeof (value), "%.6f", static_cast<double> (parameter->getValue()));
            text << id << "=" << value << "\r\n";
        }
    }

    return text;
}

void writePostApplyFile (const juce::File& folder, juce::AudioProcessorValueTreeState& parameters)
{
    writeDiagnosticFile (folder, "korvelle_post_apply_params.txt",
                         [&parameters] { return describeParameterValues (parameters); });
}
