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
    The centre-anchor halo: measures how centred the input pair is (a smoothed centre weight),
    takes the mid signal scaled by that weight, ducks it on onsets, high-passes it, diffuses the one
    mono signal through two decorrelated networks, applies the air drift, and passes the pair through
    a matrix that keeps their difference and thins their sum.
*/
class CenterAnchorGenerator
{
public:
    static constexpr AirDriftConstants driftConstants { 18.0f, 95.0f, 0.55f, 0.45f, 70.0, 83.0, 0x4C6F6F6Du };

    /** Sizes and clears everything for a sample rate in Hz and a quality (0 Low, 1 Standard, 2 High). */
    void prepare (double newSampleRate, int newQuality);

    /**
        One block's settings: the parameters' values (0..1, the high-pass cutoff in Hz) and the quality
        (0 Low, 1 Standard, 2 High). The defaults are the generator's state before its first settings.
    */
    struct Settings
    {
        float centerSensitivity = 0.65f;
        float transientProtect = 0.35f;
        float air = 0.0f;
        float haloHpfHz = 350.0f;
        float diffusion = 0.75f;
        float reflections = 0.0f;
        int quality = 1;
    };

    /** Applies one block's settings, clamped to their ranges; a new quality re-prepares the diffusers. */
    void setParameters (const Settings& settings) noexcept;

    /** Processes one input pair into the centre halo pair and the updated centre weight (0..1). */
    void processSample (float inLeft, float inRight, float& centerLeft, float& centerRight,
                        float& centerWeightOut) noexcept
    {
        processChunk (&inLeft, &inRight, &centerLeft, &centerRight, &centerWeightOut, 1);
    }

    /**
        Processes n input pairs (1 <= n <= maxChunkSamples) into the centre halo pairs and the
        centre weight after each sample: the same samples as n calls of processSample.

        Per sample: the mid signal M = (a + b) / 2 and the centring d = |a - b| / 2 / (|a - b| / 2 + |M| + 1e-8);
        the centre weight follows (1 - d)^e (e from Center Sensitivity) and two envelopes follow |M|;
        the transient gain 1 / (max (fast - slow, 0) * 18 * Transient Protect + 1) ducks the weighted
        mid on onsets; the result is high-passed and diffused by both networks, moved by the air drift
        while Air is up, and passed through a matrix that keeps L - R and thins L + R.
    */
    void processChunk (const float* inLeft, const float* inRight, float* centerLeft, float* centerRight,
                       float* centerWeightOut, int n) noexcept;

    // Read-only views of the state, for the owner and for tests.
    double getSampleRate() const noexcept { return sampleRate; }
    int getQuality() const noexcept { return quality; }
    const FirstOrderHighPass& getHighPass() const noexcept { return highPass; }
    const HaloDiffuser& getDiffuserLeft() const noexcept { return diffuserLeft; }
    const HaloDiffuser& getDiffuserRight() const noexcept { return diffuserRight; }
    float getCenterWeight() const noexcept { return centerWeight; }
    float getCenterWeightCoeff() const noexcept { return centerWeightCoeff; }
    float getSlowEnvelope() const noexcept { return slowEnvelope; }
    float getSlowEnvelopeCoeff() const noexcept { return slowEnvelopeCoeff; }
    float getFastEnvelope() const noexcept { return fastEnvelope; }
    float getFastEnvelopeCoeff() const noexcept { return fastEnvelopeCoeff; }
    float getCenterSensitivity() const noexcept { return centerSensitivity; }
    float getTransientProtect() const noexcept { return transientProtect; }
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
    // one owner that drives them, running this generator's recurrences in the same loops as the other
    // generator's so that their dependency chains overlap. Everyone else calls processChunk.
    // In order: beginChunk; a WeightRun stepped once per sample in a loop that also smooths the drift;
    // endWeightRun; formHighPassInput; a HighPassRun stepped once per sample; endHighPassRun; finishChunk.
    friend class signalpath::Kernel;

    /** The chunk's working values (in the caller's HaloBlockScratch). */
    struct ChunkWork
    {
        alignas (32) float mid[maxChunkSamples];
        alignas (32) float weightInput
            [maxChunkSamples]; // (1 - k) (1 - d)^e, then (without vector extensions) the high-pass input x
        alignas (32) float slow[maxChunkSamples];     // (1 - k) |M|, then the slow envelope
        alignas (32) float fast[maxChunkSamples];     // (1 - k) |M|, then the fast envelope
        alignas (32) float filtered[maxChunkSamples]; // the high-pass output (its feed-forward part first)
        alignas (32) float driftA[maxChunkSamples];   // filled only while Air is up
        alignas (32) float driftB[maxChunkSamples];
    };

