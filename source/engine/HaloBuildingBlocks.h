#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "EngineMath.h"
#include "SampleLanes.h"

#if defined(__GNUC__)
#define MORVANE_ALWAYS_INLINE __attribute__ ((always_inline)) inline
#define MORVANE_NEVER_INLINE __attribute__ ((noinline))
#elif defined(_MSC_VER)
#define MORVANE_ALWAYS_INLINE __forceinline
#define MORVANE_NEVER_INLINE __declspec(noinline)
#else
#define MORVANE_ALWAYS_INLINE inline
#define MORVANE_NEVER_INLINE
#endif

// The same for a lambda, written after its noexcept: code built for a wider instruction set (target
// attributes) relies on its lambdas being inlined into it rather than built for the default. GCC
// takes the attribute there; Clang inlines such lambdas anyway and does not take it.
#if defined(__GNUC__) && ! defined(__clang__)
#define MORVANE_INLINE_LAMBDA __attribute__ ((always_inline))
#else
#define MORVANE_INLINE_LAMBDA
#endif

// Whole-chunk vector passes are built twice, for the baseline (SSE2) and for AVX2, and run the build
// the engine chose when it loaded (processorHasAvx2, a load of a flag). Both give the same samples:
// the passes hold only lane-wise operations, each rounded on its own (no FMA), so only the number
// of lanes per instruction changes. A pass's body is an always-inline function that runVectorPass
// builds both ways; the same on GCC (Linux and MinGW-w64) and Clang, without ifunc or target clones.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define MORVANE_ENGINE_AVX_KERNELS 1
#else
#define MORVANE_ENGINE_AVX_KERNELS 0
#endif

namespace morvane
{

namespace vectorPass
{
/**
    The two builds of a vector pass whose body is the function `pass` (always inline): `avx2` compiled
    for AVX2 (without FMA), `baseline` for the baseline. Each takes the body's own parameters, so
    that pointers and counts arrive in registers as in a plain call. For a free function, a member
    function and a const member function (the object comes first).
*/
template <auto pass>
struct Builds;

template <typename... Params, void (*pass) (Params...) noexcept>
struct Builds<pass>
{
#if MORVANE_ENGINE_AVX_KERNELS
    __attribute__ ((target ("avx2"), noinline)) MORVANE_CHUNK_CALL static void avx2 (Params... params) noexcept
    {
        pass (params...);
    }
#endif
    MORVANE_NEVER_INLINE MORVANE_CHUNK_CALL static void baseline (Params... params) noexcept { pass (params...); }
};

template <typename Object, typename... Params, void (Object::*pass) (Params...) noexcept>
struct Builds<pass>
{
#if MORVANE_ENGINE_AVX_KERNELS
    __attribute__ ((target ("avx2"), noinline)) MORVANE_CHUNK_CALL static void avx2 (Object& object,
                                                                                     Params... params) noexcept
    {
        (object.*pass) (params...);
    }
#endif
    MORVANE_NEVER_INLINE MORVANE_CHUNK_CALL static void baseline (Object& object, Params... params) noexcept
    {
        (object.*pass) (params...);
    }
};

template <typename Object, typename... Params, void (Object::*pass) (Params...) const noexcept>
struct Builds<pass>
{
#if MORVANE_ENGINE_AVX_KERNELS
    __attribute__ ((target ("avx2"), noinline)) MORVANE_CHUNK_CALL static void avx2 (const Object& object,
                                                                                     Params... params) noexcept
    {
        (object.*pass) (params...);
    }
#endif
    MORVANE_NEVER_INLINE MORVANE_CHUNK_CALL static void baseline (const Object& object, Params... params) noexcept
    {
        (object.*pass) (params...);
    }
};
} // namespace vectorPass

/**
    Runs a whole-chunk vector pass, the always-inline function `pass` (for a member function the
    object comes first), in the engine's instruction set: its AVX2 build where the engine uses AVX2,
    else its baseline build. The passes have no AVX-512 build: processors with AVX-512 run the AVX2
    one. The choice costs the load of a flag and one call.
*/
template <auto pass, typename... Args>
MORVANE_ALWAYS_INLINE void runVectorPass (Args&&... args) noexcept
{
#if MORVANE_ENGINE_AVX_KERNELS
    if (processorHasAvx2())
        return vectorPass::Builds<pass>::avx2 (static_cast<Args&&> (args)...);
#endif
    vectorPass::Builds<pass>::baseline (static_cast<Args&&> (args)...);
}

/** Number of halo quality settings: 0 Low, 1 Standard, 2 High. */
inline constexpr int numHaloQualities = 3;

/** Longest run of samples that the block-wise code processes in one go (the size of its scratch arrays). */
inline constexpr int maxChunkSamples = 128;

/** Maps any quality value to 0 (Low), 1 (Standard) or 2 (High); unknown values count as Standard. */
constexpr int haloQualityIndex (int quality) noexcept { return (quality == 0 || quality == 2) ? quality : 1; }

/** Clamps to 0..1; NaN becomes 0 so a bad host value cannot poison the audio path. */
constexpr float clampUnit (float x) noexcept
{
    // Two flat selections rather than nested ones, so that loops using it vectorise.
    const float positive = x > 0.0f ? x : 0.0f;
    return positive < 1.0f ? positive : 1.0f;
}

/** One-pole smoothing coefficient k for a time constant in ms: y <- (1 - k) * target + k * y per sample. */
float onePoleCoefficient (double timeMs, double sampleRate) noexcept;

/** A time in ms rounded to whole samples (halves away from zero), before the max (1, n) of a delay line. */
int delaySamplesFromMs (float timeMs, double sampleRate) noexcept;

/**
    Coefficients of the bilinear first-order high-pass. The filter memory lives in the owner,
    so one coefficient set can run several channels.
*/
struct FirstOrderHighPass
{
    /** Clamps the cutoff to 20 Hz .. 0.45 * sampleRate and recomputes the coefficients; set sampleRate first. */
    void setCutoff (float hz) noexcept;

