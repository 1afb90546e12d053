/*
 * Turns hold and smoothing times into per-sample values, then supplies a new pair of random
 * targets and a new hold length whenever the countdown that processSample and beginRun share runs
 * out.
 */
#include "engine/dsp/AirDrift.h"

#include "engine/BlockMath.h"
#include "engine/dsp/ChunkLimits.h"

#include <algorithm>

namespace morvane
{
void AirDrift::prepare (double sampleRate) noexcept
{
    coeffA = onePoleCoefficient (constants.driftATimeMs, sampleRate);
    coeffB = onePoleCoefficient (constants.driftBTimeMs, sampleRate);

    const int holdMinSamples = std::max (1, delaySamplesFromMs (constants.holdMinMs, sampleRate));
    const int holdMaxSamples = std::max (1, delaySamplesFromMs (constants.holdMaxMs, sampleRate));
    holdMin = static_cast<uint32_t> (holdMinSamples);
    // At least 1, since drawTargets takes a remainder by it. Limits of 100 and 300 samples give
    // holds of 100 to 299.
    holdSpan = static_cast<uint32_t> (std::max (1, holdMaxSamples - holdMinSamples));

    valueA = 0.0f;
    valueB = 0.0f;
    targetA = 0.0f;
    targetB = 0.0f;
    // The first sample with Air up brings this to 0 and draws at once.
    countdown = 1;
    randomState = constants.initialRandomState;
}

MORVANE_CHUNK_CALL void AirDrift::drawTargets() noexcept
{
    // Numerical Recipes LCG, stepped twice; uint32_t arithmetic wraps modulo 2^32.
    constexpr uint32_t multiplier = 1664525u;
    constexpr uint32_t increment = 1013904223u;
    const uint32_t s1 = randomState * multiplier + increment;
    const uint32_t s2 = s1 * multiplier + increment;
    randomState = s2;

    // The top 24 bits scaled to 0..1 by the float nearest 1 / (2^24 - 1).
    constexpr float unitScale = 5.9604652e-08f;
    static_assert (unitScale == 1.0f / 16777215.0f);
    // The low bits of a generator modulo 2^32 have short periods, so they are dropped.
    const float r1 = static_cast<float> (s1 >> 8) * unitScale;
    const float r2 = static_cast<float> (s2 >> 8) * unitScale;

    targetA = 2.0f * r1 - 1.0f;
    // Mixing in A's target ties B to A; the magnitude can reach |weightB| + |weightA|.
    targetB = (2.0f * r2 - 1.0f) * constants.weightB - targetA * constants.weightA;

    // Never below 1, so beginRun always has a sample to run.
    countdown = static_cast<int> (holdMin + (s2 >> 16) % holdSpan);
}
} // namespace morvane
