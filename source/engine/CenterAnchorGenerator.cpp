#include "CenterAnchorGenerator.h"

#include "EngineMath.h"

#include <type_traits>

#if defined(__SSE__) || defined(_M_X64)
    #include <xmmintrin.h>
#endif

namespace morvane
{
namespace
{
    /**
        std::max (x, 0.0f), NaN and negative zero included, without a branch: the compiler would
        otherwise branch on the sign of the envelope difference, which changes with every onset.
    */
    inline float maxWithZero (float x) noexcept
    {
    #if defined(__SSE__) || defined(_M_X64)
        // maxss returns its second operand unless the first is greater: (0 > x) ? 0 : x.
        return _mm_cvtss_f32 (_mm_max_ss (_mm_setzero_ps(), _mm_set_ss (x)));
    #else
        return std::max (x, 0.0f);
    #endif
    }
} // namespace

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

void CenterAnchorGenerator::setParameters (float newCenterSensitivity,
                                           float newTransientProtect,
                                           float newAir,
                                           float haloHpf,
                                           float diffusion,
                                           float reflections,
                                           int newQuality) noexcept
{
    centerSensitivity = clampUnit (newCenterSensitivity);
    transientProtect = clampUnit (newTransientProtect);
    air = clampUnit (newAir);
    weightExponent = weightExponentFor (centerSensitivity);
    transientDepth = transientProtect * 18.0f;
    airSquared = air * air;

    highPass.setCutoff (haloHpf);

    diffuserLeft.diffusion = diffuserRight.diffusion = clampUnit (diffusion);
    diffuserLeft.reflections = diffuserRight.reflections = clampUnit (reflections);

    // Both diffusers already hold capacity for every quality at this rate, so this does not allocate.
    if (const int index = haloQualityIndex (newQuality); index != quality)
    {
        quality = index;
        diffuserLeft.prepare (sampleRate, 0, quality);
        diffuserRight.prepare (sampleRate, 1, quality);
    }
}

void CenterAnchorGenerator::processChunk (const float* inLeft,
                                          const float* inRight,
                                          float* centerLeft,
                                          float* centerRight,
                                          float* centerWeightOut,
                                          int n) noexcept
{
    // What depends on the current sample only is computed for the whole chunk at once (vectorised);
    // the recurrences then run sample by sample in one loop; the diffusers run stage by stage over
    // the chunk; the drift and the matrix are applied to the whole chunk again.
    alignas (16) float mid[maxChunkSamples];
    alignas (16) float weightInput[maxChunkSamples]; // the base 1 - d first, then (1 - k) * (1 - d)^e
    alignas (16) float slowInput[maxChunkSamples];
    alignas (16) float fastInput[maxChunkSamples];
    const float slowKeep = 1.0f - slowEnvelopeCoeff;
    const float fastKeep = 1.0f - fastEnvelopeCoeff;
    for (int k = 0; k < n; ++k)
    {
        const float m = (inLeft[k] + inRight[k]) * 0.5f;
        const float side = std::abs ((inLeft[k] - inRight[k]) * 0.5f);
        const float midLevel = std::abs (m);

        // The 1e-8 keeps the ratio defined on silence, where it reads as fully centred.
        weightInput[k] = clampUnit (side / (side + midLevel + 1.0e-8f));
        mid[k] = m;
        slowInput[k] = slowKeep * midLevel;
        fastInput[k] = fastKeep * midLevel;
    }

    // A separate loop: arithmetic right after the clamp's selections would be moved into them by the
    // compiler, and the loop above would no longer vectorise.
    for (int k = 0; k < n; ++k)
        weightInput[k] = 1.0f - weightInput[k];
    unitPower (weightInput, weightExponent, n);
    const float weightKeep = 1.0f - centerWeightCoeff;
    for (int k = 0; k < n; ++k)
        weightInput[k] = weightKeep * weightInput[k];

    alignas (16) float filtered[maxChunkSamples];
    alignas (16) float driftA[maxChunkSamples]; // filled only while Air is up
    alignas (16) float driftB[maxChunkSamples];
    switch (drift.activityFor (air > 0.0f))
    {
        case AirDrift::Activity::following:
            runRecurrences<AirDrift::Activity::following> (mid, weightInput, slowInput, fastInput, centerWeightOut, filtered, driftA, driftB, n);
            break;
        case AirDrift::Activity::decaying:
            runRecurrences<AirDrift::Activity::decaying> (mid, weightInput, slowInput, fastInput, centerWeightOut, filtered, driftA, driftB, n);
            break;
        case AirDrift::Activity::resting:
            runRecurrences<AirDrift::Activity::resting> (mid, weightInput, slowInput, fastInput, centerWeightOut, filtered, driftA, driftB, n);
            break;
    }

    alignas (16) float left[maxChunkSamples];
    alignas (16) float right[maxChunkSamples];
    diffuserLeft.processChunk (filtered, left, n);
    diffuserRight.processChunk (filtered, right, n);

    const float levelDepth = airSquared * 0.085f;
    const float commonDepth = airSquared * 0.035f;
    const float swingDepth = airSquared * 0.08f;
    const auto applyDriftAndMatrix = [&] (auto airUp) noexcept {
        for (int k = 0; k < n; ++k)
        {
            float l = left[k];
            float r = right[k];
            float swing = 0.0f;
            if constexpr (decltype (airUp)::value)
            {
                const float a = driftA[k];
                const float b = driftB[k];
                const float commonGain = (a + b) * commonDepth + 1.0f;
                l = (a * levelDepth + 1.0f) * commonGain * l;
                r = (b * levelDepth + 1.0f) * commonGain * r;
                swing = swingDepth * (a - b);
            }
            // With Air at 0 the swing is a zero product whatever the drift holds: the matrix keeps
            // L - R whole and scales L + R by 0.36.
            const float sideOut = (l - r) * (swing + 0.5f);
            const float midOut = (l + r) * (swing * 0.25f + 0.18f);
            centerLeft[k] = sideOut + midOut;
            centerRight[k] = midOut - sideOut;
        }
    };
    if (air > 0.0f)
        applyDriftAndMatrix (std::true_type {});
    else
        applyDriftAndMatrix (std::false_type {});
}

template <AirDrift::Activity driftActivity>
void CenterAnchorGenerator::runRecurrences (const float* mid,
                                            const float* weightInput,
                                            const float* slowInput,
                                            const float* fastInput,
                                            float* weights,
                                            float* filtered,
                                            float* driftA,
                                            float* driftB,
                                            int n) noexcept
{
    // The state is copied to locals so that it stays in registers: the compiler cannot take the
    // stores to the output arrays for writes to it.
    const float weightCoeff = centerWeightCoeff;
    const float slowCoeff = slowEnvelopeCoeff;
    const float fastCoeff = fastEnvelopeCoeff;
    const float depth = transientDepth;
    const float b0 = highPass.b0, b1 = highPass.b1, a1 = highPass.a1;
    const float coeffA = drift.getCoeffA(), coeffB = drift.getCoeffB();
    float weight = centerWeight, slow = slowEnvelope, fast = fastEnvelope;
    float previousIn = highPassIn, previousOut = highPassOut;
    float valueA = drift.getA(), valueB = drift.getB();

    for (int start = 0; start < n;)
    {
        // A run keeps the drift's targets; new ones are drawn only at the start of a run.
        const int end = start + drift.beginRun (driftActivity == AirDrift::Activity::following, n - start);
        const float inputA = drift.runInputA();
        const float inputB = drift.runInputB();
        for (int k = start; k < end; ++k)
        {
            weight = weightInput[k] + weightCoeff * weight;
            slow = slowInput[k] + slowCoeff * slow;
            fast = fastInput[k] + fastCoeff * fast;
            const float transientGain = 1.0f / (maxWithZero (fast - slow) * depth + 1.0f);

            const float x = transientGain * (weight * mid[k]);
            const float y = b0 * x + b1 * previousIn + a1 * previousOut;
            previousIn = x;
            previousOut = y;
            filtered[k] = y;
            weights[k] = weight;

            if constexpr (driftActivity == AirDrift::Activity::following)
            {
                valueA = inputA + coeffA * valueA;
                valueB = inputB + coeffB * valueB;
                driftA[k] = valueA;
                driftB[k] = valueB;
            }
            else if constexpr (driftActivity == AirDrift::Activity::decaying)
            {
                valueA = coeffA * valueA;
                valueB = coeffB * valueB;
            }
        }
        start = end;
    }

    centerWeight = weight;
    slowEnvelope = slow;
    fastEnvelope = fast;
    highPassIn = previousIn;
    highPassOut = previousOut;
    drift.setValues (valueA, valueB);
}

} // namespace morvane