    /** Filters one sample with the owner's memory (previous input and output), updating both. */
    float processSample (float x, float& previousIn, float& previousOut) const noexcept
    {
        const float y = b0 * x + b1 * previousIn + a1 * previousOut;
        previousIn = x;
        previousOut = y;
        return y;
    }

    double sampleRate = 44100.0;
    float cutoffHz = 350.0f;
    float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;

private:
    // The cutoff and rate the coefficients were last computed for (none before the first setCutoff).
    float coefficientCutoffHz = -1.0f;
    double coefficientSampleRate = 0.0;
};

/**
    Where one chunk of a diffuser with numStages all-pass stages and numTaps reflection taps reads and
    writes each delay, with the gains and mix levels: the view that block-wise code works through
    (HaloDiffuser::beginChunkView). Sample k of the chunk writes stageSlots[i][k] and reads the sample
    from D samples before it at stageDelayed[i][k]. The reflection taps share one line: sample k
    writes tapSlot[k], and tap j reads the sample from its delay before it at tapDelayed[j][k].
*/
template <int numStages, int numTaps>
struct DiffuserChunk
{
    /** The gains and levels in every lane of a group (see groupConstants). */
    template <typename Lanes>
    struct GroupConstants
    {
        Lanes stageGains[numStages], tapGains[numTaps], keep, wet, level;
    };

    /** The gains and levels spread over every lane, read once per chunk rather than once per group. */
    template <typename Lanes>
    MORVANE_ALWAYS_INLINE GroupConstants<Lanes> groupConstants() const noexcept
    {
        GroupConstants<Lanes> c;
        for (int i = 0; i < numStages; ++i)
            c.stageGains[i] = splatLanes<Lanes> (stageGains[i]);
        for (int j = 0; j < numTaps; ++j)
            c.tapGains[j] = splatLanes<Lanes> (tapGains[j]);
        c.keep = splatLanes<Lanes> (keep);
        c.wet = splatLanes<Lanes> (wet);
        c.level = splatLanes<Lanes> (level);
        return c;
    }

