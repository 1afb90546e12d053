#pragma once

#include "engine/dsp/ChunkLimits.h"
#include "engine/dsp/DiffuserLayouts.h"
#include "engine/platform/Compiler.h"
#include "engine/platform/SampleLanes.h"

#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace morvane
{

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
    static constexpr int maxStages = diffuserlayouts::maxStages;
    static constexpr int maxTaps = diffuserlayouts::maxTaps;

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
        using namespace diffuserlayouts;
        switch (chunkLayoutOfCounts())
        {
            case 1: f (StageCount<0> {}, TapCount<0> {}); break;
            case 2: f (StageCount<1> {}, TapCount<1> {}); break;
            case 3: f (StageCount<2> {}, TapCount<2> {}); break;
            default: f (std::integral_constant<int, 0> {}, std::integral_constant<int, 0> {}); break;
        }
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
        Standard (2) or High (3) in diffuserlayouts::byQuality: DiffuserChunk<StageCount<q>, TapCount<q>>
        for q one less.
    */
    int chunkLayout (int n) const noexcept
    {
        if (! delaysHoldAGroup || n < groupLength)
            return 0;
        return chunkLayoutOfCounts();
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

    /** 1 + the quality (from q on) whose stage and tap counts this diffuser has, or 0 for none (before preparation). */
    template <int q = 0>
    MORVANE_ALWAYS_INLINE int chunkLayoutOfCounts() const noexcept
    {
        if constexpr (q == numHaloQualities)
        {
            return 0;
        }
        else
        {
            // The counts are compile-time constants here, so each test compares with immediates.
            constexpr auto& layout = diffuserlayouts::byQuality[q];
            if (stageCount == layout.stageCount && tapCount == layout.tapCount)
                return q + 1;
            return chunkLayoutOfCounts<q + 1>();
        }
    }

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

} // namespace morvane
