// The processor's output stages: the block-start switch transitions and the
// fixed chain soft clip, distortion, chorus, delay, reverb, hum, overdrive
// noise and bitcrusher, sample by sample and over runs of samples.
#include "processor/PluginProcessor.h"

#include "engine/FastTanh.h"
#include "engine/FastTanhRuns.h"

#include "engine/effects/DelayEffect.h"
#include "engine/effects/DelayLine.h"
#include "engine/effects/EffectMath.h"
#include "engine/effects/NoiseEffects.h"
#include "engine/effects/ReverbEffect.h"

#include <bit>
#include <cmath>
#include <cstdint>

// Runs at the start of each block and compares each switch with its state in the previous block.
// Lines are cleared on the first block after a stage turns off. While delay or reverb is off, its
// glided value tracks the target in every block.
void KorvelleAudioProcessor::applyEffectSwitchTransitions (const EffectSettings& fx)
{
    if (! fx.delayOn)
    {
        // Switching back on starts from silence and from the current time,
        // never with an old tail or a glide from an old value.
        if (delayWasEnabled)
        {
            clearBuffer (delayBufferL);
            clearBuffer (delayBufferR);
            delayWriteIndexL = delayWriteIndexR = 0;
            delayFeedbackStateL = delayFeedbackStateR = 0.0f;
        }
        // This is set on every off block, not just on the transition, so turning the stage on
        // begins exactly at the current time.
        glidedDelayTime = fx.delayTime;
    }
    // The edge is remembered for the next block's check.
    delayWasEnabled = fx.delayOn;

    // The chorus has no glided value, so only its lines, indexes and sweep phase are reset.
    if (! fx.chorusOn && chorusWasEnabled)
    {
        clearBuffer (chorusBufferL);
        clearBuffer (chorusBufferR);
        chorusWriteIndexL = chorusWriteIndexR = 0;
        chorusPhase = 0.0f;
    }
    chorusWasEnabled = fx.chorusOn;

    if (! fx.reverbOn)
    {
        if (reverbWasEnabled)
        {
            for (auto* combs : { &reverbCombsL, &reverbCombsR })
                for (auto& line : *combs)
                    clearBuffer (line);
            for (auto* allpasses : { &allpassL, &allpassR })
                for (auto& line : *allpasses)
                    clearBuffer (line);
            // Four combs per channel, each with a write index and a damping state, and two
            // allpasses per channel.
            for (int k = 0; k < 4; ++k)
            {
                combWriteIndexL[k] = combWriteIndexR[k] = 0;
                combDampingStateL[k] = combDampingStateR[k] = 0.0f;
            }
            allpassWriteIndexL[0] = allpassWriteIndexL[1] = allpassWriteIndexR[0] = allpassWriteIndexR[1] = 0;
        }
        glidedReverbSize = fx.reverbSize;
    }
    reverbWasEnabled = fx.reverbOn;
}

DistortionState KorvelleAudioProcessor::distortionForBlock (const EffectSettings& fx)
{
    // The tone smoothing restarts from rest after the distortion was off.
    if (! fx.distortionOn)
        distortionToneStateL = distortionToneStateR = 0.0f;
    return makeDistortionState (fx.distortionDrive, fx.distortionTone, fx.distortionMix, distortionToneStateL,
                                distortionToneStateR);
}

void KorvelleAudioProcessor::storeDistortionState (const EffectSettings& fx, const DistortionState& distortion)
{
    // While off, the block's states are not kept; distortionForBlock zeroed them anyway.
    if (fx.distortionOn)
    {
        distortionToneStateL = distortion.stateL;
        distortionToneStateR = distortion.stateR;
    }
}

