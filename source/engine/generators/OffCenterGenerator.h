#pragma once

#include "engine/EngineMath.h"
#include "engine/dsp/AirDrift.h"
#include "engine/dsp/ChunkLimits.h"
#include "engine/dsp/Diffuser.h"
#include "engine/dsp/HighPass.h"
#include "engine/platform/VectorPass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace morvane
{
namespace signalpath
{
class Kernel;
}

/**
    The off-centre halo: turns the centre weight of the same sample into a smoothed off-centre weight,
    scales each input by it, high-passes and diffuses each side through its own network, applies the
    air drift, and crossfades between a cross-cancelled wide pair and their mono average (Spread).
    The pair leaves already scaled by Off-Center Blur.
*/
class OffCenterGenerator
{
public:
    static constexpr AirDriftConstants driftConstants { 26.0f, 140.0f, 0.65f, 0.35f, 92.0, 107.0, 0x4169722Du };

    /** Sizes and clears everything for a sample rate in Hz and a quality (0 Low, 1 Standard, 2 High). */
    void prepare (double newSampleRate, int newQuality);

    /**
        One block's settings: the parameters' values (0..1, the high-pass cutoff in Hz) and the quality
        (0 Low, 1 Standard, 2 High). The defaults are the generator's state before its first settings.
    */
    struct Settings
    {
        float offCenterBlur = 0.0f;
        float spread = 0.5f;
        float air = 0.0f;
        float haloHpfHz = 350.0f;
        float diffusion = 0.75f;
        float reflections = 0.0f;
        int quality = 1;
    };

    /** Applies one block's settings, clamped to their ranges; a new quality re-prepares the diffusers. */
    void setParameters (const Settings& settings) noexcept;

    /** Processes one input pair with the centre weight of the same sample into the off-centre pair and weight. */
    void processSample (float inLeft, float inRight, float centerWeight, float& offLeft, float& offRight,
                        float& offCenterWeightOut) noexcept
    {
        processChunk (&inLeft, &inRight, &centerWeight, &offLeft, &offRight, &offCenterWeightOut, 1);
    }

    /**
        Processes n input pairs with the centre weights of the same samples (1 <= n <= maxChunkSamples)
        into the off-centre pairs and the off-centre weight after each sample: the same samples as n
        calls of processSample.

        Per sample: the off-centre weight follows 1 - centre weight (clamped to 0..1) and scales both
        inputs; each side is high-passed and diffused by its own network and moved by the air drift
        while Air is up; the pair is crossfaded by Spread between a cross-cancelled wide form
        (L - c R, R - c L, c = 0.35 swung by the drift within 0.3..0.4) and its mono average, and
        scaled by Off-Center Blur.
    */
    void processChunk (const float* inLeft, const float* inRight, const float* centerWeight, float* offLeft,
                       float* offRight, float* offCenterWeightOut, int n) noexcept;

    // Read-only views of the state, for the owner and for tests.
    double getSampleRate() const noexcept { return sampleRate; }
    int getQuality() const noexcept { return quality; }
    const FirstOrderHighPass& getHighPassLeft() const noexcept { return highPassLeft; }
    const FirstOrderHighPass& getHighPassRight() const noexcept { return highPassRight; }
    const HaloDiffuser& getDiffuserLeft() const noexcept { return diffuserLeft; }
    const HaloDiffuser& getDiffuserRight() const noexcept { return diffuserRight; }
    float getOffCenterWeight() const noexcept { return offCenterWeight; }
    float getOffCenterWeightCoeff() const noexcept { return offCenterWeightCoeff; }
    float getOffCenterBlur() const noexcept { return offCenterBlur; }
    float getSpread() const noexcept { return spread; }
    float getAir() const noexcept { return air; }
    const AirDrift& getDrift() const noexcept { return drift; }
    float getDriftA() const noexcept { return drift.getA(); }
    float getDriftB() const noexcept { return drift.getB(); }
    float getDriftTargetA() const noexcept { return drift.getTargetA(); }
    float getDriftTargetB() const noexcept { return drift.getTargetB(); }
    int getDriftCountdown() const noexcept { return drift.getCountdown(); }
    uint32_t getRandomState() const noexcept { return drift.getRandomState(); }

private:
    //==============================================================================
    // The steps of processChunk, private: the kernel (signalpath::Kernel, engine/kernel/Kernel.h) is the
    // one owner that drives them, running this generator's recurrences in the same loops as the centre
    // generator's. Everyone else calls processChunk. In order: a WeightRun stepped once per
    // sample with that sample's centre weight; endWeightRun; formHighPassInputs; a HighPassRun stepped
    // once per sample in a loop that also smooths the drift; endHighPassRun; finishChunk.
    friend class signalpath::Kernel;

    /** The chunk's working values (in the caller's HaloBlockScratch). */
    struct ChunkWork
    {
        alignas (32) float filteredLeft[maxChunkSamples]; // the high-pass outputs (their feed-forward parts first)
        alignas (32) float filteredRight[maxChunkSamples];
        alignas (32) float driftA[maxChunkSamples]; // filled only while Air is up
        alignas (32) float driftB[maxChunkSamples];
    };

    /** The off-centre weight's recurrence: step (k, centreWeight) once per sample writes weights[k]. */
    struct WeightRun
    {
        MORVANE_ALWAYS_INLINE void step (int k, float centerWeight) noexcept
        {
            weight = keep * clampUnit (1.0f - centerWeight) + coeff * weight;
            weights[k] = weight;
        }

        float* weights;
        float keep;
        float coeff;
        float weight;
    };

    WeightRun beginWeightRun (float* weights) const noexcept
    {
        return { weights, 1.0f - offCenterWeightCoeff, offCenterWeightCoeff, offCenterWeight };
    }
    void endWeightRun (const WeightRun& run) noexcept { offCenterWeight = run.weight; }

    /** The weighted inputs and the feed-forward parts of both high-passes, vectorised. */
    MORVANE_CHUNK_CALL void formHighPassInputs (const float* inLeft, const float* inRight, const float* weights,
                                                ChunkWork& work, int n) noexcept;

    /** Whether Air is up (the drift follows its targets and moves the outputs). */
    bool airIsUp() const noexcept { return air > 0.0f; }

    /** The drift's activity for this chunk, to pick the high-pass loop's instance. */
    AirDrift::Activity driftActivity() const noexcept { return drift.activityFor (air > 0.0f); }

    /** The drift, whose smoothing runs in the high-pass loop (AirDrift::runChunk or runChunkPair). */
    AirDrift& chunkDrift() noexcept { return drift; }

    /** Both high-passes' feedback, the recurrences left after formHighPassInputs: step (k) once per sample. */
    struct HighPassRun
    {
        MORVANE_ALWAYS_INLINE void step (int k) noexcept
        {
            leftOut = left[k] + a1L * leftOut;
            rightOut = right[k] + a1R * rightOut;
            left[k] = leftOut;
            right[k] = rightOut;
        }

        /** step (k) for an owner that takes the outputs straight from the registers instead of the arrays. */
        MORVANE_ALWAYS_INLINE void next (int k, float& leftValue, float& rightValue) noexcept
        {
            leftOut = left[k] + a1L * leftOut;
            rightOut = right[k] + a1R * rightOut;
            leftValue = leftOut;
            rightValue = rightOut;
        }

        float* left;
        float* right;
        float a1L, a1R;
        float leftOut, rightOut;
    };

    HighPassRun beginHighPassRun (ChunkWork& work) const noexcept
    {
        return { work.filteredLeft, work.filteredRight, highPassLeft.a1,
                 highPassRight.a1,  highPassLeftOut,    highPassRightOut };
    }

    void endHighPassRun (const HighPassRun& run) noexcept
    {
        highPassLeftOut = run.leftOut;
        highPassRightOut = run.rightOut;
    }

    /** Diffusion, drift, spread and blur for the whole chunk. */
    MORVANE_CHUNK_CALL void finishChunk (ChunkWork& work, float* offLeft, float* offRight, int n) noexcept;

    /** The diffusers (0 left, 1 right), for an owner that runs their groups in its own loops; they diffuse work.filteredLeft and work.filteredRight. */
    HaloDiffuser& chunkDiffuser (int channel) noexcept { return channel == 0 ? diffuserLeft : diffuserRight; }

    /** Drift, spread and blur for the whole chunk, in place on the diffused pair: the end of finishChunk. */
    MORVANE_CHUNK_CALL void applyDriftAndSpread (const ChunkWork& work, float* offLeft, float* offRight,
                                                 int n) const noexcept;

    /**
        processChunk for a few samples (n < HaloDiffuser::groupLength, where the diffusers run sample
        by sample anyway): each sample goes through the weight, both high-passes, the drift, both
        diffusers and the spread before the next one. The same operations on the same values as the
        steps above, without the set-up of their passes.
    */
    MORVANE_CHUNK_CALL void runFewSamples (const float* inLeft, const float* inRight, const float* centerWeight,
                                           float* offLeft, float* offRight, float* offCenterWeightOut, int n) noexcept;

    // The bodies of the vector passes, built once for each instruction set (runVectorPass).
    void formHighPassInputsLanes (const float* inLeft, const float* inRight, const float* weights, ChunkWork& work,
                                  int n) noexcept;
    void applyDriftAndSpreadLanes (const ChunkWork& work, float* offLeft, float* offRight, int n) const noexcept;

    /** The per-block values of the spread stage. */
    struct SpreadConstants
    {
        float levelDepth, cancelDepth, width, narrow, blur;
    };

    SpreadConstants spreadConstants() const noexcept
    {
        return { airSquared * 0.065f, airSquared * 0.05f, spread, 1.0f - spread, offCenterBlur };
    }

    /** Drift, spread and blur of one diffused pair, with the drift values a and b while Air is up. */
    template <bool airUp>
    static MORVANE_ALWAYS_INLINE void spreadSample (const SpreadConstants& c, float l, float r, float a, float b,
                                                    float& leftOut, float& rightOut) noexcept
    {
        // With Air at 0 the cross-cancel amount is 0.35 minus a zero product whatever the drift holds.
        float cancel = 0.35f;
        if constexpr (airUp)
        {
            l = l * (a * c.levelDepth + 1.0f);
            r = r * (b * c.levelDepth + 1.0f);
            cancel = std::clamp (0.35f - (a - b) * c.cancelDepth, 0.3f, 0.4f);
        }
        const float mono = (l + r) * 0.5f;
        leftOut = ((l - cancel * r) * c.width + c.narrow * mono) * c.blur;
        rightOut = ((r - cancel * l) * c.width + c.narrow * mono) * c.blur;
    }

    /**
        The per-sample step of runFewSamples with Air up or at 0 and the diffusers' stage and tap
        counts known when compiled, for an owner that interleaves it with the centre generator's
        steps: step (k) once per sample in order, then end() to store the state. The owner must not
        touch the generator in between.
    */
    template <bool airUp, int numStages, int numTaps>
    struct FewSamplesRun
    {
        explicit FewSamplesRun (OffCenterGenerator& generator) noexcept
            : g (generator),
              constants (generator.spreadConstants()),
              weight (generator.offCenterWeight),
              previousLeft (generator.highPassLeftIn),
              previousRight (generator.highPassRightIn),
              outLeft (generator.highPassLeftOut),
              outRight (generator.highPassRightOut)
        {
        }

        /** The weight, both high-passes, the drift, both diffusers and the spread for one sample; returns the weight. */
        MORVANE_ALWAYS_INLINE float step (float inLeft, float inRight, float centerWeight, float& left,
                                          float& right) noexcept
        {
            const float coeff = g.offCenterWeightCoeff;
            weight = (1.0f - coeff) * clampUnit (1.0f - centerWeight) + coeff * weight;

            const float xLeft = weight * inLeft;
            const float xRight = weight * inRight;
            const float filteredLeft = g.highPassLeft.b0 * xLeft + g.highPassLeft.b1 * previousLeft;
            const float filteredRight = g.highPassRight.b0 * xRight + g.highPassRight.b1 * previousRight;
            previousLeft = xLeft;
            previousRight = xRight;
            outLeft = filteredLeft + g.highPassLeft.a1 * outLeft;
            outRight = filteredRight + g.highPassRight.a1 * outRight;
            g.drift.processSample (airUp);

            spreadSample<airUp> (constants, g.diffuserLeft.template processSampleIn<numStages, numTaps> (outLeft),
                                 g.diffuserRight.template processSampleIn<numStages, numTaps> (outRight),
                                 g.drift.getA(), g.drift.getB(), left, right);
            return weight;
        }

        void end() noexcept
        {
            g.offCenterWeight = weight;
            g.highPassLeftIn = previousLeft;
            g.highPassRightIn = previousRight;
            g.highPassLeftOut = outLeft;
            g.highPassRightOut = outRight;
        }

        OffCenterGenerator& g;
        SpreadConstants constants;
        float weight, previousLeft, previousRight, outLeft, outRight;
    };

    double sampleRate = 44100.0;
    int quality = 1;
    FirstOrderHighPass highPassLeft;
    float highPassLeftIn = 0.0f;
    float highPassLeftOut = 0.0f;
    FirstOrderHighPass highPassRight;
    float highPassRightIn = 0.0f;
    float highPassRightOut = 0.0f;
    HaloDiffuser diffuserLeft;
    HaloDiffuser diffuserRight;
    float offCenterWeight = 0.0f;
    float offCenterWeightCoeff = 0.0f;
    AirDrift drift { driftConstants };
    float offCenterBlur = 0.0f;
    float spread = 0.5f;
    float air = 0.0f;
    float airSquared = 0.0f;
};

} // namespace morvane
