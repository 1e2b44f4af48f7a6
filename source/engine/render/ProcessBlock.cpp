// The audio callback: the MIDI front, the parameter snapshot and the locked
// per-sample render loop with the global filter, output stages and master
// volume.
#include "processor/PluginProcessor.h"

#include "engine/chip/SidFilter.h"
#include "engine/events/MidiControllers.h"
#include "engine/feeds/ScopeRuns.h"
#include "engine/modulation/Lfo.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
// What the events handled at one sample changed of what the snapshot reads.
struct SnapshotChange
{
    bool controllers = false; // mod wheel, bend or pressure
    bool parameters = false;  // a parameter written by NRPN
};

VoiceBlockConstants voiceConstantsForBlock (const Voice& v, const BlockSnapshot& s)
{
    VoiceBlockConstants c;
    c.baseFrequency = std::pow (2.0f, static_cast<float> (v.note - 69) / 12.0f) * 440.0f * s.bendFactor;
    c.velocityGain = std::pow (v.velocity, 3.0f) * 0.85f + v.velocity * 0.15f;
    return c;
}

bool modulatorsShareNoiseWithOutputStages (const BlockSnapshot& s, const EffectSettings& effects)
{
    if (! effects.lineNoiseOn && ! effects.speakerOverdriveOn)
        return false;
    return std::any_of (s.oscillators.begin(), s.oscillators.end(),
                        [] (const OscillatorSnapshot& o) { return o.lfoOn && o.lfoShape == LfoShape::noise; });
}

// Voices depend on each other within a sample only through the "Mono" and
// "Pseudo" selection, which the modulators take from the voices' states (and
// the glide, which only "Mono" uses).
bool voicesRenderIndependently (const BlockSnapshot& s)
{
    return std::all_of (s.oscillators.begin(), s.oscillators.end(), [] (const OscillatorSnapshot& o) {
        return o.voiceMode == VoiceMode::poly;
    });
}
} // namespace

void KorvelleAudioProcessor::renderVoicesForChunk (const BlockSnapshot& s, int count)
{
    const size_t voiceCount = std::min (voices.size(), voiceBlockConstants.size());
    // The sample-by-sample renderer sums into per-sample records, laid out as
    // runs afterwards.
    const auto renderSampleBySample = [&] (bool stepModulators) {
        for (int k = 0; k < count; ++k)
            chunkBuses[(size_t) k] = {};
        for (int k = 0; k < count; ++k)
        {
            if (stepModulators)
                advanceModulators (s, chunkModulation[(size_t) k]);
            for (size_t j = 0; j < voiceCount; ++j)
                renderVoice ((int) j, voices[j], s, chunkModulation[(size_t) k], chunkBuses[(size_t) k]);
        }
        gatherChunkBuses (chunkBuses.data(), count, chunkBusRuns);
    };

    if (voicesRenderIndependently (s))
    {
        if (s.sidModel && modulatorsHoldStill (s))
        {
            advanceStillModulators (s, chunkModulationRuns, count);
        }
        else
        {
            advanceModulators (s, chunkModulation.data(), count);
            gatherChunkModulation (chunkModulation.data(), count, chunkModulationRuns, ! s.sidModel,
                                   s.aftertouch != 0.0f);
        }
        clearChunkBuses (chunkBusRuns, count);
        bool rendered = true;
        if (s.sidModel)
            renderChipVoicesForChunk (s, chunkModulationRuns, chunkBusRuns);
        else
            rendered = renderLayerVoicesForChunk (s, chunkModulationRuns, chunkBusRuns);

        if (! rendered)
            renderSampleBySample (false);
        return;
    }

    renderSampleBySample (true);
    // The global filter reads its settings from the runs.
    gatherChunkModulation (chunkModulation.data(), count, chunkModulationRuns, false);
}

void KorvelleAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Filter and envelope states decay into subnormals in silence.
    juce::ScopedNoDenormals noDenormals;

    readHostTempo();
    const int numSamples = buffer.getNumSamples();
    buffer.clear();

    if (! isPrepared())
        return;

    MidiSwitches switches = readMidiSwitches();
    followSustainPedalSwitch (switches);

    beginArpeggiatorBlock (midi);

    // Every event takes effect at its own sample: the block renders in runs
    // that end where the next events fall, so timing does not move with the
    // host's block size. Parameters are read once per block; a controller
    // (mod wheel, bend, pressure) that moves, or an NRPN write, re-takes the
    // snapshot at its sample. Voices that finished before an event are gone
    // when it comes, so a new note finds their places free.
    const auto& events = arpOutputMidi;
    auto event = events.cbegin();
    const auto handleEventsUpTo = [&] (int sample) {
        {
            const juce::SpinLock::ScopedLockType lock (voiceLock);
            removeFinishedVoices();
        }
        SnapshotChange change;
        const ControllerValues before = currentControllerValues();
        for (; event != events.cend() && (*event).samplePosition <= sample; ++event)
        {
            handleMidiMessage ((*event).data, (*event).numBytes, switches);
            if (std::exchange (parameterWrittenByMidi, false))
            {
                // The next events already see the switches it wrote.
                switches = readMidiSwitches();
                followSustainPedalSwitch (switches);
                change.parameters = true;
            }
        }
        const ControllerValues after = currentControllerValues();
        change.controllers = after.modWheel != before.modWheel || after.pitchBend != before.pitchBend
                             || after.aftertouchLevel != before.aftertouchLevel;
        return change;
    };

    // The arpeggiator's output is made in stretches that end at NRPN data
    // entries: what one writes reaches its settings from the next sample.
    auto nextWrite = midi.cbegin();
    const auto stretchEnd = [&] (int from) {
        for (; nextWrite != midi.cend(); ++nextWrite)
            if ((*nextWrite).samplePosition >= from && isNrpnDataEntry ((*nextWrite).data, (*nextWrite).numBytes))
                return std::min ((*nextWrite).samplePosition, numSamples - 1);
        return numSamples - 1;
    };

    int last = numSamples > 0 ? stretchEnd (0) : -1;
    runArpeggiator (midi, 0, last + 1);
    event = events.cbegin();
    handleEventsUpTo (0);
    auto snapshot = snapshotParameters();
    prepareOutputStages (snapshot);

    const auto followChange = [&] (SnapshotChange change) {
        if (change.parameters)
        {
            // As between two blocks: a written effect switch makes its
            // transition here.
            {
                const juce::SpinLock::ScopedLockType lock (voiceLock);
                endOutputStages (snapshot);
            }
            snapshot = snapshotParameters();
            prepareOutputStages (snapshot);
        }
        else if (change.controllers)
        {
            snapshot = snapshotParameters();
            followControllersInOutputStages (snapshot);
        }
    };

    for (int from = 0; from < numSamples;)
    {
        for (int start = from; start <= last;)
        {
            const int end = event != events.cend() ? std::clamp ((*event).samplePosition, start + 1, last + 1) : last + 1;
            renderSamples (buffer, snapshot, start, end);
            start = end;
            if (start <= last)
                followChange (handleEventsUpTo (start));
        }

        from = last + 1;
        if (from >= numSamples)
            break;
        last = stretchEnd (from);
        startArpeggiatorStretch (midi, from);
        runArpeggiator (midi, from, last + 1);
        event = events.findNextSamplePosition (from);
        followChange (handleEventsUpTo (from));
    }

    // Events past the block's end (none from a well-behaved host), and all
    // of an empty block's.
    takeArpeggiatorEventsPastTheEnd (midi);
    event = events.findNextSamplePosition (std::max (numSamples, 1));
    handleEventsUpTo (std::numeric_limits<int>::max());
    finishArpeggiatorBlock (midi);
    finishBlock (snapshot);
}

MidiSwitches KorvelleAudioProcessor::readMidiSwitches() const
{
    const auto& p = engineParameters;
    MidiSwitches switches;
    switches.velocity = p.midiVelocityEnable.isOn();
    switches.aftertouch = p.midiAftertouchEnable.isOn();
    switches.pitchBend = p.midiPitchBendEnable.isOn();
    switches.modWheel = p.midiModWheelEnable.isOn();
    switches.sustainPedal = p.midiSustainPedalEnable.isOn();
    return switches;
}

void KorvelleAudioProcessor::followSustainPedalSwitch (const MidiSwitches& switches)
{
    if (! switches.sustainPedal && sustainPedalDown.load())
    {
        sustainPedalDown.store (false);
        releaseSustainedVoices();
    }
}

ControllerValues KorvelleAudioProcessor::currentControllerValues() const
{
    ControllerValues controllers;
    controllers.modWheel = modWheel;
    controllers.pitchBend = pitchBend;
    controllers.aftertouchLevel = aftertouchLevel;
    return controllers;
}

BlockSnapshot KorvelleAudioProcessor::snapshotParameters()
{
    return takeBlockSnapshot (engineParameters, currentControllerValues(), sampleRate);
}

