// Damaged plug-in states fed straight to the VST3 component, as a host does
// with what it reads back from a project file. Whatever the bytes, setState
// returns, the component still hands out a state that restores as itself, and
// audio stays finite. States whose JUCE trailer does not fit inside the block,
// and blocks the plug-in cannot read, leave the current state as it was.
#include "HostedPlugin.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;
using Steinberg::tresult;

// A host's in-memory stream over a byte vector.
class ByteStream final : public Steinberg::IBStream,
                         public Steinberg::ISizeableStream
{
public:
    ByteStream() = default;
    explicit ByteStream (Bytes contents) : bytes (std::move (contents)) {}

    const Bytes& contents() const noexcept { return bytes; }

    // Hands out IBStream for its own iid and for FUnknown's, and ISizeableStream for its own; any
    // other iid clears the pointer and answers kNoInterface.
    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        QUERY_INTERFACE (iid, object, Steinberg::FUnknown::iid, Steinberg::IBStream)
        QUERY_INTERFACE (iid, object, Steinberg::IBStream::iid, Steinberg::IBStream)
        QUERY_INTERFACE (iid, object, Steinberg::ISizeableStream::iid, Steinberg::ISizeableStream)
        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    // Lives on the test's stack; the count only has to be kept.
    Steinberg::uint32 PLUGIN_API addRef() override  { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }

    tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        // Available goes below zero once a seek has put the position past the end; the clamp to
        // zero then makes the read deliver nothing. For example, with 10 bytes, position 8 and a
        // request for 5, count is 2.
        const auto available = static_cast<std::int64_t> (bytes.size()) - position;
        const auto count = static_cast<Steinberg::int32> (std::max<std::int64_t> (0, std::min<std::int64_t> (numBytes, available)));
        if (count > 0)
            std::memcpy (buffer, bytes.data() + position, static_cast<size_t> (count));
        // The position advances only by what was copied, so a short read leaves it exactly at the
        // end.
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = count;
        // A short or empty read still answers kResultOk; the caller learns how much came only from
        // numBytesRead.
        return Steinberg::kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return Steinberg::kInvalidArgument;
        // Writing past the end grows the vector, so getState needs no size set beforehand; when
        // the position lies beyond the end, resize fills the gap with zero bytes.
        const auto end = static_cast<size_t> (position) + static_cast<size_t> (numBytes);
        if (end > bytes.size())
            bytes.resize (end);
        std::memcpy (bytes.data() + position, buffer, static_cast<size_t> (numBytes));
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return Steinberg::kResultOk;
    }

    tresult PLUGIN_API seek (Steinberg::int64 offset, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        // Any mode other than set or current counts from the end of the bytes.
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : static_cast<std::int64_t> (bytes.size());
        // A seek before the start is refused and leaves the position where it was; a seek past the
        // end is allowed.
        if (base + offset < 0)
            return Steinberg::kInvalidArgument;
        position = base + offset;
        if (result != nullptr)
            *result = position;
        return Steinberg::kResultTrue;
    }

    tresult PLUGIN_API tell (Steinberg::int64* result) override
    {
        if (result == nullptr)
            return Steinberg::kInvalidArgument;
        *result = position;
        return Steinberg::kResultTrue;
    }

    tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override
    {
        size = static_cast<Steinberg::int64> (bytes.size());
        return Steinberg::kResultOk;
    }

    tresult PLUGIN_API setStreamSize (Steinberg::int64 size) override
    {
        if (size < 0)
            return Steinberg::kInvalidArgument;
        // Resizing does not move the position, so it may now lie past the end.
        bytes.resize (static_cast<size_t> (size));
        return Steinberg::kResultOk;
    }

private:
    Bytes bytes;
    // Signed, so that the available count in read can fall below zero.
    std::int64_t position = 0;
    // Starts at one for the object the test owns on its stack; release never deletes it.
    std::atomic<Steinberg::uint32> references { 1 };
};

// Returns the VST3 IComponent behind a hosted instance, or null when the instance is not a VST3
// client, since only visitVST3Client sets the pointer.
Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& plugin)
{
    struct Finder final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } finder;

    plugin.getExtensions (finder);
    return finder.component;
}

