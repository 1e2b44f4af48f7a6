// Stand-in for the output effects until they land: only the stages that are
// always on, the soft clip and the bitcrusher; no distortion, chorus, delay,
// reverb or noise sources.
#include "processor/PluginProcessor.h"

#include <cmath>

void KorvelleAudioProcessor::prepareOutputStages (const BlockSnapshot&) {}

void KorvelleAudioProcessor::beginOutputStages (const BlockSnapshot&) {}

OutputStageSample KorvelleAudioProcessor::processOutputStages (const BlockSnapshot& s, float dryLeft, float dryRight)
{
    OutputStageSample out;
    out.left = std::tanh (dryLeft);
    out.right = std::tanh (dryRight);

    if (s.bitcrusherAmount > 0.0001f)
    {
        out.left = std::round (s.crushLevels * out.left) / s.crushLevels;
        out.right = std::round (s.crushLevels * out.right) / s.crushLevels;
    }
    return out;
}

void KorvelleAudioProcessor::endOutputStages (const BlockSnapshot&) {}