    /**
        Diffuses the group of lanes samples from k on. Every delay must hold at least a group, so that
        each delayed sample the group reads was written by an earlier group or an earlier chunk: groups
        taken in order give exactly the samples of running the network sample by sample.
    */
    template <typename Lanes>
    MORVANE_ALWAYS_INLINE void runGroup (const GroupConstants<Lanes>& g, const float* in, float* out,
                                         int k) const noexcept
    {
        runGroupOn (g, loadLanes<Lanes> (in + k), out, k);
    }

    /** runGroup with the group's input samples x already in registers. */
    template <typename Lanes>
    MORVANE_ALWAYS_INLINE void runGroupOn (const GroupConstants<Lanes>& g, const Lanes x, float* out,
                                           int k) const noexcept
    {
        Lanes s = x;
        for (int i = 0; i < numStages; ++i)
        {
            const Lanes y = loadLanes<Lanes> (stageDelayed[i] + k) - g.stageGains[i] * s;
            storeLanes (stageSlots[i] + k, s + g.stageGains[i] * y);
            s = y;
        }

        const Lanes b = g.keep * x + g.wet * s;
        Lanes sum = splatLanes<Lanes> (0.0f);
        for (int j = 0; j < numTaps; ++j)
            sum = sum + g.tapGains[j] * loadLanes<Lanes> (tapDelayed[j] + k);
        storeLanes (tapSlot + k, b);
        storeLanes (out + k, sum * g.level + b);
    }

    /** Diffuses sample k alone, with the same arithmetic as a group. */
    MORVANE_ALWAYS_INLINE void runSample (const float* in, float* out, int k) const noexcept
    {
        const float x = in[k];
        float s = x;
        for (int i = 0; i < numStages; ++i)
        {
            const float y = stageDelayed[i][k] - stageGains[i] * s;
            stageSlots[i][k] = s + stageGains[i] * y;
            s = y;
        }

        const float b = keep * x + wet * s;
        float sum = 0.0f;
        for (int j = 0; j < numTaps; ++j)
            sum += tapGains[j] * tapDelayed[j][k];
        tapSlot[k] = b;
        out[k] = sum * level + b;
    }

    float* stageSlots[numStages];
    const float* stageDelayed[numStages];
    const float* stageGains; // the diffuser's copies, stored at preparation
    float* tapSlot;
    const float* tapDelayed[numTaps];
    const float* tapGains;
    float keep, wet, level;
};

/**
    One channel of the halo's diffusion network: a chain of Schroeder all-pass stages, a crossfade
    between the dry input and the chain (diffusion), and a group of early-reflection taps fed by that
    crossfade (reflections). Channel 0 and channel 1 use different delay tables to decorrelate.
*/
class HaloDiffuser
{
public:
    static constexpr int maxStages = 6;
    static constexpr int maxTaps = 4;

    /** Sizes, configures and clears all stages and taps for a sample rate, channel (0 or 1) and quality. */
    void prepare (double sampleRate, int channel, int quality);

    /** Clears all six stages and the reflection line, used or not. */
    void clear() noexcept;

    /** Diffuses one sample. */
    float processSample (float x) noexcept { return diffuse (x, stageCount, tapCount); }

    /**
        processSample for a diffuser whose stageCount and tapCount are numStages and numTaps (the
        layouts of chunkLayout): the same arithmetic with the counts known when compiled, or
        processSample itself for numStages 0.
    */
    template <int numStages, int numTaps>
    MORVANE_ALWAYS_INLINE float processSampleIn (float x) noexcept
    {
        if constexpr (numStages == 0)
        {
            return processSample (x);
        }
        else
        {
            return diffuse (x, std::integral_constant<int, numStages> {}, std::integral_constant<int, numTaps> {});
        }
    }

