// Shared helpers of the patch, bank and state tests: a scratch folder that
// cleans up after itself, quick access to parameters by id, and state blocks.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>

struct ScratchFolder
{
    ScratchFolder()
        // A unique name: CTest runs the cases as parallel processes, and a
        // "first free name" can be taken by two of them at once.
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("korvelle_presets_test_" + juce::Uuid().toDashedString()))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File withText (const juce::String& name, const juce::String& text) const
    {
        auto f = file (name);
        f.replaceWithText (text);
        return f;
    }

    juce::File folder;
};

inline float valueOf (juce::AudioProcessorValueTreeState& parameters, const juce::String& id)
{
    return parameters.getParameter (id)->getValue();
}

inline void setValue (juce::AudioProcessorValueTreeState& parameters, const juce::String& id, float value)
{
    parameters.getParameter (id)->setValueNotifyingHost (value);
}

inline juce::StringArray propertyNames (const juce::ValueTree& tree)
{
    juce::StringArray names;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.add (tree.getPropertyName (i).toString());
    return names;
}

inline juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// A state block in the layout copyXmlToBinary writes, around any text.
inline juce::MemoryBlock blockOfText (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.getNumBytesAsUTF8()));
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}

// The same around any bytes.
inline juce::MemoryBlock blockOfBytes (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

#if ! JUCE_WINDOWS
 #include <chrono>
 #include <fcntl.h>
 #include <future>
 #include <sys/stat.h>
 #include <unistd.h>

// Makes a named pipe and runs load on it on another thread: its result, or
// "blocked" when it has not returned within five seconds (the pipe is then
// opened for writing once, so that the load ends and the test can report).
template <typename Load>
juce::String loadFromNamedPipe (const juce::File& pipe, Load&& load)
{
    if (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600) != 0)
        return "no pipe";

    auto result = std::async (std::launch::async, [&] { return load (pipe); });

    if (result.wait_for (std::chrono::seconds (5)) != std::future_status::ready)
    {
        const auto writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close (writer);
        result.wait();
        return "blocked";
    }

    return result.get();
}
#endif