constexpr char trailerMagic[] = "JUCEPrivateData";
// Sizeof counts the terminating zero, which the trailer does not store, so the magic is 15 bytes.
constexpr size_t magicSize = sizeof (trailerMagic) - 1;
// The 8-byte size and the 15-byte magic make 23, so the size field starts 23 bytes before the end.
constexpr size_t trailerSizeField = magicSize + 8; // counted back from the end

// The plug-in's own block (header, XML text, zero byte) in front of JUCE's trailer.
size_t pluginBlockSize (const Bytes& state)
{
    std::uint32_t textSize = 0;
    // Reads the 32-bit text size at offset 4 in host byte order; the state needs at least 8 bytes.
    std::memcpy (&textSize, state.data() + 4, sizeof (textSize));
    // For example, a text size of 1000 gives 8 + 1000 + 1 = 1009 bytes.
    return 8 + textSize + 1;
}

Bytes withTrailerSize (Bytes state, std::uint64_t size)
{
    // Overwrites only the size field, in host byte order; the state needs at least 23 bytes.
    std::memcpy (state.data() + state.size() - trailerSizeField, &size, sizeof (size));
    return state;
}

Bytes bytesOf (const void* data, size_t size)
{
    const auto* begin = static_cast<const std::uint8_t*> (data);
    return Bytes (begin, begin + size);
}

Bytes concatenated (Bytes first, const Bytes& second)
{
    first.insert (first.end(), second.begin(), second.end());
    return first;
}

// The plug-in's block of the state with JUCE's trailer around other private data.
Bytes withPrivateData (const Bytes& state, const Bytes& privateData)
{
    // Builds the plug-in block, 8 zero bytes, the private data, its size as 8 bytes, then the
    // magic; the "garbage private data" case assumes this same layout.
    auto bytes = concatenated (Bytes (state.begin(), state.begin() + (long) pluginBlockSize (state)), Bytes (8, 0));
    bytes = concatenated (bytes, privateData);
    // The size counts the private data alone, not the 8 bytes before it nor the size and magic
    // after it.
    const std::uint64_t size = privateData.size();
    bytes = concatenated (bytes, bytesOf (&size, sizeof (size)));
    return concatenated (bytes, bytesOf (trailerMagic, magicSize));
}

// Private data in JUCE's binary tree format: the tree's type, then what
// writeProperties puts after it.
Bytes privateTree (const std::function<void (juce::MemoryOutputStream&)>& writeProperties)
{
    juce::MemoryOutputStream out;
    // writeString writes the type as UTF-8 followed by a zero byte.
    out.writeString (trailerMagic);
    writeProperties (out);
    return bytesOf (out.getData(), out.getDataSize());
}

Bytes randomBytes (size_t count, std::mt19937& random)
{
    Bytes bytes (count);
    // Keeps only the low eight bits of each 32-bit draw.
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t> (random());
    return bytes;
}

enum class Outcome
{
    refused,   // setState fails and the current state stays
    unchanged, // the current state stays, whatever setState answers
    anything   // may load, as long as what is left is a sound state
};

struct DamagedState
{
    std::string name;
    Outcome outcome;
    // Every case draws from the one shared generator, so what a random case makes depends on the
    // cases run before it.
    std::function<Bytes (const Bytes& valid, std::mt19937&)> make;
};