OutputStageSample KorvelleAudioProcessor::runOutputStages (const EffectSettings& fx, DistortionState& distortion,
                                                           float left, float right)
{
    const float sr = fx.sampleRate;
    // The soft clip runs first on every sample, whether or not any effect is on.
    float l = fastTanh (left);
    float r = fastTanh (right);

    // The glides step once per sample while their stage is on, before the stages, so the delay and
    // reverb read this sample's glided value.
    if (fx.delayOn)
        glidedDelayTime += (fx.delayTime - glidedDelayTime) * fx.delayGlide;
    if (fx.reverbOn)
        glidedReverbSize += (fx.reverbSize - glidedReverbSize) * fx.reverbGlide;

    if (fx.distortionOn)
        processDistortion (distortion, l, r, l, r);

    if (fx.chorusOn)
    {
        const ChorusDelays delays = chorusDelaysAt (chorusPhase, fx.chorusDepth, sr);
        l = processChorusChannel (l, chorusBufferL, chorusWriteIndexL, fx.chorusMix, delays.left);
        r = processChorusChannel (r, chorusBufferR, chorusWriteIndexR, fx.chorusMix, delays.right);
        // The step is added and then wrapped, which keeps the phase within one turn through
        // wrapPhase's exact path.
        chorusPhase = wrapPhase (chorusPhaseStep (fx.chorusRate, sr) + chorusPhase);
    }

    if (fx.delayOn)
    {
        l = processDelayChannel (l, delayBufferL, delayWriteIndexL, fx.delayMix, glidedDelayTime, fx.delayFeedback,
                                 delayFeedbackStateL, sr);
        r = processDelayChannel (r, delayBufferR, delayWriteIndexR, fx.delayMix, glidedDelayTime, fx.delayFeedback,
                                 delayFeedbackStateR, sr);
    }

    if (fx.reverbOn)
    {
        l = processReverbChannel (l, { reverbCombsL, combWriteIndexL, combDampingStateL, allpassL, allpassWriteIndexL },
                                  fx.reverbMix, glidedReverbSize, fx.reverbDamping, 0, sr);
        r = processReverbChannel (r, { reverbCombsR, combWriteIndexR, combDampingStateR, allpassR, allpassWriteIndexR },
                                  fx.reverbMix, glidedReverbSize, fx.reverbDamping, 1, sr);
    }

    // Both noise sources step the one shared register, the hum first.
    const float hum = fx.lineNoiseOn
                          ? mainsHumSample (lineNoisePhase, sharedNoiseRegister, fx.lineFrequency, fx.lineNoiseVolume, sr)
                          : 0.0f;
    const float overdrive = fx.speakerOverdriveOn ? speakerOverdriveSample (sharedNoiseRegister, fx.speakerOverdriveVolume)
                                                  : 0.0f;

    // Below the threshold the crusher is skipped entirely.
    if (fx.bitcrusherAmount > minimumCrushAmount)
    {
        l = crushSample (l, fx.crushLevels);
        r = crushSample (r, fx.crushLevels);
    }

    // The noise is returned apart from the channels, and the caller adds it to both.
    return { l, r, hum + overdrive };
}

namespace
{
// The glided value of each sample of a run, as runOutputStages steps it.
void glideRun (float& glided, float target, float coefficient, float* values, int count)
{
    // The glided value as runOutputStages would step it, one value per sample.
    float g = glided;
    // A step that leaves the value as it is leaves it so for good: a steady
    // setting's glide ends there.
    if (std::bit_cast<std::uint32_t> (g + (target - g) * coefficient) == std::bit_cast<std::uint32_t> (g))
    {
        std::fill_n (values, count, g);
        return;
    }
    // Otherwise each sample steps exactly as runOutputStages does, and the last value carries into
    // the next run.
    for (int t = 0; t < count; ++t)
    {
        g += (target - g) * coefficient;
        values[t] = g;
    }
    glided = g;
}

// fastTanh of both channels; fastTanh keeps +0, so silence passes as it is.
void softClipRun (const float* dryLeft, const float* dryRight, float* left, float* right, int count)
{
    // Silence in both channels is written as +0 without calling fastTanhRun.
    if (allPositiveZero (dryLeft, count) && allPositiveZero (dryRight, count))
    {
        std::fill_n (left, count, 0.0f);
        std::fill_n (right, count, 0.0f);
        return;
    }
    fastTanhRun (dryLeft, left, count);
    fastTanhRun (dryRight, right, count);
}
} // namespace

