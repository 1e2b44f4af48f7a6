// Per-sample modulators of the render loop: what they hand to the voices for
// one sample, and the plain steps (voice selection of the "Mono" and
// "Pseudo" modes, the strobe, the cutoff modulation) they are built from.
#pragma once

#include "engine/FilterCoefficients.h"
#include "engine/render/BlockSnapshot.h"
#include "engine/render/Voice.h"

#include <array>
#include <vector>

// Values of one output sample, computed before the voices are rendered.
struct SampleModulation
{
    std::array<int, 3> pulseWidth12 {};
    std::array<float, 3> lfoFactor {};        // pitch factor of each oscillator's LFO
    float pitchFactor = 1.0f;                 // aftertouch vibrato and pitch offset, all oscillators
    std::array<float, 3> panLeft {}, panRight {};
    std::array<int, 3> selectedVoice { -1, -1, -1 }; // "Mono"/"Pseudo": the one voice that sounds; -1 none
    std::array<bool, 3> strobePasses { true, true, true }; // the strobe lets oscillator n sound
    std::array<CutoffCoefficients, 4> filters {}; // working settings of the four filter types
    std::array<float, 3> morphPosition {};         // "Layer" morph position after this sample's step
};

// Indexes into the voice list, with room for every voice the list can hold.
struct VoiceIndexList
{
    std::array<int, voiceCapacity> indexes {};
    int count = 0;
};

// The voices that may render oscillator `oscillator` in a "Mono" or "Pseudo"
// mode, in list order: those whose envelope is still above 0.0001, or whose
// oscillator is active with the gate held.
void buildVoiceRenderList (const std::vector<Voice>& voices, int oscillator, VoiceIndexList& list);

// The aftertouch pitch factor at a vibrato phase: the vibrato (depth 0.44 ×
// at) plus the offset 0.22 × at; exactly 1 without aftertouch.
float aftertouchPitchFactor (float vibratoPhase, float aftertouch);

// "Pseudo" mode: advances the paraphony phase by rate (at least 0.001 Hz)
// and moves to the next voice of the list each time the phase wraps.
// Returns the selected voice index; the list must not be empty.
int selectParaphonyVoice (const VoiceIndexList& list, float& phase, int& index, float rateHz, float sampleRate);

struct StrobeResult
{
    int selection = -1; // oscillator index; -1 when the strobe selects nothing
    bool inGap = false;
};

// One sample of the strobe over the oscillators in `order` (count 0..3):
// each sounds for one period in turn, with an optional silent gap after
// every period. State: the gap flag, both clocks (seconds) and the index.
StrobeResult stepStrobe (bool& inGap, float& clock, float& gapClock, int& index, const int* order, int count,
                         float period, float gap, float sampleRate);

// Working settings of one filter type for this sample: the envelope (scaled
// by depth) and, when on, the automation LFO move the cutoff. `unchanged` is
// left as it stands when neither applies.
CutoffCoefficients modulateCutoff (const FilterTypeSnapshot& filter, float depth, float envelopeLevel,
                                   float automationPhase, bool fullSweep, bool model6581, double sampleRate,
                                   const CutoffCoefficients& unchanged);

// Envelope depth of each filter type: under the chip model only the global
// filter's low-pass cutoff moves, by the mean depth of the enabled types.
std::array<float, 4> filterEnvelopeDepths (const BlockSnapshot& snapshot);