    /** What depends on the current sample only, for the whole chunk at once (vectorised). */
    MORVANE_CHUNK_CALL void beginChunk (const float* inLeft, const float* inRight, ChunkWork& work, int n) noexcept;

    /** Whether Air is up (the drift follows its targets and moves the outputs). */
    bool airIsUp() const noexcept { return air > 0.0f; }

    /** The drift's activity for this chunk, to pick the weight loop's instance. */
    AirDrift::Activity driftActivity() const noexcept { return drift.activityFor (air > 0.0f); }

    /** The drift, whose smoothing runs in the weight loop (AirDrift::runChunk or runChunkPair). */
    AirDrift& chunkDrift() noexcept { return drift; }

    /** The centre weight's and the envelopes' recurrences: step (k) once per sample writes the weight and both envelopes. */
    struct WeightRun
    {
        MORVANE_ALWAYS_INLINE float step (int k) noexcept
        {
            weight = weightInput[k] + weightCoeff * weight;
            slowValue = slow[k] + slowCoeff * slowValue;
            fastValue = fast[k] + fastCoeff * fastValue;
            weights[k] = weight;
            slow[k] = slowValue;
            fast[k] = fastValue;
            return weight;
        }

        const float* weightInput;
        float* slow;
        float* fast;
        float* weights;
        float weightCoeff, slowCoeff, fastCoeff;
        float weight, slowValue, fastValue; // local copies of the state, kept in registers
    };

    WeightRun beginWeightRun (ChunkWork& work, float* weights) const noexcept
    {
        return { work.weightInput,  work.slow,         work.fast,    weights,      centerWeightCoeff,
                 slowEnvelopeCoeff, fastEnvelopeCoeff, centerWeight, slowEnvelope, fastEnvelope };
    }

    void endWeightRun (const WeightRun& run) noexcept
    {
        centerWeight = run.weight;
        slowEnvelope = run.slowValue;
        fastEnvelope = run.fastValue;
    }

    /** The transient gain, the weighted mid and the feed-forward part of the high-pass, vectorised. */
    MORVANE_CHUNK_CALL void formHighPassInput (ChunkWork& work, const float* weights, int n) noexcept;

    /** The high-pass's feedback, the one recurrence left after formHighPassInput: step (k) once per sample. */
    struct HighPassRun
    {
        MORVANE_ALWAYS_INLINE void step (int k) noexcept
        {
            output = values[k] + a1 * output;
            values[k] = output;
        }

        /** step (k) for an owner that takes the output straight from the register instead of values[k]. */
        MORVANE_ALWAYS_INLINE float next (int k) noexcept
        {
            output = values[k] + a1 * output;
            return output;
        }

        float* values;
        float a1;
        float output;
    };

    HighPassRun beginHighPassRun (ChunkWork& work) const noexcept
    {
        return { work.filtered, highPass.a1, highPassOut };
    }
    void endHighPassRun (const HighPassRun& run) noexcept { highPassOut = run.output; }

    /** Diffusion, drift and the output matrix for the whole chunk. */
    MORVANE_CHUNK_CALL void finishChunk (ChunkWork& work, float* centerLeft, float* centerRight, int n) noexcept;

    /** The diffusers (0 left, 1 right), for an owner that runs their groups in its own loops. Both diffuse work.filtered. */
    HaloDiffuser& chunkDiffuser (int channel) noexcept { return channel == 0 ? diffuserLeft : diffuserRight; }

    /** Drift and the output matrix for the whole chunk, in place on the diffused pair: the end of finishChunk. */
    MORVANE_CHUNK_CALL void applyDriftAndMatrix (const ChunkWork& work, float* centerLeft, float* centerRight,
                                                 int n) const noexcept;

    /**
        Everything after beginChunk for a chunk of a few samples (n < HaloDiffuser::groupLength, where
        the diffusers run sample by sample anyway): each sample goes through the weight and envelopes,
        the drift, the transient gain, the high-pass, both diffusers and the output matrix before the
        next one. The same operations on the same values as the steps above, without the set-up of
        their passes, which a tiny host block would otherwise pay for every sample.
    */
    MORVANE_CHUNK_CALL void runFewSamples (ChunkWork& work, float* centerWeightOut, float* centerLeft,
                                           float* centerRight, int n) noexcept;

    /**
        The per-sample steps of runFewSamples with Air up or at 0 and the diffusers' stage and tap
        counts (their layout, see HaloDiffuser::withLayout) known when compiled, for an owner that
        interleaves them with the other generator's: weightStep (k) first, then outputStep (k), then
        the next sample; end() stores the state. The owner must not touch the generator in between.
    */
    template <bool airUp, int numStages, int numTaps>
    struct FewSamplesRun
    {
        explicit FewSamplesRun (CenterAnchorGenerator& generator) noexcept
            : g (generator),
              weight (generator.centerWeight),
              slowValue (generator.slowEnvelope),
              fastValue (generator.fastEnvelope),
              previousIn (generator.highPassIn),
              output (generator.highPassOut)
        {
        }

