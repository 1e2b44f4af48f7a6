// The render loop's writes into the oscilloscope rings, each sample in two
// short regions under scopeLock: the oscillators first, the mixed output at
// the same index once it is known.
#pragma once

class KorvelleAudioProcessor;

// Stores the three oscillator samples (clamped to -1..1) at the write
// position and returns that index, or -1 while the rings are unsized.
int storeOscillatorScopeSamples (KorvelleAudioProcessor& processor, float osc1, float osc2, float osc3);

// Stores the mean of the output pair (clamped) at the index returned above
// and moves the write position on. Does nothing for index -1.
void storeCombinedScopeSample (KorvelleAudioProcessor& processor, int index, float outLeft, float outRight);
