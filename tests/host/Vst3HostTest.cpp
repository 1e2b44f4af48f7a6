// Loads the built VST3 bundle through JUCE's VST3 hosting, as a host does,
// and checks what a host sees and can do with it.
#include "HostedPlugin.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Matches the name cut to 100 characters and returns the first match, or nullptr when no parameter
// has that name.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

// A hosted VST3's state wraps the plug-in's own block (base64, under
// "IComponent"); these reach into it.
std::unique_ptr<juce::XmlElement> pluginStateXml (const juce::MemoryBlock& hostState)
{
    // The host's block is XML in JUCE's binary form; anything that does not parse, or has no
    // IComponent child, gives nullptr.
    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (head == nullptr || head->getChildByName ("IComponent") == nullptr)
        return nullptr;

    juce::MemoryBlock component;
    // The IComponent text is base64 of the plug-in's own binary XML block, so it is decoded and
    // then parsed a second time.
    component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText());
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

juce::MemoryBlock withPluginState (const juce::MemoryBlock& hostState, const juce::XmlElement& pluginXml)
{
    // The reverse of pluginStateXml: `hostState` must be a block taken from a loaded instance,
    // with an IComponent child, since neither is checked. Everything in the host's block but that
    // child's text is kept as it was.
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary (pluginXml, component);

    auto* element = head->getChildByName ("IComponent");
    // The old text goes before the new one is added; otherwise getAllSubText would return the two
    // joined together.
    element->deleteAllChildElements();
    element->addTextElement (component.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*head, result);
    return result;
}
} // namespace

TEST (Vst3Host, DescribesAnInstrumentWithOneStereoOutputAndMidiIn)
{
    juce::PluginDescription description;
    auto plugin = loadPlugin (&description);
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (description.name, "Korvelle");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.version, "1.10.22");
    EXPECT_EQ (description.category, "Instrument|Synth");

    // An instrument: no input bus and one stereo output bus.
    EXPECT_EQ (plugin->getBusCount (true), 0);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getChannelCountOfBus (false, 0), 2);
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
}

TEST (Vst3Host, ShowsEveryParameterWithItsDefaultPlusBypass)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    // 273 automatable parameters, then JUCE's bypass. VST3 delivers MIDI
    // controllers as parameter changes, so JUCE's wrapper follows them with
    // one hidden-from-automation parameter per channel and controller.
    const auto& parameters = plugin->getParameters();
    // At least, not exactly: the per-channel MIDI CC parameters follow the bypass.
    ASSERT_GE (parameters.size(), 273 + 1);
    EXPECT_EQ (parameters.getFirst()->getName (100), "Osc 1 Pulse");
    EXPECT_EQ (parameters[272]->getName (100), "Aftertouch Rate");
    // The bypass sits directly after the 273 automatable parameters, at index 273.
    EXPECT_EQ (plugin->getBypassParameter(), parameters[273]);

    int automatable = 0;
    for (auto* parameter : parameters)
    {
        // Anything that is not automatable must be one of the wrapper's MIDI CC parameters; the
        // automatable ones are the 273 and the bypass.
        if (parameter->isAutomatable())
            ++automatable;
        else
            EXPECT_TRUE (parameter->getName (100).startsWith ("MIDI CC ")) << parameter->getName (100);
    }
    EXPECT_EQ (automatable, 273 + 1);

    // Name and normalised default of every parameter, from the hand-written table.
    std::ifstream table (KORVELLE_TEST_DATA_DIR "/parameters.tsv");
    ASSERT_TRUE (table.good());
    std::string line;
    // The first line holds the column titles and is skipped.
    std::getline (table, line); // header
    int rows = 0;

    while (std::getline (table, line))
    {
        if (line.empty())
            continue;

        std::vector<std::string> cells;
        std::stringstream stream (line);
        for (std::string cell; std::getline (stream, cell, '\t');)
            cells.push_back (cell);
        // Columns used: 0 index, 2 name, 3 kind, 4 choices separated by '|', 5 to 8 range start,
        // end, interval and skew, 9 default in plain units.
        ASSERT_GE (cells.size(), 10u) << line;

        const int place = std::stoi (cells[0]);
        const auto& name = cells[2];
        SCOPED_TRACE (name);
        // Only the automatable block is covered by the table, so `place` must lie below the
        // bypass.
        ASSERT_LT (place, 273);
        auto* parameter = parameters[place];
        EXPECT_EQ (parameter->getName (100), juce::String (name));

        float expectedDefault = 0.0f;
        if (cells[3] == "choice")
        {
            const auto count = juce::StringArray::fromTokens (juce::String (cells[4]), "|", "").size();
            // A choice default is its index over the last index: with three choices, default 1
            // gives 1 / 2 = 0.5 and default 2 gives 1.0.
            expectedDefault = std::stof (cells[9]) / static_cast<float> (count - 1);
        }
        else
        {
            juce::NormalisableRange<float> range (std::stof (cells[5]), std::stof (cells[6]),
                                                  std::stof (cells[7]), std::stof (cells[8]));
            // The range's skew applies, so the default is normalised the way the parameter itself
            // normalises it; for example, 2.5 in 0 to 10 with skew 1 gives 0.25.
            expectedDefault = range.convertTo0to1 (std::stof (cells[9]));
        }

        EXPECT_NEAR (parameter->getDefaultValue(), expectedDefault, 1.0e-5);
        // A fresh instance must also be sitting at that default, not just report it.
        EXPECT_NEAR (parameter->getValue(), expectedDefault, 1.0e-5);
        ++rows;
    }

    // The table must have exactly one row per automatable parameter.
    EXPECT_EQ (rows, 273);
}

