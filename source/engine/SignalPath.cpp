#include "SignalPath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvane
{
namespace
{
    /** A non-finite input sample must not reach the generators' feedback loops: it feeds them as 0. */
    inline float finiteOrZero (float x) noexcept
    {
        // The same test as std::isfinite, written as a comparison so that the loops using it vectorise.
        return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f;
    }
} // namespace

float outputGainFromDb (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

int roundChoice (float rawValue) noexcept
{
    const float rounded = std::round (rawValue);
    if (! (rounded > -1.0e9f && rounded < 1.0e9f))
        return -1; // not a number or far outside every choice list
    return static_cast<int> (rounded);
}

OutputMode outputModeFromRaw (float rawValue) noexcept
{
    switch (roundChoice (rawValue))
    {
        case 1: return OutputMode::haloOnly;
        case 2: return OutputMode::dryOnly;
        case 3: return OutputMode::monoCheck;
        default: return OutputMode::normal;
    }
}

BlockConstants makeBlockConstants (const MixParameters& mix, int numIn, int numOut) noexcept
{
    BlockConstants block;
    block.amount = mix.amount;
    block.centerBlur = mix.centerBlur;
    block.offCenterBlur = mix.offCenterBlur;
    block.gain = outputGainFromDb (mix.outputGainDb);

    const float c = std::clamp (mix.mix, 0.0f, 1.0f);
    block.dry = std::cos (c * 1.5707964f);
    block.wet = std::sin (c * 1.5707964f);

    block.mode = outputModeFromRaw (mix.outputMode);
    block.numIn = numIn;
    block.numOut = numOut;

    // Follow Source: a mono source on a stereo output is placed by an equal-power pan that is
    // unity at the centre.
    if (numIn <= 1 && numOut == 2)
    {
        const float p = std::clamp (mix.sourcePan, -1.0f, 1.0f);
        const float theta = (p + 1.0f) * 3.1415927f * 0.25f;
        block.panLeft = std::cos (theta) * 1.4142135f;
        block.panRight = std::sin (theta) * 1.4142135f;
    }
    return block;
}

namespace
{
    /** The per-sample values of one chunk, from the inputs through both generators to the outputs. */
    struct ChunkBuffers
    {
        alignas (16) float inL[maxChunkSamples];
        alignas (16) float inR[maxChunkSamples];
        alignas (16) float mid[maxChunkSamples];
        alignas (16) float genL[maxChunkSamples];
        alignas (16) float genR[maxChunkSamples];
        alignas (16) float centerLeft[maxChunkSamples];
        alignas (16) float centerRight[maxChunkSamples];
        alignas (16) float centerWeight[maxChunkSamples];
        alignas (16) float offLeft[maxChunkSamples];
        alignas (16) float offRight[maxChunkSamples];
        alignas (16) float offCenterWeight[maxChunkSamples];
        alignas (16) float outL[maxChunkSamples];
        alignas (16) float outR[maxChunkSamples];
        alignas (16) float outC[maxChunkSamples];
    };

    /** Where the source comes from and where the halo goes. */
    struct Routing
    {
        bool lcrOutput;  // three output channels: the centre carries the source
        bool lcrInput;   // more than two input channels: the mid signal is the centre input
    };

    /** Forms the generator feed from the chunk's input (with an LCR input, mid already holds the centre). */
    template <bool lcrOutput, bool lcrInput>
    void readChunk (const BlockConstants& block, ChunkBuffers& c, int n) noexcept
    {
        const float panLeft = block.panLeft;
        const float panRight = block.panRight;
        for (int k = 0; k < n; ++k)
        {
            const float inL = c.inL[k];
            const float inR = c.inR[k];
            const float mid = lcrInput ? c.mid[k] : (inR + inL) * 0.5f;
            c.mid[k] = mid;
            c.genL[k] = finiteOrZero (lcrOutput ? mid : panLeft * inL);
            c.genR[k] = finiteOrZero (lcrOutput ? mid : panRight * inR);
        }
    }

    /** Combines the halo, mixes it with the source, applies the output mode and gain, and writes the outputs. */
    template <OutputMode mode, bool lcrOutput, bool lcrInput>
    void mixChunk (const BlockConstants& block, const ChunkBuffers& c, float* toLeft, float* toRight, float* toCentre, int n) noexcept
    {
        const float amount = block.amount;
        const float centerBlur = block.centerBlur;
        const float offCenterBlur = block.offCenterBlur;
        const float panLeft = block.panLeft;
        const float panRight = block.panRight;
        const float wet = block.wet;
        const float dry = block.dry;
        const float gain = block.gain;

        for (int k = 0; k < n; ++k)
        {
            const float inL = c.inL[k];
            const float inR = c.inR[k];
            const float mid = c.mid[k];

            float haloL, haloR;
            if constexpr (lcrOutput)
            {
                haloL = (centerBlur * c.centerLeft[k]) * amount;
                haloR = (centerBlur * c.centerRight[k]) * amount;
            }
            else
            {
                haloL = amount * (offCenterBlur * c.offLeft[k] + centerBlur * c.centerLeft[k]);
                haloR = amount * (offCenterBlur * c.offRight[k] + centerBlur * c.centerRight[k]);
            }

            float dryL, dryR, dryC = 0.0f;
            if constexpr (lcrInput)
            {
                dryL = inL;
                dryR = inR;
                dryC = mid;
            }
            else if constexpr (lcrOutput)
            {
                dryL = dryR = dryC = mid;
            }
            else
            {
                dryL = panLeft * inL;
                dryR = panRight * inR;
            }

            const float nL = (haloL + dryL) * wet + dryL * dry;
            const float nR = (haloR + dryR) * wet + dryR * dry;
            const float nC = dryC * wet + dryC * dry;

            float outL, outR, outC;
            if constexpr (mode == OutputMode::haloOnly)
            {
                outL = haloL;
                outR = haloR;
                outC = 0.0f;
            }
            else if constexpr (mode == OutputMode::dryOnly)
            {
                outL = dryL;
                outR = dryR;
                outC = dryC;
            }
            else if constexpr (mode == OutputMode::monoCheck)
            {
                outL = outR = (nR + nL) * 0.5f;
                outC = 0.0f;
            }
            else
            {
                outL = nL;
                outR = nR;
                outC = nC;
            }

            outL *= gain;
            outR *= gain;
            outC *= gain;

            // Center Anchor: with a mono or stereo source on an LCR output, left and right carry only
            // the halo while the centre keeps the source.
            if constexpr (lcrOutput && ! lcrInput && mode == OutputMode::normal)
            {
                outL = haloL * wet * gain;
                outR = haloR * wet * gain;
            }

            toLeft[k] = outL;
            toRight[k] = outR;
            toCentre[k] = outC;
        }
    }

    /**
        Both generators over one chunk: the same samples as their processChunk calls one after the
        other, with their recurrences paired in two loops. Each recurrence alone is a chain of
        dependent multiply-adds that leaves the processor mostly idle; run side by side, the chains
        overlap. The first loop carries the centre weight, the envelopes, the centre drift and the
        off-centre weight (which needs the centre weight of the same sample); the second carries the
        three high-pass feedbacks and the off-centre drift.
    */
    void runGenerators (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter, ChunkBuffers& c, int n) noexcept
    {
        CenterAnchorGenerator::ChunkWork centerWork;
        OffCenterGenerator::ChunkWork offWork;
        centerAnchor.beginChunk (c.genL, c.genR, centerWork, n);

        auto offWeights = offCenter.beginWeightRun (c.offCenterWeight);
        withDriftActivity (centerAnchor.driftActivity(), [&] (auto activity) noexcept {
            centerAnchor.runWeightLoop<decltype (activity)::value> (centerWork, c.centerWeight, n, [&] (int k, float weight) noexcept {
                offWeights.step (k, weight);
            });
        });
        offCenter.endWeightRun (offWeights);

        centerAnchor.formHighPassInput (centerWork, c.centerWeight, n);
        offCenter.formHighPassInputs (c.genL, c.genR, c.offCenterWeight, offWork, n);

        auto centerHighPass = centerAnchor.beginHighPassRun (centerWork);
        withDriftActivity (offCenter.driftActivity(), [&] (auto activity) noexcept {
            offCenter.runHighPassLoop<decltype (activity)::value> (offWork, n, [&] (int k) noexcept { centerHighPass.step (k); });
        });
        centerAnchor.endHighPassRun (centerHighPass);

        centerAnchor.finishChunk (centerWork, c.centerLeft, c.centerRight, n);
        offCenter.finishChunk (offWork, c.offLeft, c.offRight, n);
    }

    /** The chunk steps for one routing and output mode, chosen once per block. */
    struct ChunkSteps
    {
        void (*read) (const BlockConstants&, ChunkBuffers&, int) noexcept;
        void (*mix) (const BlockConstants&, const ChunkBuffers&, float*, float*, float*, int) noexcept;
    };

    template <bool lcrOutput, bool lcrInput>
    ChunkSteps chunkStepsFor (OutputMode mode) noexcept
    {
        const auto read = &readChunk<lcrOutput, lcrInput>;
        switch (mode)
        {
            case OutputMode::haloOnly: return { read, &mixChunk<OutputMode::haloOnly, lcrOutput, lcrInput> };
            case OutputMode::dryOnly: return { read, &mixChunk<OutputMode::dryOnly, lcrOutput, lcrInput> };
            case OutputMode::monoCheck: return { read, &mixChunk<OutputMode::monoCheck, lcrOutput, lcrInput> };
            case OutputMode::normal:
            default: return { read, &mixChunk<OutputMode::normal, lcrOutput, lcrInput> };
        }
    }

    ChunkSteps chunkStepsFor (Routing routing, OutputMode mode) noexcept
    {
        if (routing.lcrOutput)
            return routing.lcrInput ? chunkStepsFor<true, true> (mode) : chunkStepsFor<true, false> (mode);
        return routing.lcrInput ? chunkStepsFor<false, true> (mode) : chunkStepsFor<false, false> (mode);
    }
} // namespace

void processHaloBlock (const BlockConstants& block,
                       float* const* channels,
                       int numChannels,
                       int numSamples,
                       CenterAnchorGenerator& centerAnchor,
                       OffCenterGenerator& offCenter,
                       SoundFieldAnalysis& analysis) noexcept
{
    if (numChannels < 1 || numSamples <= 0)
        return;

    const int numIn = block.numIn;
    float* const left = channels[0];
    float* const right = numChannels > 1 ? channels[1] : nullptr;
    float* const centre = numChannels > 2 ? channels[2] : nullptr;
    const bool readRight = numIn > 1 && right != nullptr;
    const auto steps = chunkStepsFor (Routing { block.numOut == 3, numIn > 2 }, block.mode);

    ChunkBuffers c;
    for (int start = 0; start < numSamples; start += maxChunkSamples)
    {
        const int n = std::min (maxChunkSamples, numSamples - start);
        std::copy_n (left + start, n, c.inL);
        std::copy_n (readRight ? right + start : left + start, n, c.inR);
        if (numIn > 2)
        {
            if (centre != nullptr)
                std::copy_n (centre + start, n, c.mid);
            else
                std::fill_n (c.mid, n, 0.0f);
        }

        steps.read (block, c, n);
        runGenerators (centerAnchor, offCenter, c, n);
        // The outputs go straight to the channels (their inputs are already copied); a channel the
        // buffer lacks receives its samples in the chunk's own array.
        float* const outL = left + start;
        float* const outR = right != nullptr ? right + start : c.outR;
        float* const outC = centre != nullptr ? centre + start : c.outC;
        steps.mix (block, c, outL, outR, outC, n);

        analysis.analyseChunk (c.inL, c.inR, outL, outR, n);
    }
}

void processBypassBlock (float* const* channels,
                         int numChannels,
                         int numSamples,
                         int numIn,
                         int numOut,
                         SoundFieldAnalysis& analysis) noexcept
{
    if (numChannels < 1 || numSamples <= 0)
        return;

    float* const left = channels[0];
    float* const right = numChannels > 1 ? channels[1] : nullptr;
    float* const centre = numChannels > 2 ? channels[2] : nullptr;
    const bool readRight = numIn > 1 && right != nullptr;
    const bool monoToLcr = numOut == 3 && numIn <= 1 && centre != nullptr;
    const bool copyMono = numIn <= 1 && right != nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const float inL = left[i];
        const float inR = readRight ? right[i] : inL;

        if (monoToLcr)
        {
            left[i] = 0.0f;
            right[i] = 0.0f;
            centre[i] = inL;
            analysis.analyseSample (inL, inR, 0.0f, 0.0f);
        }
        else
        {
            if (copyMono)
                right[i] = inL;
            analysis.analyseSample (inL, inR, inL, inR);
        }
    }
}
} // namespace morvane