    /**
        Calls f with the diffuser's stage and tap counts as compile-time constants
        (std::integral_constant) for the layouts of chunkLayout, or with 0 and 0 for any other.
    */
    template <typename Function>
    MORVANE_ALWAYS_INLINE void withLayout (Function&& f) const noexcept
    {
        if (stageCount == 3 && tapCount == 2)
            f (std::integral_constant<int, 3> {}, std::integral_constant<int, 2> {});
        else if (stageCount == 4 && tapCount == 3)
            f (std::integral_constant<int, 4> {}, std::integral_constant<int, 3> {});
        else if (stageCount == 6 && tapCount == 4)
            f (std::integral_constant<int, 6> {}, std::integral_constant<int, 4> {});
        else
            f (std::integral_constant<int, 0> {}, std::integral_constant<int, 0> {});
    }

    /**
        withLayout with whether Air is up as a compile-time constant too (std::true_type or
        std::false_type), passed first: f (airUp, stageCount, tapCount).
    */
    template <typename Function>
    MORVANE_ALWAYS_INLINE void withLayoutAndAir (bool airUp, Function&& f) const noexcept
    {
        withLayout (
            [&] (auto stageConstant, auto tapConstant) noexcept MORVANE_INLINE_LAMBDA
            {
                if (airUp)
                    f (std::true_type {}, stageConstant, tapConstant);
                else
                    f (std::false_type {}, stageConstant, tapConstant);
            });
    }

    /** Diffuses n <= maxChunkSamples samples from in to out: the same samples as n calls of processSample. */
    void processChunk (const float* in, float* out, int n) noexcept;

    /** Samples per group in the block-wise code: every delay in use must hold a group. */
    static constexpr int groupLength = 8;

    /**
        How a chunk of n samples runs: 0 sample by sample (delays shorter than a group at very low
        sample rates, or a chunk shorter than a group), otherwise in groups with the layout of Low (1),
        Standard (2) or High (3): DiffuserChunk<3, 2>, <4, 3> or <6, 4>.
    */
    int chunkLayout (int n) const noexcept
    {
        if (! delaysHoldAGroup || n < groupLength)
            return 0;
        if (stageCount == 3 && tapCount == 2)
            return 1;
        if (stageCount == 4 && tapCount == 3)
            return 2;
        if (stageCount == 6 && tapCount == 4)
            return 3;
        return 0;
    }

    /**
        Opens a chunk of n <= maxChunkSamples samples for block-wise code, for the layout that
        chunkLayout (n) names: run its groups in order (and the last samples one at a time), then call
        endChunkView (n).
    */
    template <int numStages, int numTaps>
    DiffuserChunk<numStages, numTaps> beginChunkView (int n) noexcept
    {
        makeRoom (n);
        DiffuserChunk<numStages, numTaps> d;
        for (int i = 0; i < numStages; ++i)
        {
            const auto index = static_cast<size_t> (i);
            d.stageSlots[i] = stageHeads[index] + position;
            d.stageDelayed[i] = stageDelayedHeads[index] + position;
        }
        d.tapSlot = tapLineHead + position;
        for (int j = 0; j < numTaps; ++j)
            d.tapDelayed[j] = tapDelayedHeads[static_cast<size_t> (j)] + position;
        // The gains come from arrays written at preparation: loading a group of values that were
        // stored one by one just before would wait for those stores.
        d.stageGains = stageGainValues.data();
        d.tapGains = tapGainValues.data();
        d.wet = diffusion;
        d.keep = 1.0f - d.wet;
        d.level = reflections;
        return d;
    }

    /** Moves every delay past the n samples of the chunk opened by beginChunkView (n). */
    void endChunkView (int n) noexcept { advance (n); }