void KorvelleAudioProcessor::renderSamples (juce::AudioBuffer<float>& buffer, const BlockSnapshot& s, int from, int to)
{
    const int numChannels = buffer.getNumChannels();
    float* left = numChannels > 0 ? buffer.getWritePointer (0) : nullptr;
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    const juce::SpinLock::ScopedLockType lock (voiceLock);

    // Coupling: every held voice sounds on oscillators 1 and 2, even after a
    // note-off on their channel.
    if (s.coupled)
        for (auto& v : voices)
            if (v.note >= 0 && v.gate)
                v.oscActive[0] = v.oscActive[1] = true;

    // Notes may have come or gone, and the bend moved, since the last run.
    for (size_t j = 0; j < voices.size() && j < voiceBlockConstants.size(); ++j)
        voiceBlockConstants[j] = voiceConstantsForBlock (voices[j], s);

    std::array<float, 6> filterState;
    std::copy (std::begin (sidFilterState), std::end (sidFilterState), filterState.begin());
    const bool globalFilter = s.sidModel && s.anyFilter;
    const float filterGain = s.filters[0].drive * 1.4f + 1.0f;

    // A noise LFO and the hum or overdrive step one shared noise register, so
    // their per-sample order must stay interleaved: one sample per chunk.
    const int chunkLength = modulatorsShareNoiseWithOutputStages (s, blockEffects) ? 1 : renderChunkLength;

    for (int start = from; start < to; start += chunkLength)
    {
        const int count = std::min (chunkLength, to - start);
        renderVoicesForChunk (s, count);

        // The global filter and the output stages keep separate states, so
        // each can run over the whole chunk in turn.
        if (globalFilter)
        {
            ChunkRun<float> inLeft, inRight, outLeft, outRight;
            for (int k = 0; k < count; ++k)
            {
                inLeft[(size_t) k] = filterGain * chunkBusRuns.filterLeft[(size_t) k];
                inRight[(size_t) k] = filterGain * chunkBusRuns.filterRight[(size_t) k];
            }
            processSidFilterRun (inLeft.data(), inRight.data(), chunkModulationRuns.filterCoefficient[0].data(),
                                 chunkModulationRuns.filterDamping[0].data(), outLeft.data(), outRight.data(), count,
                                 filterState, s.model6581, s.filters[0].on, s.filters[1].on, s.filters[2].on,
                                 s.filters[3].on);
            for (int k = 0; k < count; ++k)
            {
                chunkBusRuns.dryLeft[(size_t) k] += outLeft[(size_t) k];
                chunkBusRuns.dryRight[(size_t) k] += outRight[(size_t) k];
            }
        }

        processOutputStages (s, chunkBusRuns.dryLeft.data(), chunkBusRuns.dryRight.data(), chunkOutput.data(), count);
        // Each output channel and the scope's sum in a loop of its own, over
        // runs the compiler can take several samples of at a time.
        ChunkRun<float> outLeft, outRight;
        for (int k = 0; k < count; ++k)
        {
            const auto& out = chunkOutput[(size_t) k];
            outLeft[(size_t) k] = (out.left + out.noise) * s.masterVolume * s.outputGain;
            outRight[(size_t) k] = (out.right + out.noise) * s.masterVolume * s.outputGain;
        }
        if (left != nullptr)
            std::copy (outLeft.begin(), outLeft.begin() + count, left + start);
        if (right != nullptr)
            std::copy (outRight.begin(), outRight.begin() + count, right + start);
        // The scope takes the runs as they are.
        ChunkRun<float> combined;
        for (int k = 0; k < count; ++k)
            combined[(size_t) k] = (outLeft[(size_t) k] + outRight[(size_t) k]) * 0.5f;
        const auto& scope = chunkBusRuns.scope;
        const float* const scopeRuns[4] { scope[0].data(), scope[1].data(), scope[2].data(), combined.data() };
        const juce::SpinLock::ScopedLockType scopeGuard (scopeLock);
        writeScopeRuns ({ { &scopeOsc1, &scopeOsc2, &scopeOsc3, &scopeCombined }, scopeWritePos, scopeFilled },
                        scopeRuns, count);
    }

    std::copy (filterState.begin(), filterState.end(), std::begin (sidFilterState));
}

void KorvelleAudioProcessor::finishBlock (const BlockSnapshot& s)
{
    const juce::SpinLock::ScopedLockType lock (voiceLock);
    endOutputStages (s);
    removeFinishedVoices();
}