TEST (Vst3Host, StateSavedThroughTheHostRestoresParameters)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    auto* volume = findParameter (*plugin, "Master Volume");
    auto* model = findParameter (*plugin, "Voice Model");
    ASSERT_NE (volume, nullptr);
    ASSERT_NE (model, nullptr);

    volume->setValueNotifyingHost (0.25f);
    model->setValueNotifyingHost (1.0f);

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto restored = loadPlugin();
    ASSERT_NE (restored, nullptr);
    // A second, fresh instance, so that only what travelled in the block can account for the
    // values.
    restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));

    EXPECT_NEAR (findParameter (*restored, "Master Volume")->getValue(), 0.25f, 1.0e-6);
    EXPECT_NEAR (findParameter (*restored, "Voice Model")->getValue(), 1.0f, 1.0e-6);
}

TEST (Vst3Host, StateSavedThroughTheHostRestoresParametersTempoAndBanks)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    // A host sees parameters only, so the banks and the tempo are changed in
    // the plug-in's own state inside the host's block; that block then goes
    // through a second save and restore between fresh instances.
    findParameter (*plugin, "Osc 2 Pan")->setValueNotifyingHost (0.125f);

    juce::MemoryBlock original;
    plugin->getStateInformation (original);
    auto xml = pluginStateXml (original);
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getTagName(), "Parameters");
    // Root attribute of the plug-in's state, which no parameter reaches.
    xml->setAttribute ("projectBpm", 93.5);
    auto* multiBank = xml->getChildByName ("BankState")->getChildByName ("MultiBank");
    ASSERT_NE (multiBank, nullptr);
    // The multi bank holds 64 patches; only the eighth is renamed.
    ASSERT_EQ (multiBank->getNumChildElements(), 64);
    multiBank->getChildElement (7)->setAttribute ("name", "Hosted multi");

    auto first = loadPlugin();
    ASSERT_NE (first, nullptr);
    // The edited plug-in state goes back inside the original host block, then makes two trips:
    // into `first`, out again, and into `second`.
    const auto edited = withPluginState (original, *xml);
    first->setStateInformation (edited.getData(), (int) edited.getSize());

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    auto second = loadPlugin();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());

    juce::MemoryBlock resaved;
    second->getStateInformation (resaved);
    // Saved from `second`, so this is the state after both trips; it is compared whole with the
    // edited XML at the end.
    const auto restored = pluginStateXml (resaved);
    ASSERT_NE (restored, nullptr);

    EXPECT_NEAR (findParameter (*second, "Osc 2 Pan")->getValue(), 0.125f, 1.0e-6);
    EXPECT_DOUBLE_EQ (restored->getDoubleAttribute ("projectBpm"), 93.5);
    const auto* restoredMulti = restored->getChildByName ("BankState")->getChildByName ("MultiBank");
    EXPECT_EQ (restoredMulti->getChildElement (7)->getStringAttribute ("name"), "Hosted multi");
    // Slot 0 keeps its default name, so the rename reached slot 7 alone.
    EXPECT_EQ (restoredMulti->getChildElement (0)->getStringAttribute ("name"), "default multi patch 1");
    // Whole-text equality: a change anywhere else in the plug-in's state would also fail here.
    EXPECT_EQ (restored->toString(), xml->toString());
}

