// The two diagnostic files of a multi-patch apply, written into a folder of
// the test's own so that parallel test runs cannot disturb them.
#include <gtest/gtest.h>

#include "PresetTestSupport.h"
#include "presets/PatchDiagnostics.h"
#include "presets/Patches.h"
#include "processor/PluginProcessor.h"

class PatchDiagnostics : public ::testing::Test
{
protected:
    KorvelleAudioProcessor processor;
    ScratchFolder scratch;
};

TEST_F (PatchDiagnostics, LoadedPatchFileIsTheTreeAsXml)
{
    juce::ValueTree patch ("MultiPatch");
    patch.setProperty ("name", "only a name", nullptr);
    writeLoadedPatchFile (scratch.folder, patch);

    const auto text = scratch.file ("korvelle_loaded_MultiPatch.xml").loadFileAsString();
    EXPECT_EQ (text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MultiPatch name=\"only a name\"/>\r\n");
}

TEST_F (PatchDiagnostics, PostApplyFileListsEveryParameterWithSixDecimals)
{
    setValue (processor.parameters, "osc1_pan", 0.5f);
    writePostApplyFile (scratch.folder, processor.parameters);

    const auto text = scratch.file ("korvelle_post_apply_params.txt").loadFileAsString();
    EXPECT_TRUE (text.startsWith ("osc1_wave_pulse=1.000000\r\nosc1_wave_saw=0.000000\r\n"));
    EXPECT_TRUE (text.contains ("\r\nosc1_pan=0.500000\r\n"));
    EXPECT_TRUE (text.endsWith ("\r\n"));
    EXPECT_EQ (juce::StringArray::fromLines (text.trimEnd()).size(), 273);
    EXPECT_EQ (text.length(), text.replace ("\r\n", "").length() + 2 * 273);
}

TEST_F (PatchDiagnostics, WritesAreSkippedWhereTheyCouldDoHarm)
{
    juce::ValueTree patch ("MultiPatch");
    patch.setProperty ("name", "x", nullptr);

    // A link planted at the fixed name is neither followed nor replaced.
    const auto victim = scratch.withText ("victim.txt", "keep me");
    const auto planted = scratch.file ("korvelle_post_apply_params.txt");
    ASSERT_TRUE (victim.createSymbolicLink (planted, true));
    writePostApplyFile (scratch.folder, processor.parameters);
    EXPECT_TRUE (planted.isSymbolicLink());
    EXPECT_EQ (victim.loadFileAsString(), "keep me");

    // A folder that is missing, or a file instead of a folder, gets nothing.
    const auto missing = scratch.file ("missing");
    writeLoadedPatchFile (missing, patch);
    EXPECT_FALSE (missing.exists());
    writeLoadedPatchFile (victim, patch);
    EXPECT_EQ (victim.loadFileAsString(), "keep me");

    // A folder standing at the fixed name stays a folder.
    const auto blocked = scratch.file ("korvelle_loaded_MultiPatch.xml");
    ASSERT_TRUE (blocked.createDirectory());
    writeLoadedPatchFile (scratch.folder, patch);
    EXPECT_TRUE (blocked.isDirectory());
}

TEST_F (PatchDiagnostics, ApplyingWritesBothFilesIntoTheTemporaryFolder)
{
    juce::ValueTree patch ("MultiPatch");
    patch.setProperty ("name", "diagnosed", nullptr);
    applyMultiPatch (processor.parameters, patch);

    const auto folder = patchDiagnosticsFolder();
    EXPECT_TRUE (folder.getChildFile ("korvelle_loaded_MultiPatch.xml").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("korvelle_post_apply_params.txt").existsAsFile());
}
