// Envelope step functions of both voice models.
#include "engine/modulation/EnvelopeSteps.h"

float onePoleCoefficient(float timeSeconds, double sampleRate)
{
    if (timeSeconds <= 0.0f)
        return 1.0f;
    return static_cast<float>(1.0 - std::exp(-1.0 / (static_cast<double>(timeSeconds) * sampleRate)));
}