// Same stage order as runOutputStages, worked a stage at a time over the run. The glided times and
// sizes are worked out per sample first, so the delay and reverb runs read the same values the
// sample path would.
void KorvelleAudioProcessor::runOutputStagesOverRun (const EffectSettings& fx, DistortionState& distortion,
                                                     const float* dryLeft, const float* dryRight,
                                                     OutputStageSample* out, int count)
{
    jassert (count <= renderChunkLength);
    const float sr = fx.sampleRate;
    // delayTimes and reverbSizes are filled only when their stage is on, and only read then.
    ChunkRun<float> left, right, delayTimes, reverbSizes, noise;
    softClipRun (dryLeft, dryRight, left.data(), right.data(), count);

    if (fx.delayOn)
        glideRun (glidedDelayTime, fx.delayTime, fx.delayGlide, delayTimes.data(), count);
    if (fx.reverbOn)
        glideRun (glidedReverbSize, fx.reverbSize, fx.reverbGlide, reverbSizes.data(), count);

    if (fx.distortionOn)
        processDistortionRun (distortion, left.data(), right.data(), count);

    if (fx.chorusOn)
        processChorusRun (left.data(), right.data(), count, { chorusBufferL, chorusWriteIndexL },
                          { chorusBufferR, chorusWriteIndexR }, fx.chorusMix, fx.chorusDepth, chorusPhase,
                          chorusPhaseStep (fx.chorusRate, sr), sr);

    if (fx.delayOn)
    {
        processDelayRunStereo (left.data(), right.data(), count, { delayBufferL, delayWriteIndexL, delayFeedbackStateL },
                               { delayBufferR, delayWriteIndexR, delayFeedbackStateR }, fx.delayMix, delayTimes.data(),
                               fx.delayFeedback, sr);
    }

    if (fx.reverbOn)
        processReverbRun (left.data(), right.data(), count,
                          { reverbCombsL, combWriteIndexL, combDampingStateL, allpassL, allpassWriteIndexL },
                          { reverbCombsR, combWriteIndexR, combDampingStateR, allpassR, allpassWriteIndexR },
                          fx.reverbMix, reverbSizes.data(), fx.reverbDamping, sr);

    const AddedNoiseSettings noiseSettings { fx.lineNoiseOn,        fx.lineFrequency,          fx.lineNoiseVolume,
                                             fx.speakerOverdriveOn, fx.speakerOverdriveVolume, sr };
    // The noise stage steps lineNoisePhase and the shared register across the run for both
    // sources.
    addedNoiseRun (noise.data(), count, noiseSettings, lineNoisePhase, sharedNoiseRegister);

    if (fx.bitcrusherAmount > minimumCrushAmount)
        crushRun (left.data(), right.data(), count, fx.crushLevels);

    for (int t = 0; t < count; ++t)
    {
        const auto i = static_cast<size_t> (t);
        out[t] = { left[i], right[i], noise[i] };
    }
}

// The block is worked in place: transitions and the distortion state are set once, the block then
// runs in chunks with the noise added to both channels, and the tone states are stored at the end.
void KorvelleAudioProcessor::processOutputStagesBlock (const EffectSettings& fx, float* left, float* right,
                                                       int numSamples)
{
    applyEffectSwitchTransitions (fx);
    DistortionState distortion = distortionForBlock (fx);
    std::array<OutputStageSample, renderChunkLength> out;
    // Example: a block of 2.5 chunk lengths runs two full chunks and then one of half length.
    for (int start = 0; start < numSamples; start += renderChunkLength)
    {
        const int count = std::min (renderChunkLength, numSamples - start);
        // A chunk's input is read before this loop writes the chunk's output back over it.
        runOutputStagesOverRun (fx, distortion, left + start, right + start, out.data(), count);
        for (int k = 0; k < count; ++k)
        {
            left[start + k] = out[(size_t) k].left + out[(size_t) k].noise;
            right[start + k] = out[(size_t) k].right + out[(size_t) k].noise;
        }
    }
    // Stored once after all chunks, so the next block resumes from the final states.
    storeDistortionState (fx, distortion);
}

