#include "engine/dsp/ChunkLimits.h"

#include "engine/BlockMath.h"

#include <algorithm>
#include <cmath>

namespace morvane
{
float onePoleCoefficient (double timeMs, double sampleRate) noexcept
{
    // The time in samples is formed in double and only then narrowed, so every owner gets the same k.
    const auto timeSamples = static_cast<float> (sampleRate * timeMs * 0.001);
    return blockrate::exp (-1.0f / std::max (timeSamples, 1.0f));
}

int delaySamplesFromMs (float timeMs, double sampleRate) noexcept
{
    // Widen, multiply in double, narrow to float, then round: this order decides every delay length.
    const auto samples = static_cast<float> (static_cast<double> (timeMs) * sampleRate * 0.001);
    const float rounded = std::round (samples);

    // Keeps the conversion to int defined for absurd sample rates; any caller clamps to >= 1 anyway.
    constexpr float limit = 1.0e9f;
    if (! (std::abs (rounded) < limit))
        return rounded > 0.0f ? static_cast<int> (limit) : 0;

    return static_cast<int> (rounded);
}
} // namespace morvane