TEST (Vst3Host, ProcessesPreparedBlocksWithNotes)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    // No inputs and two outputs, set before prepareToPlay, as a host does.
    plugin->setPlayConfigDetails (0, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    // 50 blocks of 512 at 48 kHz, about 0.53 s; the note starts in block 0 and ends in block 30.
    for (int block = 0; block < 50; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 0);
        if (block == 30)
            midi.addEvent (juce::MidiMessage::noteOff (1, 69), 0);

        // The bus has no input, so each block starts from silence and nothing carries over from
        // the one before.
        buffer.clear();
        plugin->processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i)));
    }

    plugin->releaseResources();
}

TEST (Vst3Host, ANoteSoundsAtItsPitchAndFallsSilentAfterItsRelease)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    // One pulse oscillator, unfiltered, so the zero crossings give the pitch.
    for (const char* name : { "Osc 2 Enable", "Osc 3 Enable", "Low-pass Filter" })
    {
        auto* parameter = findParameter (*plugin, name);
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost (0.0f);
    }

    // 240 blocks of 512 at 48 kHz are 2.56 s. The note is held for blocks 0 to 39, and blocks 5 to
    // 39 are kept (35 × 512 = 17920 samples, about 0.373 s). The 200 blocks after the release
    // (102400 samples, about 2.13 s) are kept too.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    plugin->setPlayConfigDetails (0, 2, rate, blockSize);
    plugin->prepareToPlay (rate, blockSize);

    std::vector<float> held, afterRelease;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int block = 0; block < 240; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.9f), 0);
        if (block == 40)
            midi.addEvent (juce::MidiMessage::noteOff (1, 69), 0);

        buffer.clear();
        plugin->processBlock (buffer, midi);

        // Blocks before 40 go to `held` and the rest to `afterRelease`; only the left channel is
        // kept.
        auto& target = block < 40 ? held : afterRelease;
        if (block >= 5) // past the attack
            target.insert (target.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    plugin->releaseResources();

    float peak = 0.0f;
    int crossings = 0;
    for (size_t i = 1; i < held.size(); ++i)
    {
        peak = std::max (peak, std::abs (held[i]));
        // A sign change is counted as one crossing, and a periodic wave crosses twice per period.
        if ((held[i - 1] < 0.0f) != (held[i] < 0.0f))
            ++crossings;
    }
    EXPECT_GT (peak, 0.05f) << "the held note is audible";

    const double seconds = static_cast<double> (held.size()) / rate;
    // MIDI note 69 is A at 440 Hz: 0.373 s × 440 is about 164 periods, or about 328 crossings. One
    // crossing more or less moves the result by about 1.34 Hz, which lies within the 2 Hz allowed.
    const double frequency = crossings / 2.0 / seconds;
    EXPECT_NEAR (frequency, 440.0, 2.0);

    // The default release (0.2 s, slowing as the level falls) ends well
    // within the first second after the note-off; the last second is silent.
    float tail = 0.0f;
    // The last 48000 samples, starting 54400 samples (about 1.13 s) after the note-off.
    for (size_t i = afterRelease.size() - static_cast<size_t> (rate); i < afterRelease.size(); ++i)
        tail = std::max (tail, std::abs (afterRelease[i]));
    // Exactly zero, not just quiet.
    EXPECT_EQ (tail, 0.0f);
}

TEST (Vst3Host, AChordThroughTheArpeggiatorAndEveryEffectIsFiniteAndAudible)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    // A normalised value of 1.0 turns each switch on; the bitcrusher is set to 0.3 rather than
    // full.
    for (auto [name, value] : { std::pair { "Arpeggiator", 1.0f }, { "Distortion", 1.0f }, { "Chorus", 1.0f },
                                { "Delay", 1.0f }, { "Reverb", 1.0f }, { "Line Noise", 1.0f },
                                { "Speaker Overdrive", 1.0f }, { "Bitcrusher", 0.3f } })
    {
        auto* parameter = findParameter (*plugin, name);
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost (value);
    }

    plugin->setPlayConfigDetails (0, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    float peak = 0.0f;
    for (int block = 0; block < 200; ++block)
    {
        juce::MidiBuffer midi;
        // Three notes that are never released, run through 200 blocks (about 2.13 s); the peak is
        // taken over both channels.
        if (block == 0)
            for (int note : { 60, 64, 67 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.9f), 0);

        buffer.clear();
        plugin->processBlock (buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float sample = buffer.getSample (channel, i);
                ASSERT_TRUE (std::isfinite (sample)) << block << " " << i;
                peak = std::max (peak, std::abs (sample));
            }
    }
    plugin->releaseResources();
    EXPECT_GT (peak, 0.05f);
}

