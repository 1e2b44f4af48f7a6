// The block snapshot's rules and the per-sample modulators: mod-wheel
// targets, clamps, pulse widths, voice selection, strobe and the cutoff
// modulation.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "engine/modulation/Modulators.h"

#include <cmath>

using namespace engine_test;

namespace
{
// Each test gets a fresh processor prepared at 48 kHz.
struct Snapshot : ::testing::Test
{
    KorvelleAudioProcessor p;
    void SetUp() override { prepare (p, 48000.0); }
};
} // namespace

TEST_F (Snapshot, ModWheelTargetsAndClampsShapeTheOscillatorSettings)
{
    // A morph rate of 60 Hz is cut to 50 Hz, while a tiny rate passes through.
    set (p, "osc1_wave_morph_rate", 60.0f);
    set (p, "osc2_wave_morph_rate", 0.0001f);
    set (p, "modwheel_osc1_tune_enable", 1);
    set (p, "modwheel_osc1_tune_depth", 0.5f);
    set (p, "modwheel_osc1_tune_invert", 1);
    set (p, "osc3_tune", -20.0f);
    set (p, "modwheel_osc3_tune_enable", 1);
    set (p, "modwheel_osc3_tune_depth", 1.0f);
    set (p, "modwheel_osc3_tune_invert", 1);
    // At full wheel, the inverted depth 0.5 gives an amount of -0.5, which comes out as -12
    // semitones on oscillator 1. By 2^(-12/12), that is a tune factor of 0.5.
    p.modWheel = 1.0f;

    const auto s = p.snapshotParameters();
    EXPECT_FLOAT_EQ (s.oscillators[0].morphRate, 50.0f) << "limited to the 50 Hz line frequency";
    EXPECT_FLOAT_EQ (s.oscillators[1].morphRate, 0.0001f);
    EXPECT_FLOAT_EQ (s.oscillators[0].tune, -12.0f);
    EXPECT_FLOAT_EQ (s.oscillators[0].tuneFactor, 0.5f);
    // Oscillator 3 at -20 moves further down with its full inverted depth and is held at -24.
    EXPECT_FLOAT_EQ (s.oscillators[2].tune, -24.0f);

    EXPECT_FLOAT_EQ (getModwheelTargetAmount (p.parameters, "modwheel_osc1_tune_enable", "modwheel_osc1_tune_depth",
                                              "modwheel_osc1_tune_invert", 1.0f),
                     -0.5f);
    // At wheel 0 the amount is 0, whatever the depth and invert settings.
    EXPECT_EQ (getModwheelTargetAmount (p.parameters, "modwheel_osc1_tune_enable", "modwheel_osc1_tune_depth",
                                        "modwheel_osc1_tune_invert", 0.0f),
               0.0f);
}

TEST_F (Snapshot, PulseWidthLimitsDependOnTheVoiceModel)
{
    set (p, "osc1_pw", 0.01f);
    SampleModulation m;

    auto s = p.snapshotParameters();
    p.advanceModulators (s, m);
    // 0.01 * 4095 = 40.95, which rounds to 41. Oscillator 2 keeps its width of 0.5, and 2047.5
    // rounds to 2048.
    EXPECT_EQ (m.pulseWidth12[0], 41);
    EXPECT_EQ (m.pulseWidth12[1], 2048) << "0.5 rounds half up";

    set (p, "voice_model", 1);
    s = p.snapshotParameters();
    p.advanceModulators (s, m);
    // In the layered model the snapshot path gives 205, which is 0.05 * 4095 rounded.
    EXPECT_EQ (m.pulseWidth12[0], 205);
}

TEST_F (Snapshot, RingModulationGivesOscillatorOneABareLayerTriangle)
{
    set (p, "ring_mod", 1);
    set (p, "osc1_wave_morph_enable", 1);
    const auto s = p.snapshotParameters();
    // With ring modulation, oscillator 1's layered side becomes a bare triangle: morph is off and
    // the list holds only entry 2, the triangle.
    EXPECT_TRUE (s.coupled);
    EXPECT_TRUE (s.oscillators[0].pulse) << "the chip oscillator keeps its own switches";
    EXPECT_FALSE (s.oscillators[0].layer.pulseOn);
    EXPECT_TRUE (s.oscillators[0].layer.triangleOn);
    EXPECT_FALSE (s.oscillators[0].morph);
    EXPECT_EQ (s.oscillators[0].waveformList.count, 1);
    EXPECT_EQ (s.oscillators[0].waveformList.types[0], 2);
}

