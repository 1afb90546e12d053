#include "engine/generators/CenterAnchorGenerator.h"

#include "engine/EngineMath.h"

#include <type_traits>

namespace morvane
{
void CenterAnchorGenerator::prepare (double newSampleRate, int newQuality)
{
    sampleRate = newSampleRate;
    quality = haloQualityIndex (newQuality);

    highPass.sampleRate = sampleRate;
    highPass.setCutoff (highPass.cutoffHz);
    highPassIn = 0.0f;
    highPassOut = 0.0f;

    diffuserLeft.prepare (sampleRate, 0, quality);
    diffuserRight.prepare (sampleRate, 1, quality);

    centerWeightCoeff = onePoleCoefficient (25.0, sampleRate);
    slowEnvelopeCoeff = onePoleCoefficient (40.0, sampleRate);
    fastEnvelopeCoeff = onePoleCoefficient (2.5, sampleRate);

    centerWeight = 0.0f;
    slowEnvelope = 0.0f;
    fastEnvelope = 0.0f;
    drift.prepare (sampleRate);
}

void CenterAnchorGenerator::setParameters (const Settings& settings) noexcept
{
    centerSensitivity = clampUnit (settings.centerSensitivity);
    transientProtect = clampUnit (settings.transientProtect);
    air = clampUnit (settings.air);
    weightExponent = weightExponentFor (centerSensitivity);
    transientDepth = transientProtect * 18.0f;
    airSquared = air * air;

    highPass.setCutoff (settings.haloHpfHz);

    diffuserLeft.diffusion = diffuserRight.diffusion = clampUnit (settings.diffusion);
    diffuserLeft.reflections = diffuserRight.reflections = clampUnit (settings.reflections);

    // Both diffusers already hold capacity for every quality at this rate, so this does not allocate.
    if (const int index = haloQualityIndex (settings.quality); index != quality)
    {
        quality = index;
        diffuserLeft.prepare (sampleRate, 0, quality);
        diffuserRight.prepare (sampleRate, 1, quality);
    }
}

void CenterAnchorGenerator::processChunk (const float* inLeft, const float* inRight, float* centerLeft,
                                          float* centerRight, float* centerWeightOut, int n) noexcept
{
    ChunkWork work;
    beginChunk (inLeft, inRight, work, n);
    auto weightRun = beginWeightRun (work, centerWeightOut);
    withDriftActivity (driftActivity(),
                       [&] (auto activity) noexcept
                       {
                           drift.runChunk<decltype (activity)::value> (work.driftA, work.driftB, n,
                                                                       [&] (int k) noexcept { weightRun.step (k); });
                       });
    endWeightRun (weightRun);
    formHighPassInput (work, centerWeightOut, n);
    auto highPassRun = beginHighPassRun (work);
    for (int k = 0; k < n; ++k)
        highPassRun.step (k);
    endHighPassRun (highPassRun);
    finishChunk (work, centerLeft, centerRight, n);
}

MORVANE_ALWAYS_INLINE void CenterAnchorGenerator::beginChunkLanes (const float* inLeft, const float* inRight,
                                                                   ChunkWork& work, int n) noexcept
{
    float* const weightInput = work.weightInput; // the base 1 - d first, then (1 - k) * (1 - d)^e
    const float slowKeep = 1.0f - slowEnvelopeCoeff;
    const float fastKeep = 1.0f - fastEnvelopeCoeff;
    for (int k = 0; k < n; ++k)
    {
        const float m = (inLeft[k] + inRight[k]) * 0.5f;
        const float side = std::abs ((inLeft[k] - inRight[k]) * 0.5f);
        const float midLevel = std::abs (m);

        // The 1e-8 keeps the ratio defined on silence, where it reads as fully centred.
        weightInput[k] = clampUnit (side / (side + midLevel + 1.0e-8f));
        work.mid[k] = m;
        work.slow[k] = slowKeep * midLevel;
        work.fast[k] = fastKeep * midLevel;
    }

    // (1 - k) * (1 - d)^e in a pass of its own: arithmetic right after the clamp's selections would be
    // moved into them by the compiler, and the loop above would no longer vectorise.
    scaledComplementPower (weightInput, weightExponent, 1.0f - centerWeightCoeff, n);
}

MORVANE_CHUNK_CALL void CenterAnchorGenerator::beginChunk (const float* inLeft, const float* inRight, ChunkWork& work,
                                                           int n) noexcept
{
    runVectorPass<&CenterAnchorGenerator::beginChunkLanes> (*this, inLeft, inRight, work, n);
}

MORVANE_ALWAYS_INLINE void CenterAnchorGenerator::formHighPassInputLanes (ChunkWork& work, const float* weights,
                                                                          int n) noexcept
{
    // Everything here depends on values the weight loop has already produced, so it runs for the
    // whole chunk at once; only the filter's feedback (a1 times the previous output) stays serial.
    const float depth = transientDepth;
    const float b0 = highPass.b0, b1 = highPass.b1;
    const auto input = [&] (int k) noexcept
    {
        // max (fast - slow, 0) as std::max has it (NaN and negative zero pass), as a selection that vectorises.
        const float rise = work.fast[k] - work.slow[k];
        const float transientGain = 1.0f / ((rise < 0.0f ? 0.0f : rise) * depth + 1.0f);
        return transientGain * (weights[k] * work.mid[k]);
    };
#if defined(__GNUC__)
    // Eight samples at a time, x[k - 1] taken from the registers by a shift across the previous
    // group: read back from memory it would straddle two just-written groups, and such a load waits
    // for both stores to reach the cache. The groups of filtered start at whole groups, so that the
    // high-pass loop's group loads of them meet stores of the same shape (a short chunk would
    // otherwise wait at each of these passes for the one before to retire).
    using Lanes = SampleLanes<8>::Type;
    const Lanes zero {};
    Lanes previous = splatLanes<Lanes> (highPassIn);
    int k = 0;
    for (; k + 8 <= n; k += 8)
    {
        const Lanes rise = loadLanes<Lanes> (work.fast + k) - loadLanes<Lanes> (work.slow + k);
        const Lanes transientGain = 1.0f / ((rise < zero ? zero : rise) * depth + 1.0f);
        const Lanes x = transientGain * (loadLanes<Lanes> (weights + k) * loadLanes<Lanes> (work.mid + k));
        const Lanes before = __builtin_shufflevector (previous, x, 7, 8, 9, 10, 11, 12, 13, 14);
        storeLanes (work.filtered + k, b0 * x + b1 * before);
        previous = x;
    }
    float before = previous[7];
    for (; k < n; ++k)
    {
        const float x = input (k);
        work.filtered[k] = b0 * x + b1 * before;
        before = x;
    }
    highPassIn = before;
#else
    float* const x = work.weightInput;
    for (int k = 0; k < n; ++k)
        x[k] = input (k);
    work.filtered[0] = b0 * x[0] + b1 * highPassIn;
    for (int k = 1; k < n; ++k)
        work.filtered[k] = b0 * x[k] + b1 * x[k - 1];
    highPassIn = x[n - 1];
#endif
}

MORVANE_CHUNK_CALL void CenterAnchorGenerator::formHighPassInput (ChunkWork& work, const float* weights, int n) noexcept
{
    runVectorPass<&CenterAnchorGenerator::formHighPassInputLanes> (*this, work, weights, n);
}

MORVANE_CHUNK_CALL void CenterAnchorGenerator::finishChunk (ChunkWork& work, float* centerLeft, float* centerRight,
                                                            int n) noexcept
{
    diffuserLeft.processChunk (work.filtered, centerLeft, n);
    diffuserRight.processChunk (work.filtered, centerRight, n);
    applyDriftAndMatrix (work, centerLeft, centerRight, n);
}

MORVANE_ALWAYS_INLINE void CenterAnchorGenerator::applyDriftAndMatrixLanes (const ChunkWork& work, float* centerLeft,
                                                                            float* centerRight, int n) const noexcept
{
    const float* const driftA = work.driftA;
    const float* const driftB = work.driftB;
    const float airSq = airSquared;
    if (air > 0.0f)
    {
        for (int k = 0; k < n; ++k)
            matrixSample<true> (airSq, centerLeft[k], centerRight[k], driftA[k], driftB[k], centerLeft[k],
                                centerRight[k]);
    }
    else
    {
        for (int k = 0; k < n; ++k)
            matrixSample<false> (airSq, centerLeft[k], centerRight[k], 0.0f, 0.0f, centerLeft[k], centerRight[k]);
    }
}

MORVANE_CHUNK_CALL void CenterAnchorGenerator::applyDriftAndMatrix (const ChunkWork& work, float* centerLeft,
                                                                    float* centerRight, int n) const noexcept
{
    runVectorPass<&CenterAnchorGenerator::applyDriftAndMatrixLanes> (*this, work, centerLeft, centerRight, n);
}

MORVANE_CHUNK_CALL void CenterAnchorGenerator::runFewSamples (ChunkWork& work, float* centerWeightOut,
                                                              float* centerLeft, float* centerRight, int n) noexcept
{
    const auto run = [&] (auto airUp, auto stageCount, auto tapCount) noexcept
    {
        FewSamplesRun<decltype (airUp)::value, decltype (stageCount)::value, decltype (tapCount)::value> samples (
            *this);
        for (int k = 0; k < n; ++k)
        {
            centerWeightOut[k] = samples.weightStep (work, k);
            samples.outputStep (work, k, centerLeft[k], centerRight[k]);
        }
        samples.end();
    };
    diffuserLeft.withLayoutAndAir (air > 0.0f, run);
}

} // namespace morvane