TEST (Vst3Host, LoadingTheModuleWritesNoStartUpFilesButExportsTheStub)
{
    // createTempFile only gives a fresh name in the temporary folder, which is made into a folder
    // here. TMPDIR then points at it, so that any file the module puts in the temporary folder
    // lands there.
    const auto temporaryFolder = juce::File::createTempFile ("host-tmp");
    ASSERT_TRUE (temporaryFolder.createDirectory());
    ::setenv ("TMPDIR", temporaryFolder.getFullPathName().toRawUTF8(), 1);

    const juce::File bundle (KORVELLE_VST3_BUNDLE);
    // The bundle is searched recursively and must hold exactly one shared library.
    const auto modules = bundle.findChildFiles (juce::File::findFiles, true, "*.so");
    ASSERT_EQ (modules.size(), 1);
    const auto moduleFolder = modules.getFirst().getParentDirectory();
    // Listed before loading, so that anything written next to the module shows up in the
    // comparison afterwards.
    const auto moduleFolderBefore = moduleFolder.findChildFiles (juce::File::findFilesAndDirectories, false);

    {
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        plugin->setPlayConfigDetails (0, 2, 48000.0, 512);
        plugin->prepareToPlay (48000.0, 512);
        plugin->releaseResources();
    }

    // Checked after load, prepare, release and destruction of the instance at the end of the scope
    // above.
    EXPECT_EQ (temporaryFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (moduleFolder.findChildFiles (juce::File::findFilesAndDirectories, false), moduleFolderBefore);

    // The module carries the stub under its plain name, and calling it only logs.
    auto* module = ::dlopen (modules.getFirst().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << ::dlerror();
    // Looked up by its plain, unmangled name in a second, local load of the same module.
    auto* stub = reinterpret_cast<void (*)()> (::dlsym (module, "Korvelle_EnsureInternalApiStarted"));
    ASSERT_NE (stub, nullptr);
    stub();
    ::dlclose (module);

    // The stub writes two logs into TMPDIR; the first must read exactly this line, with a CRLF
    // ending.
    EXPECT_EQ (temporaryFolder.getChildFile ("Korvelle_internalapi_disabled.log").loadFileAsString(),
               "EnsureInternalApiStarted called but KORVELLE_INTERNAL_API_ENABLED not defined\r\n");
    EXPECT_TRUE (temporaryFolder.getChildFile ("Korvelle_internalapi_ensure_start_called.log").existsAsFile());
    // Exactly these two files, so nothing else was written.
    EXPECT_EQ (temporaryFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    temporaryFolder.deleteRecursively();
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // A home and a run-time folder of its own, set before anything reads
    // them, so that what the plug-in leaves there can be checked. Every user
    // session has the run-time folder; without it GLib makes ~/.cache to
    // stand in for it.
    const auto* temp = std::getenv ("TMPDIR");
    // mkdtemp fills in the XXXXXX in place, so `pattern` afterwards holds the path of the folder
    // it made. An unset or empty TMPDIR falls back to /tmp.
    auto pattern = std::string (temp != nullptr && *temp != 0 ? temp : "/tmp") + "/korvelle-host-home-XXXXXX";
    if (::mkdtemp (pattern.data()) == nullptr)
        return 1;
    const std::filesystem::path scratch (pattern);
    std::filesystem::create_directories (scratch / "home");
    std::filesystem::create_directories (scratch / "run");
    // Owner-only permissions, as a session's run-time folder has.
    std::filesystem::permissions (scratch / "run", std::filesystem::perms::owner_all);
    ::setenv ("HOME", (scratch / "home").c_str(), 1);
    ::setenv ("XDG_RUNTIME_DIR", (scratch / "run").c_str(), 1);
    // With these unset, the cache, data, config and state homes fall back to their defaults under
    // the new HOME, which is where the editor test looks (.cache and .local/share).
    for (const auto* name : { "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME" })
        ::unsetenv (name);

    int result = 0;
    {
        // Created after the environment is set, and destroyed before the scratch folder is
        // removed.
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    // The scratch folder is removed whatever the tests' result, which is then returned as the exit
    // code.
    std::filesystem::remove_all (scratch);
    return result;
}