    /** Number of all-pass stages run (3, 4 or 6; 0 before the first prepare). */
    int getStageCount() const noexcept { return stageCount; }
    /** Number of reflection taps run (2, 3 or 4; 0 before the first prepare). */
    int getTapCount() const noexcept { return tapCount; }
    /** What one all-pass stage or reflection tap behaves as: a delay of D samples with its own ring of D + 4 slots. */
    class Delay
    {
    public:
        /** Delay D in samples. */
        int getDelaySamples() const noexcept { return delaySamples; }
        /** Length L of the ring the delay behaves as (D + 4 once prepared, 0 before). */
        int getLength() const noexcept { return prepared ? delaySamples + 4 : 0; }
        /** All-pass coefficient of a stage, level of a tap. */
        float getGain() const noexcept { return gain; }
        /** Ring slot that receives the next sample (0 <= index < L). */
        int getWriteIndex() const noexcept
        {
            return static_cast<int> (samplesWritten % static_cast<uint64_t> (delaySamples + 4));
        }

    private:
        friend class HaloDiffuser;
        Delay (int d, float g, bool isPrepared, uint64_t written) noexcept
            : delaySamples (d), gain (g), prepared (isPrepared), samplesWritten (written)
        {
        }
        int delaySamples;
        float gain;
        bool prepared;
        uint64_t samplesWritten;
    };

    /** All-pass stage i, 0 <= i < maxStages (a stage not in use has written nothing). */
    Delay getStage (int i) const noexcept
    {
        const auto index = static_cast<size_t> (i);
        const auto& line = stages[index];
        return { line.delaySamples, stageGainValues[index], ! line.buffer.empty(),
                 i < stageCount ? samplesWritten : 0 };
    }

    /** Reflection tap i, 0 <= i < maxTaps. */
    Delay getTap (int i) const noexcept
    {
        const auto index = static_cast<size_t> (i);
        return { tapDelays[index], tapGainValues[index], ! reflectionLine.buffer.empty(), samplesWritten };
    }

    /** Slots of storage a delay of D samples (at least 1) uses; prepare allocates only beyond what it reserved. */
    static int storageFor (int delayInSamples) noexcept { return delayInSamples + roomSlots + alignmentSlack; }

    HaloDiffuser() = default;
    // The lines' heads point into their own storage, which a copy would share.
    HaloDiffuser (const HaloDiffuser&) = delete;
    HaloDiffuser& operator= (const HaloDiffuser&) = delete;

    float diffusion = 0.75f;
    float reflections = 0.0f;

private:
    /**
        The storage of one delay of D samples. Every line of a diffuser advances by one slot per
        sample, so they share one write position (position, counted from each line's head): the
        newest sample goes to head[position] and the one from D samples ago sits D slots before it.
        A chunk thus reads and writes contiguous slots. Past the head there is room for roomSlots
        samples; when the position reaches the end of that room, every line moves its last D samples
        to just before its head and the position starts again from 0 (the longer the room, the rarer
        these moves). The head sits on a 32-byte boundary, so that whole groups of a chunk store
        aligned.
    */
    struct DelayLine
    {
        /** Sets the delay D = max (1, delayInSamples), zeroes the storage and returns the head; allocates only beyond the reserved capacity. */
        float* prepare (int delayInSamples);

        /** The slot where the newest sample goes while the position is 0. */
        float* head() noexcept;

        std::vector<float> buffer;
        int delaySamples = 1;
    };

    /** Slots after each head: the position runs from 0 up to this before the lines move their history. */
    static constexpr int roomSlots = 32 * maxChunkSamples;
    /** Slots left free before each line's history so that its head falls on a 32-byte boundary. */
    static constexpr int alignmentSlack = 8;

    /** Makes room for n <= maxChunkSamples more samples after the write position. */
    MORVANE_ALWAYS_INLINE void makeRoom (int n) noexcept
    {
        if (position + n > roomSlots)
            moveHistoryToFront();
    }

