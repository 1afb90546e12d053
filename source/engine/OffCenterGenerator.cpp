#include "OffCenterGenerator.h"

#include <type_traits>

namespace morvane
{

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

    offCenterWeightCoeff = onePoleCoefficient (20.0, sampleRate);
    offCenterWeight = 0.0f;
    drift.prepare (sampleRate);
}

void OffCenterGenerator::setParameters (float newOffCenterBlur,
                                        float newSpread,
                                        float diffusion,
                                        float reflections,
                                        float haloHpf,
                                        float newAir,
                                        int newQuality) noexcept
{
    offCenterBlur = clampUnit (newOffCenterBlur);
    spread = clampUnit (newSpread);
    air = clampUnit (newAir);
    airSquared = air * air;

    highPassLeft.setCutoff (haloHpf);
    highPassRight.setCutoff (haloHpf);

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

void OffCenterGenerator::processChunk (const float* inLeft,
                                       const float* inRight,
                                       const float* centerWeight,
                                       float* offLeft,
                                       float* offRight,
                                       float* offCenterWeightOut,
                                       int n) noexcept
{
    // Laid out like CenterAnchorGenerator::processChunk: per-sample inputs for the whole chunk, the
    // recurrences in one loop, the diffusers stage by stage, then drift, spread and blur for the chunk.
    alignas (16) float weightInput[maxChunkSamples];
    const float weightKeep = 1.0f - offCenterWeightCoeff;
    for (int k = 0; k < n; ++k)
        weightInput[k] = clampUnit (1.0f - centerWeight[k]);
    // Separate, so that the compiler keeps the selections above free of arithmetic and vectorises both.
    for (int k = 0; k < n; ++k)
        weightInput[k] = weightKeep * weightInput[k];

    alignas (16) float filteredLeft[maxChunkSamples];
    alignas (16) float filteredRight[maxChunkSamples];
    alignas (16) float driftA[maxChunkSamples]; // filled only while Air is up
    alignas (16) float driftB[maxChunkSamples];
    switch (drift.activityFor (air > 0.0f))
    {
        case AirDrift::Activity::following:
            runRecurrences<AirDrift::Activity::following> (inLeft, inRight, weightInput, offCenterWeightOut, filteredLeft, filteredRight, driftA, driftB, n);
            break;
        case AirDrift::Activity::decaying:
            runRecurrences<AirDrift::Activity::decaying> (inLeft, inRight, weightInput, offCenterWeightOut, filteredLeft, filteredRight, driftA, driftB, n);
            break;
        case AirDrift::Activity::resting:
            runRecurrences<AirDrift::Activity::resting> (inLeft, inRight, weightInput, offCenterWeightOut, filteredLeft, filteredRight, driftA, driftB, n);
            break;
    }

    alignas (16) float v[maxChunkSamples];
    alignas (16) float w[maxChunkSamples];
    diffuserLeft.processChunk (filteredLeft, v, n);
    diffuserRight.processChunk (filteredRight, w, n);

    const float levelDepth = airSquared * 0.065f;
    const float cancelDepth = airSquared * 0.05f;
    const float width = spread;
    const float narrow = 1.0f - spread;
    const float blur = offCenterBlur;
    const auto applyDriftAndSpread = [&] (auto airUp) noexcept {
        for (int k = 0; k < n; ++k)
        {
            float l = v[k];
            float r = w[k];
            // With Air at 0 the cross-cancel amount is 0.35 minus a zero product whatever the drift holds.
            float cancel = 0.35f;
            if constexpr (decltype (airUp)::value)
            {
                const float a = driftA[k];
                const float b = driftB[k];
                l = l * (a * levelDepth + 1.0f);
                r = r * (b * levelDepth + 1.0f);
                cancel = std::clamp (0.35f - (a - b) * cancelDepth, 0.3f, 0.4f);
            }
            const float mono = (l + r) * 0.5f;
            offLeft[k] = ((l - cancel * r) * width + narrow * mono) * blur;
            offRight[k] = ((r - cancel * l) * width + narrow * mono) * blur;
        }
    };
    if (air > 0.0f)
        applyDriftAndSpread (std::true_type {});
    else
        applyDriftAndSpread (std::false_type {});
}

template <AirDrift::Activity driftActivity>
void OffCenterGenerator::runRecurrences (const float* inLeft,
                                         const float* inRight,
                                         const float* weightInput,
                                         float* weights,
                                         float* filteredLeft,
                                         float* filteredRight,
                                         float* driftA,
                                         float* driftB,
                                         int n) noexcept
{
    // Local copies keep the state in registers (see CenterAnchorGenerator::runRecurrences).
    const float weightCoeff = offCenterWeightCoeff;
    const float b0L = highPassLeft.b0, b1L = highPassLeft.b1, a1L = highPassLeft.a1;
    const float b0R = highPassRight.b0, b1R = highPassRight.b1, a1R = highPassRight.a1;
    const float coeffA = drift.getCoeffA(), coeffB = drift.getCoeffB();
    float weight = offCenterWeight;
    float leftIn = highPassLeftIn, leftOut = highPassLeftOut;
    float rightIn = highPassRightIn, rightOut = highPassRightOut;
    float valueA = drift.getA(), valueB = drift.getB();

    for (int start = 0; start < n;)
    {
        const int end = start + drift.beginRun (driftActivity == AirDrift::Activity::following, n - start);
        const float inputA = drift.runInputA();
        const float inputB = drift.runInputB();
        for (int k = start; k < end; ++k)
        {
            weight = weightInput[k] + weightCoeff * weight;
            weights[k] = weight;

            const float xL = weight * inLeft[k];
            const float yL = b0L * xL + b1L * leftIn + a1L * leftOut;
            leftIn = xL;
            leftOut = yL;
            filteredLeft[k] = yL;

            const float xR = weight * inRight[k];
            const float yR = b0R * xR + b1R * rightIn + a1R * rightOut;
            rightIn = xR;
            rightOut = yR;
            filteredRight[k] = yR;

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

    offCenterWeight = weight;
    highPassLeftIn = leftIn;
    highPassLeftOut = leftOut;
    highPassRightIn = rightIn;
    highPassRightOut = rightOut;
    drift.setValues (valueA, valueB);
}

} // namespace morvane
