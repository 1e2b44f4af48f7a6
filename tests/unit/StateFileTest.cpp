// The standalone's state files: a saved state comes back, and a file that is
// not a regular file, too large or no valid state is refused at once with a
// reason, the state untouched.
#include <gtest/gtest.h>

#include "PresetTestSupport.h"
#include "presets/StateFile.h"
#include "processor/PluginProcessor.h"

TEST (StateFile, ASavedStateComesBack)
{
    ScratchFolder scratch;
    KorvelleAudioProcessor source;
    // One parameter is changed and a multi patch is stored in slot 5, so the saved state differs
    // from a default one.
    setValue (source.parameters, "osc2_pan", 0.25f);
    source.storeMultiPatch (5, "Keys", "keys", "bright", "tester");
    const auto state = stateOf (source);
    const auto file = scratch.file ("saved.state");
    ASSERT_TRUE (file.replaceWithData (state.getData(), state.getSize()));

    KorvelleAudioProcessor loaded;
    // An empty string means the load succeeded; any other return is the refusal text.
    EXPECT_EQ (loadStateFromFile (loaded, file), "");
    // The reloaded state must match the saved block byte for byte.
    EXPECT_EQ (stateOf (loaded), state);
}

TEST (StateFile, RefusedFilesLeaveTheStateAsItIs)
{
    ScratchFolder scratch;
    const auto tooLarge = scratch.file ("large.state");
    {
        juce::FileOutputStream out (tooLarge);
        ASSERT_TRUE (out.openedOk());
        // Seeking to maxStateFileBytes and writing one byte makes a file one byte over the limit
        // without writing everything before it.
        ASSERT_TRUE (out.setPosition (maxStateFileBytes));
        out.writeByte (0);
    }

    // Each case pairs a file with its exact refusal text; a missing file and a folder get the same
    // text.
    const std::vector<std::pair<juce::File, juce::String>> cases {
        { scratch.file ("missing.state"), "The state file was not found, or is not a regular file." },
        { scratch.folder, "The state file was not found, or is not a regular file." },
        { tooLarge, "The state file is larger than any state (16 MiB)." },
        { scratch.withText ("text.state", "just words"), "The file holds no valid state: not a state block" },
        { [&] {
              // A parameter block cut off partway through a character reference, whose parse error
              // must be reported with its line and column.
              const auto block = blockOfText ("<Parameters><?x?>b<PARAM id=\"osc2_pan\" value=\"&#x1");
              const auto f = scratch.file ("cut.state");
              f.replaceWithData (block.getData(), block.getSize());
              return f;
          }(),
          "The file holds no valid state: unclosed token (line 1, column 19)" },
    };

    for (const auto& [file, refusal] : cases)
    {
        KorvelleAudioProcessor processor;
        // The stored patch gives the processor a state other than the default, so a partial load
        // would show up as a change.
        processor.storeMultiPatch (5, "Kept", "", "", "");
        const auto before = stateOf (processor);
        EXPECT_EQ (loadStateFromFile (processor, file), refusal) << file.getFileName();
        EXPECT_EQ (stateOf (processor), before) << file.getFileName();
    }
}

#if ! JUCE_WINDOWS
TEST (StateFile, ANamedPipeIsRefusedAtOnce)
{
    ScratchFolder scratch;
    KorvelleAudioProcessor processor;
    // The lambda is handed the pipe path and must get the not-found text back from the
    // regular-file check.
    EXPECT_EQ (loadFromNamedPipe (scratch.file ("pipe.state"),
                                  [&] (const juce::File& pipe) { return loadStateFromFile (processor, pipe); }),
               "The state file was not found, or is not a regular file.");
}
#endif
