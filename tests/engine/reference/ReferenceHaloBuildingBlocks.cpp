#include "ReferenceHaloBuildingBlocks.h"

#include "engine/BlockMath.h"
#include "engine/dsp/DiffuserLayouts.h"

#include <algorithm>

namespace morvane::reference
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

void FirstOrderHighPass::setCutoff (float hz) noexcept
{
    const auto upperHz = static_cast<float> (0.45 * sampleRate);

    // A NaN cutoff falls to the 20 Hz floor. The upper clamp comes last so the bilinear
    // warp stays below a quarter turn even at a sample rate under 44.4 Hz.
    cutoffHz = hz >= 20.0f ? hz : 20.0f;
    cutoffHz = std::min (cutoffHz, upperHz);

    const float k = blockrate::tan (cutoffHz * 6.2831855f / static_cast<float> (sampleRate) * 0.5f);
    b0 = 1.0f / (k + 1.0f);
    a1 = (1.0f - k) * b0;
    b1 = -b0;
}

//==============================================================================
void DelayStage::prepare (int delayInSamples)
{
    delaySamples = std::max (1, delayInSamples);
    buffer.assign (static_cast<size_t> (delaySamples + 4), 0.0f);
    writeIndex = 0;
}

void DelayStage::reserve (int length) { buffer.reserve (static_cast<size_t> (std::max (0, length))); }

void DelayStage::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

//==============================================================================
namespace
{
// The layouts are the engine's own table: this engine checks how the diffusers run, not the numbers.
using diffuserlayouts::tapGains;
using diffuserlayouts::tapTimesMs;
constexpr const auto& diffuserLayouts = diffuserlayouts::byQuality;

int delayLength (float timeMs, double sampleRate) noexcept
{
    return std::max (1, delaySamplesFromMs (timeMs, sampleRate)) + 4;
}
} // namespace

void HaloDiffuser::prepare (double sampleRate, int channel, int quality)
{
    const auto ch = static_cast<size_t> (channel == 1 ? 1 : 0);
    const auto& layout = diffuserLayouts[static_cast<size_t> (haloQualityIndex (quality))];

    // Every stage and tap reserves what the largest quality needs at this rate, so a later
    // preparation at this rate with another quality only resizes within capacity.
    for (size_t i = 0; i < stages.size(); ++i)
    {
        int reservedLength = 0;
        for (const auto& candidate : diffuserLayouts)
            if (static_cast<int> (i) < candidate.stageCount)
                reservedLength = std::max (reservedLength, delayLength (candidate.stageTimesMs[ch][i], sampleRate));
        stages[i].reserve (reservedLength);
    }

    for (size_t j = 0; j < taps.size(); ++j)
        taps[j].reserve (delayLength (tapTimesMs[ch][j], sampleRate));

    stageCount = layout.stageCount;
    for (int i = 0; i < stageCount; ++i)
    {
        const auto index = static_cast<size_t> (i);
        auto& stage = stages[index];
        stage.prepare (delaySamplesFromMs (layout.stageTimesMs[ch][index], sampleRate));
        stage.setGain (std::clamp (0.42f + 0.045f * static_cast<float> (i), 0.05f, 0.86f));
    }

    tapCount = layout.tapCount;
    for (int j = 0; j < tapCount; ++j)
    {
        const auto index = static_cast<size_t> (j);
        taps[index].prepare (delaySamplesFromMs (tapTimesMs[ch][index], sampleRate));
        taps[index].setGain (tapGains[index]);
    }

    clear();
}

void HaloDiffuser::clear() noexcept
{
    for (auto& stage : stages)
        stage.clear();
    for (auto& tap : taps)
        tap.clear();
}

//==============================================================================
void AirDrift::prepare (double sampleRate) noexcept
{
    coeffA = onePoleCoefficient (constants.driftATimeMs, sampleRate);
    coeffB = onePoleCoefficient (constants.driftBTimeMs, sampleRate);

    const int holdMinSamples = std::max (1, delaySamplesFromMs (constants.holdMinMs, sampleRate));
    const int holdMaxSamples = std::max (1, delaySamplesFromMs (constants.holdMaxMs, sampleRate));
    holdMin = static_cast<uint32_t> (holdMinSamples);
    holdSpan = static_cast<uint32_t> (std::max (1, holdMaxSamples - holdMinSamples));

    valueA = 0.0f;
    valueB = 0.0f;
    targetA = 0.0f;
    targetB = 0.0f;
    countdown = 1;
    randomState = constants.initialRandomState;
}

void AirDrift::drawTargets() noexcept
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
    const float r1 = static_cast<float> (s1 >> 8) * unitScale;
    const float r2 = static_cast<float> (s2 >> 8) * unitScale;

    targetA = 2.0f * r1 - 1.0f;
    targetB = (2.0f * r2 - 1.0f) * constants.weightB - targetA * constants.weightA;

    countdown = static_cast<int> (holdMin + (s2 >> 16) % holdSpan);
}

} // namespace morvane::reference
