/*
 * Builds the off-centre halo one chunk at a time. A smoothed weight derived from the centre weight
 * scales both inputs, each side then passes through a high-pass and a diffuser, and drift, spread
 * and blur are applied in place on the diffused pair. Feed-forward parts run as vector passes,
 * while the recurrences stay serial. The weight, filter histories, diffusers and drift carry over
 * between calls, so chunks must arrive in order after prepare.
 */
#include "engine/generators/OffCenterGenerator.h"

#include <type_traits>

namespace morvane
{

// The rate and quality are stored first because later steps read them. The weight and filter
// histories restart from zero, while the cutoffs and block settings keep their values.
void OffCenterGenerator::prepare (double newSampleRate, int newQuality)
{
    sampleRate = newSampleRate;
    quality = haloQualityIndex (newQuality);

    highPassLeft.sampleRate = sampleRate;
    highPassLeft.setCutoff (highPassLeft.cutoffHz);
    highPassLeftIn = 0.0f;
    highPassLeftOut = 0.0f;
    highPassRight.sampleRate = sampleRate;
    highPassRight.setCutoff (highPassRight.cutoffHz);
    highPassRightIn = 0.0f;
    highPassRightOut = 0.0f;

    diffuserLeft.prepare (sampleRate, 0, quality);
    diffuserRight.prepare (sampleRate, 1, quality);

    // The coefficient is the share of the old weight kept at each sample. With 0.9, an old weight
    // of 0 and a centre weight of 0.25, the next weight is 0.1 * 0.75 = 0.075.
    offCenterWeightCoeff = onePoleCoefficient (20.0, sampleRate);
    offCenterWeight = 0.0f;
    drift.prepare (sampleRate);
}

void OffCenterGenerator::setParameters (const Settings& settings) noexcept
{
    offCenterBlur = clampUnit (settings.offCenterBlur);
    spread = clampUnit (settings.spread);
    air = clampUnit (settings.air);
    // Both drift depths scale with this square: Air at 0.5 gives 0.25, so a level depth of 0.25 *
    // 0.065 = 0.01625 and a cancel depth of 0.0125.
    airSquared = air * air;

    highPassLeft.setCutoff (settings.haloHpfHz);
    highPassRight.setCutoff (settings.haloHpfHz);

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

void OffCenterGenerator::processChunk (const float* inLeft, const float* inRight, const float* centerWeight,
                                       float* offLeft, float* offRight, float* offCenterWeightOut, int n) noexcept
{
    auto weightRun = beginWeightRun (offCenterWeightOut);
    // The whole weight array is written before the inputs are read, so offCenterWeightOut must not
    // overlap inLeft or inRight.
    for (int k = 0; k < n; ++k)
        weightRun.step (k, centerWeight[k]);
    endWeightRun (weightRun);

    ChunkWork work;
    formHighPassInputs (inLeft, inRight, offCenterWeightOut, work, n);
    auto highPassRun = beginHighPassRun (work);
    withDriftActivity (driftActivity(),
                       [&] (auto activity) noexcept
                       {
                           drift.runChunk<decltype (activity)::value> (work.driftA, work.driftB, n,
                                                                       [&] (int k) noexcept { highPassRun.step (k); });
                       });
    // The run works on copies of the last outputs; unless they are stored back, the next chunk's
    // feedback starts from an old sample.
    endHighPassRun (highPassRun);
    finishChunk (work, offLeft, offRight, n);
}

MORVANE_ALWAYS_INLINE void OffCenterGenerator::formHighPassInputsLanes (const float* inLeft, const float* inRight,
                                                                        const float* weights, ChunkWork& work,
                                                                        int n) noexcept
{
    // The weighted inputs x and b0 x + b1 x[-1] need only the weights, so they run for the whole chunk
    // at once; only each filter's feedback (a1 times its previous output) stays serial.
    const float b0L = highPassLeft.b0, b1L = highPassLeft.b1;
    const float b0R = highPassRight.b0, b1R = highPassRight.b1;
    int k = 0;
#if defined(__GNUC__)
    // Eight samples at a time from sample 0, x[k - 1] shifted in from the previous group in
    // registers: the groups of filtered then start at whole groups, so that the high-pass loop's
    // group loads meet stores of the same shape and need not wait for them to reach the cache.
    using Lanes = SampleLanes<8>::Type;
    // Only lane 7 of these is ever read, as the sample before the group. For n below 8 the loop is
    // skipped and that lane hands the stored history on unchanged.
    Lanes previousLeft = splatLanes<Lanes> (highPassLeftIn);
    Lanes previousRight = splatLanes<Lanes> (highPassRightIn);
    for (; k + 8 <= n; k += 8)
    {
        const Lanes w = loadLanes<Lanes> (weights + k);
        const Lanes xL = w * loadLanes<Lanes> (inLeft + k);
        const Lanes xR = w * loadLanes<Lanes> (inRight + k);
        // Indices 0 to 7 pick from the previous group and 8 to 15 from the current one. For
        // samples 8 to 15 this yields x[7] followed by x[8] to x[14], each lane's predecessor.
        const Lanes beforeL = __builtin_shufflevector (previousLeft, xL, 7, 8, 9, 10, 11, 12, 13, 14);
        const Lanes beforeR = __builtin_shufflevector (previousRight, xR, 7, 8, 9, 10, 11, 12, 13, 14);
        storeLanes (work.filteredLeft + k, b0L * xL + b1L * beforeL);
        storeLanes (work.filteredRight + k, b0R * xR + b1R * beforeR);
        previousLeft = xL;
        previousRight = xR;
    }
    float beforeLeft = previousLeft[7];
    float beforeRight = previousRight[7];
#else
    float beforeLeft = highPassLeftIn;
    float beforeRight = highPassRightIn;
#endif
    // The rest one at a time (all of it without vector extensions); x[k - 1] is formed again from
    // its factors rather than carried, so that this loop vectorises: the same product either way.
    if (k < n)
    {
        // The first leftover sample takes its predecessor from the carried value, because at k = 0
        // weights[k - 1] would lie before the array.
        work.filteredLeft[k] = b0L * (weights[k] * inLeft[k]) + b1L * beforeLeft;
        work.filteredRight[k] = b0R * (weights[k] * inRight[k]) + b1R * beforeRight;
        for (++k; k < n; ++k)
        {
            work.filteredLeft[k] = b0L * (weights[k] * inLeft[k]) + b1L * (weights[k - 1] * inLeft[k - 1]);
            work.filteredRight[k] = b0R * (weights[k] * inRight[k]) + b1R * (weights[k - 1] * inRight[k - 1]);
        }
        highPassLeftIn = weights[n - 1] * inLeft[n - 1];
        highPassRightIn = weights[n - 1] * inRight[n - 1];
    }
    else
    {
        // Reached when the groups covered the whole chunk, as with n = 16; the carried values are
        // then already x[n - 1].
        highPassLeftIn = beforeLeft;
        highPassRightIn = beforeRight;
    }
}

MORVANE_CHUNK_CALL void OffCenterGenerator::formHighPassInputs (const float* inLeft, const float* inRight,
                                                                const float* weights, ChunkWork& work, int n) noexcept
{
    runVectorPass<&OffCenterGenerator::formHighPassInputsLanes> (*this, inLeft, inRight, weights, work, n);
}

MORVANE_CHUNK_CALL void OffCenterGenerator::finishChunk (ChunkWork& work, float* offLeft, float* offRight,
                                                         int n) noexcept
{
    // The diffusers read the filtered arrays, so both high-pass recurrences must have finished
    // over all n samples.
    diffuserLeft.processChunk (work.filteredLeft, offLeft, n);
    diffuserRight.processChunk (work.filteredRight, offRight, n);
    applyDriftAndSpread (work, offLeft, offRight, n);
}

MORVANE_ALWAYS_INLINE void OffCenterGenerator::applyDriftAndSpreadLanes (const ChunkWork& work, float* offLeft,
                                                                         float* offRight, int n) const noexcept
{
    const float* const driftA = work.driftA;
    const float* const driftB = work.driftB;
    const auto constants = spreadConstants();
    if (air > 0.0f)
    {
        // Working in place is possible because spreadSample takes l and r by value. Leaving drift
        // aside, the pair (1, 0) at full blur becomes (1, -0.35) with Spread at 1 and (0.5, 0.5)
        // with Spread at 0.
        for (int k = 0; k < n; ++k)
            spreadSample<true> (constants, offLeft[k], offRight[k], driftA[k], driftB[k], offLeft[k], offRight[k]);
    }
    else
    {
        // The drift arrays hold no values for this chunk while Air is at 0, so zeros are passed
        // instead of reading them.
        for (int k = 0; k < n; ++k)
            spreadSample<false> (constants, offLeft[k], offRight[k], 0.0f, 0.0f, offLeft[k], offRight[k]);
    }
}

MORVANE_CHUNK_CALL void OffCenterGenerator::applyDriftAndSpread (const ChunkWork& work, float* offLeft, float* offRight,
                                                                 int n) const noexcept
{
    runVectorPass<&OffCenterGenerator::applyDriftAndSpreadLanes> (*this, work, offLeft, offRight, n);
}

MORVANE_CHUNK_CALL void OffCenterGenerator::runFewSamples (const float* inLeft, const float* inRight,
                                                           const float* centerWeight, float* offLeft, float* offRight,
                                                           float* offCenterWeightOut, int n) noexcept
{
    const auto run = [&] (auto airUp, auto stageCount, auto tapCount) noexcept
    {
        // The constructor copies the weight and filter histories out of the generator, and end()
        // writes them back after the last sample.
        FewSamplesRun<decltype (airUp)::value, decltype (stageCount)::value, decltype (tapCount)::value> samples (
            *this);
        for (int k = 0; k < n; ++k)
            offCenterWeightOut[k] = samples.step (inLeft[k], inRight[k], centerWeight[k], offLeft[k], offRight[k]);
        samples.end();
    };
    // The left diffuser's layout serves both sides, since the two are always prepared with the
    // same quality.
    diffuserLeft.withLayoutAndAir (air > 0.0f, run);
}

} // namespace morvane