std::vector<DamagedState> damagedStates()
{
    // With N as the valid state's size, "one byte beyond" claims N - 30 bytes; with the 8 bytes
    // before the data and the 23 after, that is N + 1, one more than the block holds. "The whole
    // block" claims N + 31.
    std::vector<DamagedState> cases {
        { "trailer size 0x7fffffffffffffff", Outcome::refused, [] (const Bytes& s, auto&) { return withTrailerSize (s, 0x7fffffffffffffffull); } },
        { "trailer size 0x100000009",        Outcome::refused, [] (const Bytes& s, auto&) { return withTrailerSize (s, 0x100000009ull); } },
        { "trailer size -8",                 Outcome::refused, [] (const Bytes& s, auto&) { return withTrailerSize (s, static_cast<std::uint64_t> (-8)); } },
        { "trailer size of the whole block", Outcome::refused, [] (const Bytes& s, auto&) { return withTrailerSize (s, s.size()); } },
        { "trailer one byte beyond the block", Outcome::refused, [] (const Bytes& s, auto&) { return withTrailerSize (s, s.size() - trailerSizeField - 8 + 1); } },
        { "a trailer size and the magic only", Outcome::refused, [] (const Bytes&, auto&) {
              // Exactly 23 bytes, a zero size and the magic, with no plug-in block in front.
              return concatenated (Bytes (8, 0), bytesOf (trailerMagic, magicSize)); } },
        { "a huge trailer size and the magic only", Outcome::refused, [] (const Bytes&, auto&) {
              // Eight 0xff bytes read as the largest 64-bit size.
              return concatenated (Bytes (8, 0xff), bytesOf (trailerMagic, magicSize)); } },
        { "the magic only",                  Outcome::unchanged, [] (const Bytes&, auto&) { return bytesOf (trailerMagic, magicSize); } },
        { "empty",                           Outcome::unchanged, [] (const Bytes&, auto&) { return Bytes {}; } },
        { "all 0xFF",                        Outcome::unchanged, [] (const Bytes& s, auto&) { return Bytes (s.size(), 0xff); } },
        { "garbage",                         Outcome::unchanged, [] (const Bytes& s, auto& r) { return randomBytes (s.size(), r); } },
        { "garbage before a sound trailer",  Outcome::unchanged, [] (const Bytes& s, auto& r) {
              // Random bytes take the place of the plug-in block while the trailer behind it keeps
              // its bytes.
              const auto block = pluginBlockSize (s);
              return concatenated (randomBytes (block, r), Bytes (s.begin() + (long) block, s.end())); } },
        { "zeros over the header",           Outcome::unchanged, [] (const Bytes& s, auto&) {
              // Relies on the state being at least 64 bytes long; the length is kept.
              auto d = s; std::fill_n (d.begin(), 64, 0); return d; } },
        { "text size with its top bit set",  Outcome::unchanged, [] (const Bytes& s, auto&) { auto d = s; d[7] |= 0x80; return d; } },
        { "text size 0x7fffffff",            Outcome::anything,  [] (const Bytes& s, auto&) {
              // Sets the text size far past the end of the block while the trailer stays as it
              // was.
              auto d = s; const std::uint32_t size = 0x7fffffff; std::memcpy (d.data() + 4, &size, 4); return d; } },
        { "garbage private data",            Outcome::anything,  [] (const Bytes& s, auto& r) {
              auto d = s; const auto block = pluginBlockSize (s);
              // The length fills exactly the span between the 8 bytes after the block and the size
              // field, so the block, the size and the magic keep their bytes.
              const auto garbage = randomBytes (s.size() - block - 8 - trailerSizeField, r);
              std::copy (garbage.begin(), garbage.end(), d.begin() + (long) block + 8); return d; } },
        { "0xFF run in the middle",          Outcome::anything,  [] (const Bytes& s, auto&) {
              // Puts 32 0xff bytes at the midpoint, which may land in the text or in the trailer
              // depending on the sizes.
              auto d = s; std::fill_n (d.begin() + (long) d.size() / 2, 32, 0xff); return d; } },
        // JUCE's tree reader trusts the counts in the private data; the
        // plug-in's own block around it is sound and loads.
        { "private data claiming 2^31 properties", Outcome::anything, [] (const Bytes& s, auto&) {
              // Writes a property count of 0x7fffffff and then zero children, with no property
              // bytes at all.
              return withPrivateData (s, privateTree ([] (auto& out) { out.writeCompressedInt (0x7fffffff); out.writeCompressedInt (0); })); } },
        { "private data claiming 2^31 children", Outcome::anything, [] (const Bytes& s, auto&) {
              return withPrivateData (s, privateTree ([] (auto& out) { out.writeCompressedInt (0); out.writeCompressedInt (0x7fffffff); })); } },
        { "private data with an array claiming 2^31 elements", Outcome::anything, [] (const Bytes& s, auto&) {
              // Writes one property, "Bypass", whose value claims an array of 0x7fffffff elements,
              // with no elements after it.
              return withPrivateData (s, privateTree ([] (auto& out) {
                  out.writeCompressedInt (1);
                  out.writeString ("Bypass");
                  out.writeCompressedInt (6);
                  out.writeByte (7); // array
                  out.writeCompressedInt (0x7fffffff);
                  out.writeCompressedInt (0); })); } },
        { "private data with 200,000 distinct properties", Outcome::anything, [] (const Bytes& s, auto&) {
              return withPrivateData (s, privateTree ([] (auto& out) {
                  // Each of the 200,000 properties has its own name, so none can be merged with
                  // another while reading.
                  out.writeCompressedInt (200000);
                  for (int i = 0; i < 200000; ++i)
                  {
                      out.writeString ("p" + juce::String (i));
                      out.writeCompressedInt (1);
                      out.writeByte (3); // false
                  }
                  out.writeCompressedInt (0); })); } },
    };

    // Cut inside the plug-in's block the text is incomplete; cut in the
    // trailer the block is read without it.
    for (size_t cut : { 1u, 4u, 8u, 9u, 100u })
        cases.push_back ({ "cut to " + std::to_string (cut) + " bytes", Outcome::unchanged,
                           [cut] (const Bytes& s, auto&) { return Bytes (s.begin(), s.begin() + (long) cut); } });
    for (int i = 0; i < 4; ++i)
        cases.push_back ({ "cut inside the plug-in block, " + std::to_string (i), Outcome::unchanged, [] (const Bytes& s, auto& r) {
                               // The length is drawn from 0 to block - 2, so the last text byte
                               // and the terminating zero are always missing; the block is at
                               // least 9 bytes, so the modulus is never zero.
                               return Bytes (s.begin(), s.begin() + (long) (r() % (pluginBlockSize (s) - 1))); } });
    // Cuts of 1, 15, 23 and 26 bytes reach into the magic, take all of it, take the size and the
    // magic, and go three bytes into what lies in front of the size.
    for (size_t fromEnd : { size_t { 1 }, magicSize, trailerSizeField, trailerSizeField + 3 })
        cases.push_back ({ "cut " + std::to_string (fromEnd) + " bytes off the end", Outcome::anything,
                           [fromEnd] (const Bytes& s, auto&) { return Bytes (s.begin(), s.end() - (long) fromEnd); } });
    for (int i = 0; i < 12; ++i)
        cases.push_back ({ "bit flip " + std::to_string (i), Outcome::anything, [] (const Bytes& s, auto& r) {
                               // Flips one random bit at a random position; the index is drawn
                               // before the bit.
                               auto d = s; d[r() % d.size()] ^= static_cast<std::uint8_t> (1u << (r() % 8)); return d; } });
    return cases;
}

