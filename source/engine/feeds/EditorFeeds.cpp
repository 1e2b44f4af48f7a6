// The editor feeds: copy under the lock, build the vars after releasing it,
// so the audio thread never waits for an allocation.
#include "engine/feeds/EditorFeeds.h"
#include "engine/feeds/ScopeText.h"
#include "engine/render/Voice.h"

#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <cmath>

namespace
{
// count must not exceed samples.size(). copyLatestScope guarantees this, because its count is
// never above the length its rings were resized to.
juce::var toArray (const std::vector<float>& samples, int count)
{
    juce::Array<juce::var> values;
    values.ensureStorageAllocated (count);
    for (int i = 0; i < count; ++i)
        values.add (static_cast<double> (samples[static_cast<size_t> (i)]));
    return values;
}

// Example: 100.7 gives 100 and 20000 gives 8192.
int clampedSampleCount (double requested)
{
    if (! (requested > 0.0)) // also NaN
        return 0;
    return static_cast<int> (std::min (requested, static_cast<double> (maximumScopeSnapshotSamples)));
}
} // namespace

// The output rings are resized before scopeLock is taken, so nothing allocates while the render
// loop may be waiting on that lock.
ScopeCopy copyLatestScope (KorvelleAudioProcessor& processor, double numSamples)
{
    ScopeCopy copy;
    const int requested = clampedSampleCount (numSamples);
    if (requested == 0)
        return copy;

    for (auto& ring : copy.rings)
        ring.resize (static_cast<size_t> (requested));

    const juce::SpinLock::ScopedLockType lock (processor.scopeLock);
    const std::array<const std::vector<float>*, 4> rings { &processor.scopeOsc1, &processor.scopeOsc2,
                                                           &processor.scopeOsc3, &processor.scopeCombined };
    const int n = static_cast<int> (processor.scopeOsc1.size());
    bool sameSizes = true;
    for (const auto* ring : rings)
        sameSizes = sameSizes && static_cast<int> (ring->size()) == n;

    // Rings of mismatched sizes, or rings not yet written, leave count at 0; the copy's rings then
    // hold zeros of the requested length.
    if (n > 0 && sameSizes && processor.scopeFilled > 0)
    {
        copy.count = std::min ({ processor.scopeFilled, requested, n });
        // Example: with n = 8, writePos = 2 and count = 5, start = 5, so samples come from 5, 6,
        // 7, 0 and 1: oldest first, ending just before the write position.
        const int start = ((processor.scopeWritePos + n - copy.count) % n + n) % n;
        for (size_t r = 0; r < rings.size(); ++r)
            for (int j = 0; j < copy.count; ++j)
                copy.rings[r][static_cast<size_t> (j)] = (*rings[r])[static_cast<size_t> ((start + j) % n)];
    }
    return copy;
}

namespace
{
constexpr const char* scopeTraceNames[] { "osc1", "osc2", "osc3", "combined" };
} // namespace

juce::var getScopeSnapshot (KorvelleAudioProcessor& processor, double numSamples)
{
    auto* result = new juce::DynamicObject();
    // The var owns the object from here on, so the object is freed by reference count on either
    // return.
    const juce::var resultVar (result);

    const auto copy = copyLatestScope (processor, numSamples);
    if (copy.count == 0)
        return resultVar;

    for (size_t r = 0; r < copy.rings.size(); ++r)
        result->setProperty (scopeTraceNames[r], toArray (copy.rings[r], copy.count));
    return resultVar;
}

juce::var scopeCopyAsText (const ScopeCopy& copy)
{
    auto* result = new juce::DynamicObject();
    const juce::var resultVar (result);

    if (copy.count == 0)
        return resultVar;

    // Same keys as getScopeSnapshot, with each trace as a string of two characters a sample.
    for (size_t r = 0; r < copy.rings.size(); ++r)
        result->setProperty (scopeTraceNames[r], encodeScopeSamples (copy.rings[r].data(), copy.count));
    return resultVar;
}

float getVoiceUsage (KorvelleAudioProcessor& processor)
{
    size_t numVoices = 0;
    {
        const juce::SpinLock::ScopedLockType lock (processor.voiceLock);
        // Only the count is read under the lock; the division happens after the lock is released.
        numVoices = processor.voices.size();
    }

    // In float as the meter expects: 12 voices give exactly 0.5.
    return numVoices == 0 ? 0.0f : static_cast<float> (numVoices) / static_cast<float> (maxVoices);
}

// The switch parameters are read before the voice lock is taken. A lamp lights only when its
// oscillator is switched on and also active in some voice. The walk over the voices stops early
// once all three are found.
OscillatorActivity readOscillatorActivity (KorvelleAudioProcessor& processor)
{
    std::array<bool, 3> enabled {};
    for (int k = 0; k < 3; ++k)
        enabled[static_cast<size_t> (k)] =
            getChoiceIndex (processor.parameters, "osc" + juce::String (k + 1) + "_enable", 2) > 0;

    OscillatorActivity active {};
    {
        const juce::SpinLock::ScopedLockType lock (processor.voiceLock);
        for (const auto& voice : processor.voices)
        {
            for (size_t k = 0; k < 3; ++k)
                active[k] = active[k] || voice.oscActive[k];
            if (active[0] && active[1] && active[2])
                break;
        }
    }

    for (size_t k = 0; k < 3; ++k)
        active[k] = enabled[k] && active[k];
    return active;
}

juce::var oscillatorActivityAsVar (const OscillatorActivity& states)
{
    auto* result = new juce::DynamicObject();
    const juce::var resultVar (result);
    for (int k = 0; k < 3; ++k)
        result->setProperty ("osc" + juce::String (k + 1), states[static_cast<size_t> (k)]);
    return resultVar;
}

juce::var getOscillatorActivity (KorvelleAudioProcessor& processor)
{
    return oscillatorActivityAsVar (readOscillatorActivity (processor));
}

juce::Array<juce::var> drainNoteEvents (KorvelleAudioProcessor& processor)
{
    // Reserving the full capacity beforehand means the push_backs under the lock never allocate,
    // because the queue never holds more than its capacity. The objects are built only after the
    // lock is released.
    std::vector<NoteEvent> events;
    events.reserve (NoteEventQueue::capacity);
    {
        const juce::SpinLock::ScopedLockType lock (processor.noteEventLock);
        for (size_t i = 0; i < processor.noteEvents.size(); ++i)
            events.push_back (processor.noteEvents[i]);
        processor.noteEvents.clear();
    }

    juce::Array<juce::var> result;
    result.ensureStorageAllocated (static_cast<int> (events.size()));
    for (const auto& event : events)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("on", event.on);
        object->setProperty ("note", event.note);
        object->setProperty ("channel", event.channel);
        result.add (juce::var (object));
    }
    return result;
}