namespace
{
EffectSettings effectSettingsFor (const BlockSnapshot& snapshot, const EffectParameters& parameters, double sampleRate)
{
    // No bitcrusher amount is set here, so readEffectSettings works out the crusher with no mod,
    // and it is then overwritten from the snapshot.
    EffectModAmounts mod;
    mod.distortionDrive = snapshot.modDistortionDrive;
    mod.distortionMix = snapshot.modDistortionMix;
    mod.delayMix = snapshot.modDelayMix;
    mod.chorusDepth = snapshot.modChorusDepth;
    mod.reverbMix = snapshot.modReverbMix;
    auto settings = readEffectSettings (parameters, mod, sampleRate);
    // The snapshot already holds the crusher with its mod-wheel amount.
    settings.bitcrusherAmount = snapshot.bitcrusherAmount;
    settings.crushLevels = snapshot.crushLevels;
    return settings;
}
} // namespace

// Sets the block's settings and distortion state, which processOutputStages and endOutputStages
// read through blockEffects and blockDistortion. Switch transitions happen here.
void KorvelleAudioProcessor::prepareOutputStages (const BlockSnapshot& snapshot)
{
    blockEffects = effectSettingsFor (snapshot, engineParameters.effects, sampleRate);
    applyEffectSwitchTransitions (blockEffects);
    blockDistortion = distortionForBlock (blockEffects);
}

// Rebuilds the settings and distortion from the snapshot. It applies no switch transitions and
// keeps blockDistortion's running tone states instead of reading the stored ones.
void KorvelleAudioProcessor::followControllersInOutputStages (const BlockSnapshot& snapshot)
{
    blockEffects = effectSettingsFor (snapshot, engineParameters.effects, sampleRate);
    const auto& fx = blockEffects;
    blockDistortion = makeDistortionState (fx.distortionDrive, fx.distortionTone, fx.distortionMix,
                                           blockDistortion.stateL, blockDistortion.stateR);
}

void KorvelleAudioProcessor::processOutputStages (const BlockSnapshot&, const float* dryLeft, const float* dryRight,
                                                  OutputStageSample* out, int count)
{
    const auto& fx = blockEffects;
    // The bitcrusher is left out because the path below also runs it.
    const bool anyEffect = fx.delayOn || fx.reverbOn || fx.distortionOn || fx.chorusOn || fx.lineNoiseOn
                           || fx.speakerOverdriveOn;
    if (anyEffect)
    {
        // This works on blockDistortion, so its tone states run on from one call to the next.
        runOutputStagesOverRun (fx, blockDistortion, dryLeft, dryRight, out, count);
        return;
    }

    // Only the soft clip (and the crusher).
    jassert (count <= renderChunkLength);
    ChunkRun<float> left, right;
    softClipRun (dryLeft, dryRight, left.data(), right.data(), count);
    if (fx.bitcrusherAmount > minimumCrushAmount)
        crushRun (left.data(), right.data(), count, fx.crushLevels);
    for (int t = 0; t < count; ++t)
    {
        const auto i = static_cast<size_t> (t);
        out[t] = { left[i], right[i], 0.0f };
    }
}

void KorvelleAudioProcessor::endOutputStages (const BlockSnapshot&)
{
    // Stores the tone states only if the block's distortion is on, as storeDistortionState does.
    storeDistortionState (blockEffects, blockDistortion);
}