class Vst3StateFuzz : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        component = componentOf (*plugin);
        ASSERT_NE (component, nullptr);

        // No inputs, two outputs, at 48 kHz with blocks of 512 samples; the current state is taken
        // only after prepareToPlay.
        plugin->setPlayConfigDetails (0, 2, 48000.0, 512);
        plugin->prepareToPlay (48000.0, 512);
        current = stateOf();
        // More than 31 bytes, so that the state holds at least one byte besides the 8 bytes and
        // the 23-byte trailer that withPrivateData puts after the block.
        ASSERT_GT (current.size(), 31u);
        ASSERT_EQ (std::memcmp (current.data() + current.size() - magicSize, trailerMagic, magicSize), 0)
            << "the component's state ends in JUCE's trailer";
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    // Uses EXPECT rather than ASSERT because the method returns a value; after a failed getState
    // it still returns whatever was written.
    Bytes stateOf()
    {
        ByteStream stream;
        EXPECT_EQ (component->getState (&stream), Steinberg::kResultOk);
        return stream.contents();
    }

    // Each load reads from a fresh stream at position zero.
    tresult load (const Bytes& state)
    {
        ByteStream stream (state);
        return component->setState (&stream);
    }

    // Another sound state to damage: the current one with another tempo and
    // a renamed bank slot, kept with the current trailer.
    Bytes otherState()
    {
        const auto block = pluginBlockSize (current);
        auto xml = juce::AudioProcessor::getXmlFromBinary (current.data(), (int) block);
        EXPECT_NE (xml, nullptr);
        if (xml == nullptr)
            return current;
        xml->setAttribute ("projectBpm", 93.5);
        // Relies on the XML holding BankState with a SingleBank that has at least four child
        // elements.
        xml->getChildByName ("BankState")->getChildByName ("SingleBank")->getChildElement (3)->setAttribute ("name", "fuzzed");

        juce::MemoryBlock pluginState;
        juce::AudioProcessor::copyXmlToBinary (*xml, pluginState);
        // The new block's text length differs from the current one, but the trailer is found from
        // the end, so it still sits right behind the new block.
        return concatenated (bytesOf (pluginState.getData(), pluginState.getSize()),
                             Bytes (current.begin() + (long) block, current.end()));
    }

    void expectFiniteAudio()
    {
        // Runs 8 blocks of 512 samples: note 57 on at the first sample of the first block, all
        // notes off in the last. Each block is cleared first, so only the plug-in's output is
        // checked. A failed ASSERT returns from this method only, so callers check
        // HasFatalFailure.
        juce::AudioBuffer<float> buffer (2, 512);
        for (int block = 0; block < 8; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.9f), 0);
            if (block == 7)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            buffer.clear();
            plugin->processBlock (buffer, midi);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i))) << "block " << block << ", sample " << i;
        }
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    Steinberg::Vst::IComponent* component = nullptr;
    Bytes current;
};