    /** Moves the write position past n samples written, keeping room for the next one. */
    MORVANE_ALWAYS_INLINE void advance (int n) noexcept
    {
        position += n;
        samplesWritten += static_cast<uint64_t> (n);
        makeRoom (1);
    }

    MORVANE_CHUNK_CALL void moveHistoryToFront() noexcept;

    /** The diffusion of one sample with the given stage and tap counts (ints, or compile-time constants). */
    template <typename StageCount, typename TapCount>
    MORVANE_ALWAYS_INLINE float diffuse (float x, StageCount numStages, TapCount numTaps) noexcept
    {
        const int p = position;
        float s = x;
        for (int i = 0; i < numStages; ++i)
        {
            // All-pass (z^-D - g) / (1 - g z^-D): the slot first receives s and is then overwritten
            // with s + g y; only the final value matters.
            const auto index = static_cast<size_t> (i);
            const float gain = stageGainValues[index];
            const float y = stageDelayedHeads[index][p] - gain * s;
            stageHeads[index][p] = s + gain * y;
            s = y;
        }

        const float b = (1.0f - diffusion) * x + diffusion * s;

        float sum = 0.0f;
        for (int j = 0; j < numTaps; ++j)
        {
            const auto index = static_cast<size_t> (j);
            sum += tapGainValues[index] * tapDelayedHeads[index][p];
        }
        tapLineHead[p] = b;
        advance (1);

        return sum * reflections + b;
    }

    template <int numStages, int numTaps>
    void processChunkInGroups (const float* in, float* out, int n) noexcept;

    std::array<DelayLine, maxStages> stages {};
    int stageCount = 0;
    // The taps all read one line that holds the diffused signal for the longest delay in use.
    DelayLine reflectionLine;
    std::array<int, maxTaps> tapDelays { 1, 1, 1, 1 };
    int tapCount = 0;
    bool delaysHoldAGroup = false;                   // every delay in use is at least a group (8 samples) long
    std::array<float, maxStages> stageGainValues {}; // the stages' and taps' gains, for the chunk code
    std::array<float, maxTaps> tapGainValues {};

    // The lines' heads, and where the sample from each delay before the newest sits, set at
    // preparation: they stay while the position moves.
    std::array<float*, maxStages> stageHeads {};
    std::array<const float*, maxStages> stageDelayedHeads {};
    float* tapLineHead = nullptr;
    std::array<const float*, maxTaps> tapDelayedHeads {};
    int position = 0;            // the write position shared by every line in use
    uint64_t samplesWritten = 0; // since the last prepare or clear: the ring positions follow from it
};

/** Per-generator constants of the air drift. */
struct AirDriftConstants
{
    float holdMinMs;
    float holdMaxMs;
    float weightB;
    float weightA;
    double driftATimeMs;
    double driftBTimeMs;
    uint32_t initialRandomState;
};

/**
    The air drift: two slowly smoothed random values that wander while Air is up. New targets come from
    a linear congruential generator and are held for a random number of samples; with Air at 0 the
    values decay to 0 and the generator and countdown stand still.
*/
class AirDrift
{
public:
    /** Creates a drift with its generator's constants. */
    explicit AirDrift (const AirDriftConstants& driftConstants) noexcept
        : constants (driftConstants), randomState (driftConstants.initialRandomState)
    {
    }

    /** Computes coefficients and hold lengths for the sample rate and restarts the random sequence. */
    void prepare (double sampleRate) noexcept;

    /** Advances the drift by one sample; airActive is whether the Air setting is above 0. */
    void processSample (bool airActive) noexcept
    {
        if (airActive)
        {
            if (--countdown <= 0)
                drawTargets();

            valueA = (1.0f - coeffA) * targetA + coeffA * valueA;
            valueB = (1.0f - coeffB) * targetB + coeffB * valueB;
        }
        else
        {
            valueA = coeffA * valueA;
            valueB = coeffB * valueB;
        }
    }

