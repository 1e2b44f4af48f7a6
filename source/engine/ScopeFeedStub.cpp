// Stand-in for the oscilloscope writer until the editor feeds land: nothing
// is recorded.
#include "processor/PluginProcessor.h"

int KorvelleAudioProcessor::writeOscillatorScope (float, float, float)
{
    return -1;
}

void KorvelleAudioProcessor::writeCombinedScope (int, float) {}