TEST_F (Vst3StateFuzz, ASoundStateFromAnotherInstanceLoads)
{
    const auto other = otherState();
    // The state must differ from the current one and come back byte for byte.
    EXPECT_EQ (load (other), Steinberg::kResultTrue);
    const auto loaded = stateOf();
    EXPECT_NE (loaded, current);
    EXPECT_EQ (loaded, other);
    expectFiniteAudio();
}

TEST_F (Vst3StateFuzz, PrivateDataWrittenByJuceStillCarriesTheBypass)
{
    // JUCE's own writeToStream writes the tree here, in the format that privateTree builds by
    // hand.
    juce::ValueTree privateData (trailerMagic);
    privateData.setProperty ("Bypass", true, nullptr);
    juce::MemoryOutputStream out;
    privateData.writeToStream (out);
    const auto bypassed = withPrivateData (current, bytesOf (out.getData(), out.getDataSize()));
    ASSERT_NE (bypassed, current);

    EXPECT_EQ (load (bypassed), Steinberg::kResultTrue);
    // Equal bytes show that the private data was kept and written back unchanged.
    EXPECT_EQ (stateOf(), bypassed);
}

TEST_F (Vst3StateFuzz, DamagedStatesLeaveASoundStateAndFiniteAudio)
{
    // The damage starts from otherState rather than the current state, so after equalling current
    // shows that the damaged state was not loaded.
    const auto valid = otherState();
    // A fixed seed makes the random cases the same on every run.
    std::mt19937 random (20261214);

    for (const auto& damaged : damagedStates())
    {
        SCOPED_TRACE (damaged.name);
        // Every case starts from the current state, so whatever one case leaves cannot carry into
        // the next.
        ASSERT_EQ (load (current), Steinberg::kResultTrue);
        ASSERT_EQ (stateOf(), current);

        const auto bytes = damaged.make (valid, random);
        // Only setState is timed, not the getState that follows.
        const auto start = std::chrono::steady_clock::now();
        const auto result = load (bytes);
        const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
        const auto after = stateOf();

        // Generous for a loaded machine; a trusted count took minutes.
        EXPECT_LT (taken.count(), 5.0);

        if (damaged.outcome == Outcome::refused)
            EXPECT_EQ (result, Steinberg::kResultFalse);
        // The "anything" cases may load, so only the others must leave the current bytes.
        if (damaged.outcome != Outcome::anything)
            EXPECT_EQ (after, current) << "the current state changed";

        // What is left is a state the component reads back as itself.
        ASSERT_GT (after.size(), trailerSizeField);
        // Whatever is left must load again and read back as the same bytes.
        EXPECT_EQ (load (after), Steinberg::kResultTrue);
        EXPECT_EQ (stateOf(), after);

        expectFiniteAudio();
        // Stops at the first fatal failure, such as a sample that is not finite, since the next
        // case would start from an unknown state.
        if (HasFatalFailure())
            return;
    }
}
} // namespace