TEST_F (Snapshot, FilterCutoffsResonancesAndDrivesTakeTheWheelAndClamp)
{
    set (p, "modwheel_filter_cutoff_enable", 1);
    set (p, "modwheel_filter_cutoff_depth", 1.0f);
    set (p, "filter_lp_cutoff", 0.5f);
    set (p, "filter_bp_resonance", 0.1f);
    set (p, "modwheel_filter_resonance_enable", 1);
    set (p, "modwheel_filter_resonance_depth", 0.5f);
    set (p, "modwheel_filter_resonance_invert", 1);
    p.modWheel = 1.0f;

    const auto s = p.snapshotParameters();
    // A cutoff of 0.5 with full wheel depth reaches the top, 1.0. The inverted resonance wheel
    // leaves the band-pass resonance at 0.1.
    EXPECT_EQ (s.filters[0].cutoff, 1.0f);
    EXPECT_EQ (s.filters[1].resonance, 0.1f);
    EXPECT_TRUE (s.filters[0].on);
    EXPECT_TRUE (s.anyFilter);
    // The stored base coefficient must equal one built directly from the modulated cutoff and
    // resonance.
    const auto expected = makeCutoffCoefficients (1.0f, s.filters[0].resonance, true, 48000.0);
    EXPECT_EQ (s.filters[0].base.coefficient, expected.coefficient);
}

TEST (VoiceSelection, MonoTakesTheNewestQualifyingVoice)
{
    std::vector<Voice> voices (3);
    for (auto& v : voices)
    {
        v.gate = true;
        v.oscActive = { true, false, false };
    }
    voices[2].gate = false;               // released...
    // Voice 2 is released and nearly silent, so it drops out. Voices 0 and 1 stay, with the newer
    // one, 1, last.
    voices[2].envLevel = { 0.00005f, 0, 0 }; // ...and silent: not a candidate

    VoiceIndexList list;
    buildVoiceRenderList (voices, 0, list);
    ASSERT_EQ (list.count, 2);
    EXPECT_EQ (list.indexes[1], 1);

    // No voice has oscillator 1 active, so its list is empty.
    buildVoiceRenderList (voices, 1, list);
    EXPECT_EQ (list.count, 0);
}

TEST (VoiceSelection, PseudoMovesToTheNextVoiceEachTimeThePhaseWraps)
{
    VoiceIndexList list;
    list.indexes = { 4, 7, 9 };
    list.count = 3;
    float phase = 0.0f;
    int index = 0;

    // 2 Hz at 1000 Hz: a wrap every 500 samples.
    std::vector<int> picks;
    // At 2 Hz and 1000 Hz the phase wraps at samples 500, 1000 and 1500. Samples 400, 800, 1200
    // and 1600 therefore see entries 0, 1, 2 and then 0 again after the third wrap.
    for (int i = 1; i <= 1600; ++i)
    {
        const int v = selectParaphonyVoice (list, phase, index, 2.0f, 1000.0f);
        if (i % 400 == 0)
            picks.push_back (v);
    }
    EXPECT_EQ (picks, (std::vector<int> { 4, 7, 9, 4 }));
}

TEST (Strobe, EachOscillatorSoundsForOnePeriodWithAGapAfterIt)
{
    const int order[] = { 0, 2 };
    bool inGap = false;
    float clock = 0.0f, gapClock = 0.0f;
    int index = 0;

    // 4 Hz at 1000 Hz: 250-sample periods, 100-sample gaps.
    std::vector<int> timeline;
    for (int i = 0; i < 700; ++i)
    {
        const auto r = stepStrobe (inGap, clock, gapClock, index, order, 2, 0.25f, 0.1f, 1000.0f);
        // Oscillator 0 sounds for samples 0 to 249, then there is a gap from 250 to 349.
        // Oscillator 2 sounds from 350 to 599, and the gap from 600 to 699 follows. A gap is
        // recorded as -2.
        timeline.push_back (r.inGap ? -2 : r.selection);
    }
    EXPECT_EQ (timeline[10], 0);
    EXPECT_EQ (timeline[245], 0);
    EXPECT_EQ (timeline[300], -2);
    EXPECT_EQ (timeline[400], 2);
    EXPECT_EQ (timeline[640], -2);

    bool none = false;
    // With no oscillators in the order, the selection is -1.
    EXPECT_EQ (stepStrobe (none, clock, gapClock, index, order, 0, 0.25f, 0.1f, 1000.0f).selection, -1);
}

