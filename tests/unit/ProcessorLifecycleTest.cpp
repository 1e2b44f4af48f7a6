// The processor as a host first meets it: buses, host-facing answers,
// prepareToPlay's line sizes and what preparing and releasing reset or keep.
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

#include <cmath>
#include <limits>

TEST (ProcessorLifecycle, FreshProcessorAnswersTheHost)
{
    // A fresh processor on which prepareToPlay has never been called, so every check below
    // describes the state a host finds before preparing.
    KorvelleAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Korvelle");
    EXPECT_EQ (processor.getBusCount (true), 0);
    // ASSERT rather than EXPECT because the next line dereferences getBus (false, 0), which would
    // be null if there were no output bus.
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getChannelCountOfBus (false, 0), 2);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_TRUE (processor.hasEditor());
    // The parameter count is pinned exactly, so adding or removing a parameter means changing this
    // number.
    EXPECT_EQ (processor.getParameters().size(), 273);

    EXPECT_EQ (processor.sampleRate, 44100.0);
    EXPECT_TRUE (processor.voices.empty());
    // The voice list is empty but already has room for at least 25 voices before any preparation.
    EXPECT_GE (processor.voices.capacity(), 25u);
    // The delay and scope lines have no samples until prepareToPlay sizes them.
    EXPECT_TRUE (processor.delayBufferL.empty());
    EXPECT_TRUE (processor.scopeCombined.empty());
    EXPECT_EQ (processor.sharedNoiseRegister, 0xC0FFEEu);
    EXPECT_EQ (processor.arpRandomState, 0xA5A5A5A5u);
    // These starting values matter later: the preparation test checks that prepareToPlay replaces
    // the 0.28 delay time with the parameter's current value.
    EXPECT_FLOAT_EQ (processor.glidedDelayTime, 0.28f);
    EXPECT_FLOAT_EQ (processor.glidedReverbSize, 0.58f);
    EXPECT_EQ (processor.hostBpm.load(), 120.0);
    EXPECT_EQ (processor.projectBpm.load(), 120.0);
    // isPrepared stays false until a prepareToPlay call with a usable sample rate.
    EXPECT_FALSE (processor.isPrepared());
}

TEST (ProcessorLifecycle, OnlyAStereoMainOutputIsSupported)
{
    KorvelleAudioProcessor processor;

    // Each layout holds only a main output bus with the given set, and only stereo is expected to
    // pass.
    for (auto [set, supported] : { std::pair { juce::AudioChannelSet::stereo(), true },
                                   { juce::AudioChannelSet::mono(), false },
                                   { juce::AudioChannelSet::create5point1(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (set);
        // The set's description is streamed so a failure names the layout that was judged wrongly.
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), supported) << set.getDescription();
    }
}

// One row per sample rate: the rate and the expected sizes of the delay, chorus, comb and both
// allpass lines.
struct LineLengths
{
    double rate;
    size_t delay, chorus, comb, allpass0, allpass1;
};

class PrepareLineLengths : public ::testing::TestWithParam<LineLengths> {};

// 1 + trunc(seconds × rate): rates like 44100 × 0.028 = 1234.8 catch rounding.
TEST_P (PrepareLineLengths, LinesAreSizedByTruncation)
{
    const auto expected = GetParam();
    KorvelleAudioProcessor processor;
    // The block size of 512 plays no part in any expected size.
    processor.prepareToPlay (expected.rate, 512);

    ASSERT_TRUE (processor.isPrepared());
    EXPECT_EQ (processor.sampleRate, expected.rate);
    EXPECT_EQ (processor.delayBufferL.size(), expected.delay);
    EXPECT_EQ (processor.delayBufferR.size(), expected.delay);
    EXPECT_EQ (processor.chorusBufferL.size(), expected.chorus);
    EXPECT_EQ (processor.chorusBufferR.size(), expected.chorus);
    // All four comb lines on each side share one length.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (processor.reverbCombsL[(size_t) i].size(), expected.comb);
        EXPECT_EQ (processor.reverbCombsR[(size_t) i].size(), expected.comb);
    }
    EXPECT_EQ (processor.allpassL[0].size(), expected.allpass0);
    EXPECT_EQ (processor.allpassR[0].size(), expected.allpass0);
    EXPECT_EQ (processor.allpassL[1].size(), expected.allpass1);
    EXPECT_EQ (processor.allpassR[1].size(), expected.allpass1);
    // The four scope rings get 8192 samples at every rate, unlike the lines above, which scale
    // with the rate.
    for (auto* ring : { &processor.scopeOsc1, &processor.scopeOsc2, &processor.scopeOsc3, &processor.scopeCombined })
        EXPECT_EQ (ring->size(), 8192u);
}

// The delay and comb rows fit 1 + trunc(seconds × rate): at 44100, 2 × 44100 + 1 = 88201 and 1.2 ×
// 44100 + 1 = 52921; the fractional 22050.5 gives 1.2 × 22050.5 = 26460.6, truncated to 26460, so
// 26461.
INSTANTIATE_TEST_SUITE_P (Rates, PrepareLineLengths,
                          ::testing::Values (LineLengths { 44100.0, 88201, 4411, 52921, 2207, 1236 },
                                             LineLengths { 48000.0, 96001, 4801, 57601, 2402, 1346 },
                                             LineLengths { 96000.0, 192001, 9601, 115201, 4802, 2690 },
                                             LineLengths { 22050.5, 44102, 2206, 26461, 1104, 619 }));