        /** The weight, both envelopes and the drift for sample k; returns the weight. */
        MORVANE_ALWAYS_INLINE float weightStep (const ChunkWork& work, int k) noexcept
        {
            weight = work.weightInput[k] + g.centerWeightCoeff * weight;
            slowValue = work.slow[k] + g.slowEnvelopeCoeff * slowValue;
            fastValue = work.fast[k] + g.fastEnvelopeCoeff * fastValue;
            g.drift.processSample (airUp);
            return weight;
        }

        /** The transient gain, the high-pass, both diffusers and the output matrix for sample k. */
        MORVANE_ALWAYS_INLINE void outputStep (const ChunkWork& work, int k, float& left, float& right) noexcept
        {
            const float rise = fastValue - slowValue;
            const float transientGain = 1.0f / ((rise < 0.0f ? 0.0f : rise) * g.transientDepth + 1.0f);
            const float x = transientGain * (weight * work.mid[k]);
            const float filtered = g.highPass.b0 * x + g.highPass.b1 * previousIn;
            previousIn = x;
            output = filtered + g.highPass.a1 * output;
            matrixSample<airUp> (g.airSquared, g.diffuserLeft.template processSampleIn<numStages, numTaps> (output),
                                 g.diffuserRight.template processSampleIn<numStages, numTaps> (output), g.drift.getA(),
                                 g.drift.getB(), left, right);
        }

        void end() noexcept
        {
            g.centerWeight = weight;
            g.slowEnvelope = slowValue;
            g.fastEnvelope = fastValue;
            g.highPassIn = previousIn;
            g.highPassOut = output;
        }

        CenterAnchorGenerator& g;
        float weight, slowValue, fastValue, previousIn, output;
    };

    // The bodies of the vector passes above, built once for each instruction set (runVectorPass).
    void beginChunkLanes (const float* inLeft, const float* inRight, ChunkWork& work, int n) noexcept;
    void formHighPassInputLanes (ChunkWork& work, const float* weights, int n) noexcept;
    void applyDriftAndMatrixLanes (const ChunkWork& work, float* centerLeft, float* centerRight, int n) const noexcept;

    /** The output matrix of one diffused pair, moved by the drift values a and b while Air is up (Air squared in airSq). */
    template <bool airUp>
    static MORVANE_ALWAYS_INLINE void matrixSample (float airSq, float l, float r, float a, float b, float& leftOut,
                                                    float& rightOut) noexcept
    {
        float swing = 0.0f;
        if constexpr (airUp)
        {
            const float levelDepth = airSq * 0.085f;
            const float commonDepth = airSq * 0.035f;
            const float swingDepth = airSq * 0.08f;
            const float commonGain = (a + b) * commonDepth + 1.0f;
            l = (a * levelDepth + 1.0f) * commonGain * l;
            r = (b * levelDepth + 1.0f) * commonGain * r;
            swing = swingDepth * (a - b);
        }
        // With Air at 0 the swing is a zero product whatever the drift holds: the matrix keeps
        // L - R whole and scales L + R by 0.36.
        const float sideOut = (l - r) * (swing + 0.5f);
        const float midOut = (l + r) * (swing * 0.25f + 0.18f);
        leftOut = sideOut + midOut;
        rightOut = midOut - sideOut;
    }

    static constexpr float weightExponentFor (float sensitivity) noexcept { return 2.4f - 2.0800002f * sensitivity; }

    double sampleRate = 44100.0;
    int quality = 1;
    FirstOrderHighPass highPass;
    float highPassIn = 0.0f;
    float highPassOut = 0.0f;
    HaloDiffuser diffuserLeft;
    HaloDiffuser diffuserRight;
    float centerWeight = 0.0f;
    float centerWeightCoeff = 0.0f;
    float slowEnvelope = 0.0f;
    float slowEnvelopeCoeff = 0.0f;
    float fastEnvelope = 0.0f;
    float fastEnvelopeCoeff = 0.0f;
    AirDrift drift { driftConstants };
    float centerSensitivity = 0.65f;
    float transientProtect = 0.35f;
    float air = 0.0f;

    // Per-block values derived from the settings, so the sample loop does not repeat them.
    float weightExponent = weightExponentFor (0.65f);
    float transientDepth = 0.35f * 18.0f;
    float airSquared = 0.0f;
};

} // namespace morvane