    /** What the drift does over a chunk: follows its targets (Air up), decays towards 0, or rests at 0. */
    enum class Activity
    {
        following,
        decaying,
        resting
    };

    /** The activity for the Air setting: a drift with both values at 0 and Air at 0 has nothing to do. */
    Activity activityFor (bool airActive) const noexcept
    {
        if (airActive)
            return Activity::following;
        return (valueA == 0.0f && valueB == 0.0f) ? Activity::resting : Activity::decaying;
    }

    /**
        Starts a run of at most maxSamples samples at the current sample, for block-wise processing.
        With Air up, this advances the countdown for the run's first sample (drawing new targets when
        due) and for the rest of the run, which ends before the next draw. The caller then smooths its
        copies of the values once per sample of the run: with Air up value = runInput + coeff * value
        (runInputA(), runInputB()), otherwise value = coeff * value; and stores them with setValues.
        Returns the run's length (at least 1 when maxSamples is).
    */
    int beginRun (bool airActive, int maxSamples) noexcept
    {
        if (! airActive)
            return maxSamples;

        if (--countdown <= 0)
            drawTargets();

        const int run = std::min (maxSamples, countdown);
        countdown -= run - 1;
        return run;
    }

    /** The target's share of one smoothing step while Air is up: (1 - coeff) * target. */
    float runInputA() const noexcept { return (1.0f - coeffA) * targetA; }
    float runInputB() const noexcept { return (1.0f - coeffB) * targetB; }

    /**
        The smoothing of a chunk, for block-wise loops: local copies of the values (so that they stay
        in registers) and the current run's target shares. step (k) smooths once and, while Air is up
        (activity following), writes the values to valuesA[k] and valuesB[k].
    */
    template <Activity activity>
    struct Smoother
    {
        MORVANE_ALWAYS_INLINE void step (int k) noexcept
        {
            if constexpr (activity == Activity::following)
            {
                a = inputA + kA * a;
                b = inputB + kB * b;
                valuesA[k] = a;
                valuesB[k] = b;
            }
            else if constexpr (activity == Activity::decaying)
            {
                a = kA * a;
                b = kB * b;
            }
        }

        float* valuesA;
        float* valuesB;
        float a, b, kA, kB;
        float inputA = 0.0f, inputB = 0.0f;
    };

    template <Activity activity>
    Smoother<activity> beginSmoothing (float* valuesA, float* valuesB) const noexcept
    {
        return { valuesA, valuesB, valueA, valueB, coeffA, coeffB };
    }

    /** Starts the next run of at most maxSamples samples (see beginRun) and returns its length. */
    template <Activity activity>
    int nextRun (Smoother<activity>& smoother, int maxSamples) noexcept
    {
        const int run = beginRun (activity == Activity::following, maxSamples);
        smoother.inputA = runInputA();
        smoother.inputB = runInputB();
        return run;
    }

    template <Activity activity>
    void endSmoothing (const Smoother<activity>& smoother) noexcept
    {
        setValues (smoother.a, smoother.b);
    }

    /**
        Runs one loop over n samples (at most maxChunkSamples) that calls step (k) for every sample k
        and smooths the drift values alongside; new targets are drawn between runs, exactly where
        processSample would draw them.
    */
    template <Activity activity, typename Step>
    MORVANE_ALWAYS_INLINE void runChunk (float* valuesA, float* valuesB, int n, Step&& step) noexcept
    {
        auto smoother = beginSmoothing<activity> (valuesA, valuesB);
        for (int start = 0; start < n;)
        {
            const int end = start + nextRun (smoother, n - start);
            for (int k = start; k < end; ++k)
            {
                step (k);
                smoother.step (k);
            }
            start = end;
        }
        endSmoothing (smoother);
    }