TEST (ProcessorLifecycle, PrepareResetsPlayStateAndKeepsTheRest)
{
    KorvelleAudioProcessor processor;
    processor.prepareToPlay (44100.0, 256);

    // The delay time is moved off its default so that prepareToPlay copying the parameter into
    // glidedDelayTime can be told apart from the constructor's 0.28.
    processor.parameters.getParameter ("delay_time")->setValueNotifyingHost (0.9f);
    // The raw value is read back because it is in the parameter's own units, not the normalised
    // 0.9 that was set.
    const float delayTime = processor.parameters.getRawParameterValue ("delay_time")->load();
    // Each field set from here on is either play state, which the second prepare must reset, or
    // kept state, which it must leave alone.
    processor.voices.push_back ({});
    processor.delayBufferL[10] = 0.5f;
    processor.scopeWritePos = 100;
    processor.scopeFilled = 100;
    processor.filterEnvNote = 60;
    processor.arpHeldCount = 3;
    processor.arpStepIndex = 7;
    processor.arpRestartPending = false;
    processor.arpOrderCounter = 9;
    processor.delayWasEnabled = true;
    processor.hostBpm = 90.0;
    processor.projectBpm = 140.0;
    processor.nrpnIndex = 12;
    processor.nrpnIndexValid = true;
    processor.sharedNoiseRegister = 1234u;
    processor.singleBankSlots[5].name = "kept";

    // The second preparation uses a different rate and block size while the lines already exist.
    processor.prepareToPlay (48000.0, 512);

    EXPECT_TRUE (processor.voices.empty());
    EXPECT_GE (processor.voices.capacity(), 25u);
    // Index 10 exists at both rates, and the sample written there reads zero after the lines are
    // resized.
    EXPECT_EQ (processor.delayBufferL[10], 0.0f);
    EXPECT_EQ (processor.scopeWritePos, 0);
    EXPECT_EQ (processor.scopeFilled, 0);
    EXPECT_EQ (processor.filterEnvNote, -1);
    EXPECT_EQ (processor.arpHeldCount, 0);
    EXPECT_EQ (processor.arpStepIndex, 0);
    // arpRestartPending goes back to true although the test set it false.
    EXPECT_TRUE (processor.arpRestartPending);
    EXPECT_FALSE (processor.delayWasEnabled);
    EXPECT_FLOAT_EQ (processor.glidedDelayTime, delayTime);
    EXPECT_NE (processor.glidedDelayTime, 0.28f);

    // From here on, fields that survive preparation: the arpeggio order counter, both tempos, the
    // NRPN index and its flag, the noise register and the bank slot names.
    EXPECT_EQ (processor.arpOrderCounter, 9);
    EXPECT_EQ (processor.hostBpm.load(), 90.0);
    EXPECT_EQ (processor.projectBpm.load(), 140.0);
    EXPECT_EQ (processor.nrpnIndex, 12);
    EXPECT_TRUE (processor.nrpnIndexValid);
    EXPECT_EQ (processor.sharedNoiseRegister, 1234u);
    EXPECT_EQ (processor.singleBankSlots[5].name, "kept");
}

// releaseResources empties the voice list but leaves the lines with their sizes and their samples.
TEST (ProcessorLifecycle, ReleaseEmptiesVoicesAndKeepsLines)
{
    KorvelleAudioProcessor processor;
    processor.prepareToPlay (44100.0, 256);
    processor.voices.push_back ({});
    processor.delayBufferR[3] = 0.25f;
    processor.scopeOsc2[7] = 0.5f;

    processor.releaseResources();

    EXPECT_TRUE (processor.voices.empty());
    EXPECT_EQ (processor.delayBufferR[3], 0.25f);
    EXPECT_EQ (processor.scopeOsc2[7], 0.5f);
}

TEST (ProcessorLifecycle, UnusableSampleRatesLeaveItUnpreparedAndSilent)
{
    // Zero, negative, NaN and infinite rates, each tried on its own processor.
    for (double rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity() })
    {
        KorvelleAudioProcessor processor;
        // Each case starts prepared, so the check shows that a bad rate also undoes an earlier
        // good preparation.
        processor.prepareToPlay (44100.0, 256);
        ASSERT_TRUE (processor.isPrepared());

        // The bad rate must not throw; it only leaves the processor unprepared.
        EXPECT_NO_THROW (processor.prepareToPlay (rate, 256));
        EXPECT_FALSE (processor.isPrepared()) << rate;

        // The new buffer is zeroed with applyGain and then channel 0 is filled with 1.0, so
        // silence afterwards shows that processBlock cleared the input rather than merely adding
        // nothing.
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.applyGain (0.0f);
        for (int i = 0; i < 64; ++i)
            buffer.setSample (0, i, 1.0f);
        juce::MidiBuffer midi;
        // A note-on at sample 0 would sound if the processor rendered anything while unprepared.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        processor.processBlock (buffer, midi);
        // getMagnitude (0, 64) is the peak over all channels across the 64 samples, so both
        // channels must be exactly zero.
        EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
    }
}