// What the voices read: with the strobe on, only the strobed oscillator
// passes, and none in a gap; with it off, all of them.
TEST_F (Snapshot, StrobeLetsOneEnabledOscillatorPassAtATime)
{
    set (p, "osc2_enable", 0);
    // Each call takes one snapshot and advances the modulators once per sample, keeping the strobe
    // state between samples.
    const auto modulationsOf = [this] (int samples) {
        const auto s = p.snapshotParameters();
        std::vector<SampleModulation> out ((size_t) samples);
        for (auto& m : out)
            p.advanceModulators (s, m);
        return out;
    };

    for (const auto& m : modulationsOf (10))
        EXPECT_EQ (m.strobePasses, (std::array<bool, 3> { true, true, true }));

    set (p, "master_strobe_enable", 1);
    set (p, "master_strobe_rate", 20.0f); // 2400-sample periods at 48 kHz
    set (p, "master_strobe_gap", 0.01f);  // then 480 silent samples
    std::array<int, 3> passed {};
    int gapSamples = 0;
    for (const auto& m : modulationsOf (6000))
    {
        const int open = m.strobePasses[0] + m.strobePasses[1] + m.strobePasses[2];
        // At most one oscillator passes at a time. A sample with none open counts as a gap.
        ASSERT_LE (open, 1);
        gapSamples += open == 0;
        for (size_t n = 0; n < 3; ++n)
            passed[n] += m.strobePasses[n];
    }
    EXPECT_GT (passed[0], 0);
    EXPECT_EQ (passed[1], 0) << "a switched-off oscillator is never strobed";
    EXPECT_GT (passed[2], 0);
    EXPECT_GT (gapSamples, 0);
}

TEST (CutoffModulation, ChipModelMovesOnlyTheLowPassByTheMeanOfEnabledDepths)
{
    BlockSnapshot s;
    s.sidModel = true;
    s.filters[0].on = true;
    s.filters[0].envelopeDepth = 0.4f;
    s.filters[2].on = true;
    s.filters[2].envelopeDepth = 0.2f;
    s.filters[1].envelopeDepth = 0.9f; // off: not counted

    auto d = filterEnvelopeDepths (s);
    // In the chip model, the low-pass takes the mean of the enabled depths, (0.4 + 0.2) / 2 = 0.3.
    // The filter that is off is left out, and the other filters get 0.
    EXPECT_FLOAT_EQ (d[0], 0.3f);
    EXPECT_EQ (d[2], 0.0f);

    s.sidModel = false;
    d = filterEnvelopeDepths (s);
    // In the layered model, each filter keeps its own depth, even a filter that is switched off.
    EXPECT_EQ (d[1], 0.9f);

    FilterTypeSnapshot f;
    f.cutoff = 0.2f;
    f.resonance = 0.5f;
    const CutoffCoefficients unchanged { 0.123f, 0.456f };
    // With a depth of 0, the given coefficients come back untouched.
    EXPECT_EQ (modulateCutoff (f, 0.0f, 1.0f, 0.0f, false, true, 48000.0, unchanged).coefficient, 0.123f);

    // A cutoff of 0.2 plus depth 0.3 times envelope level 1.0 gives 0.5.
    const auto moved = modulateCutoff (f, 0.3f, 1.0f, 0.0f, false, true, 48000.0, unchanged);
    EXPECT_EQ (moved.coefficient, makeCutoffCoefficients (0.5f, 0.5f, true, 48000.0).coefficient);

    f.automation = true; // full sweep ignores the cutoff: sin(pi/2) -> 1
    const auto swept = modulateCutoff (f, 0.0f, 0.0f, 3.1415927f / 2.0f, true, false, 48000.0, unchanged);
    EXPECT_EQ (swept.coefficient, makeCutoffCoefficients (1.0f, 0.5f, false, 48000.0).coefficient);
}