    /** Stores the smoothed values that a block-wise caller computed for a run. */
    void setValues (float newA, float newB) noexcept
    {
        valueA = newA;
        valueB = newB;
    }

    // Smoothed drift values, their coefficients, targets and generator state (read-only).
    float getA() const noexcept { return valueA; }
    float getB() const noexcept { return valueB; }
    float getCoeffA() const noexcept { return coeffA; }
    float getCoeffB() const noexcept { return coeffB; }
    float getTargetA() const noexcept { return targetA; }
    float getTargetB() const noexcept { return targetB; }
    int getCountdown() const noexcept { return countdown; }
    uint32_t getRandomState() const noexcept { return randomState; }
    /** Shortest hold in samples. */
    uint32_t getHoldMin() const noexcept { return holdMin; }
    /** Number of distinct hold lengths: holds run from getHoldMin() to getHoldMin() + getHoldSpan() - 1. */
    uint32_t getHoldSpan() const noexcept { return holdSpan; }

private:
    MORVANE_CHUNK_CALL void drawTargets() noexcept;

    AirDriftConstants constants;
    float valueA = 0.0f;
    float coeffA = 0.0f;
    float valueB = 0.0f;
    float coeffB = 0.0f;
    float targetA = 0.0f;
    float targetB = 0.0f;
    int countdown = 1;
    uint32_t randomState;
    uint32_t holdMin = 1;
    uint32_t holdSpan = 1;
};

/**
    Two chunk loops in one, so that their dependency chains overlap: stepX (k) with the smoothing of
    drift x for k below nx, and stepY (k) with that of drift y for k below ny. Each side keeps its
    sample order and its own runs (new targets drawn where processSample would draw them); the two
    go side by side while both have samples left.
*/
template <AirDrift::Activity activityX, AirDrift::Activity activityY, typename StepX, typename StepY>
MORVANE_ALWAYS_INLINE void runChunkPair (AirDrift& x, float* xA, float* xB, int nx, StepX&& stepX, AirDrift& y,
                                         float* yA, float* yB, int ny, StepY&& stepY) noexcept
{
    auto smootherX = x.beginSmoothing<activityX> (xA, xB);
    auto smootherY = y.beginSmoothing<activityY> (yA, yB);
    int endX = 0, endY = 0;
    const int both = std::min (nx, ny);
    for (int k = 0; k < both;)
    {
        if (k == endX)
            endX = k + x.nextRun (smootherX, nx - k);
        if (k == endY)
            endY = k + y.nextRun (smootherY, ny - k);
        for (const int end = std::min (std::min (endX, endY), both); k < end; ++k)
        {
            stepX (k);
            smootherX.step (k);
            stepY (k);
            smootherY.step (k);
        }
    }
    for (int k = both; k < nx;)
    {
        if (k == endX)
            endX = k + x.nextRun (smootherX, nx - k);
        for (; k < endX; ++k)
        {
            stepX (k);
            smootherX.step (k);
        }
    }
    for (int k = both; k < ny;)
    {
        if (k == endY)
            endY = k + y.nextRun (smootherY, ny - k);
        for (; k < endY; ++k)
        {
            stepY (k);
            smootherY.step (k);
        }
    }
    x.endSmoothing (smootherX);
    y.endSmoothing (smootherY);
}

/**
    Calls f with the drift activity as a compile-time constant (std::integral_constant), so that a
    chunk's loop is compiled once per activity and carries no test of it inside.
*/
template <typename Function>
MORVANE_ALWAYS_INLINE void withDriftActivity (AirDrift::Activity activity, Function&& f) noexcept
{
    using Activity = AirDrift::Activity;
    switch (activity)
    {
        case Activity::following: f (std::integral_constant<Activity, Activity::following> {}); break;
        case Activity::decaying: f (std::integral_constant<Activity, Activity::decaying> {}); break;
        case Activity::resting: f (std::integral_constant<Activity, Activity::resting> {}); break;
    }
}

} // namespace morvane
