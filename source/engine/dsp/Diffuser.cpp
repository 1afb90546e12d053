#include "engine/dsp/Diffuser.h"

#include "engine/BlockMath.h"
#include "engine/platform/Dispatch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace morvane
{
float* HaloDiffuser::DelayLine::prepare (int delayInSamples)
{
    delaySamples = std::max (1, delayInSamples);
    buffer.assign (static_cast<size_t> (storageFor (delaySamples)), 0.0f);
    return head();
}

float* HaloDiffuser::DelayLine::head() noexcept
{
    // The first slot after the D slots of history that lies on a 32-byte boundary: at most
    // alignmentSlack - 1 slots further on, which the storage leaves free.
    const auto address = reinterpret_cast<std::uintptr_t> (buffer.data() + delaySamples);
    return buffer.data() + delaySamples + ((32 - address % 32) % 32) / sizeof (float);
}

MORVANE_CHUNK_CALL void HaloDiffuser::moveHistoryToFront() noexcept
{
    // The position is past roomSlots - maxChunkSamples here, so each line's history starts after
    // where it moves to; memmove allows the two to overlap (delays longer than the room).
    const auto move = [this] (float* head, int delay) noexcept
    { std::memmove (head - delay, head + position - delay, static_cast<size_t> (delay) * sizeof (float)); };
    for (int i = 0; i < stageCount; ++i)
        move (stageHeads[static_cast<size_t> (i)], stages[static_cast<size_t> (i)].delaySamples);
    move (tapLineHead, reflectionLine.delaySamples);
    position = 0;
}

//==============================================================================
namespace
{
using diffuserlayouts::StageCount;
using diffuserlayouts::TapCount;
using diffuserlayouts::tapGains;
using diffuserlayouts::tapTimesMs;
constexpr const auto& diffuserLayouts = diffuserlayouts::byQuality;

int storageLength (float timeMs, double sampleRate) noexcept
{
    return HaloDiffuser::storageFor (std::max (1, delaySamplesFromMs (timeMs, sampleRate)));
}
} // namespace

void HaloDiffuser::prepare (double sampleRate, int channel, int quality)
{
    const auto ch = static_cast<size_t> (channel == 1 ? 1 : 0);
    const auto& layout = diffuserLayouts[static_cast<size_t> (haloQualityIndex (quality))];

    // Every stage and the reflection line reserve what the largest quality needs at this rate, so a
    // later preparation at this rate with another quality only resizes within capacity.
    for (size_t i = 0; i < stages.size(); ++i)
    {
        int reservedLength = 0;
        for (const auto& candidate : diffuserLayouts)
            if (static_cast<int> (i) < candidate.stageCount)
                reservedLength = std::max (reservedLength, storageLength (candidate.stageTimesMs[ch][i], sampleRate));
        stages[i].buffer.reserve (static_cast<size_t> (reservedLength));
    }

    int longestTapLength = 0;
    for (const float timeMs : tapTimesMs[ch])
        longestTapLength = std::max (longestTapLength, storageLength (timeMs, sampleRate));
    reflectionLine.buffer.reserve (static_cast<size_t> (longestTapLength));

    stageCount = layout.stageCount;
    for (int i = 0; i < stageCount; ++i)
    {
        const auto index = static_cast<size_t> (i);
        stageHeads[index] = stages[index].prepare (delaySamplesFromMs (layout.stageTimesMs[ch][index], sampleRate));
        stageDelayedHeads[index] = stageHeads[index] - stages[index].delaySamples;
        stageGainValues[index] = std::clamp (0.42f + 0.045f * static_cast<float> (i), 0.05f, 0.86f);
    }

    // Each tap's delay as a delay line of its own would have it (at least 1); the shared line holds
    // the longest of those in use.
    tapCount = layout.tapCount;
    int longestTapDelay = 1;
    for (int j = 0; j < tapCount; ++j)
    {
        const auto index = static_cast<size_t> (j);
        tapDelays[index] = std::max (1, delaySamplesFromMs (tapTimesMs[ch][index], sampleRate));
        tapGainValues[index] = tapGains[index];
        longestTapDelay = std::max (longestTapDelay, tapDelays[index]);
    }
    tapLineHead = reflectionLine.prepare (longestTapDelay);
    for (int j = 0; j < tapCount; ++j)
        tapDelayedHeads[static_cast<size_t> (j)] = tapLineHead - tapDelays[static_cast<size_t> (j)];

    delaysHoldAGroup = true;
    for (int i = 0; i < stageCount; ++i)
        delaysHoldAGroup = delaysHoldAGroup && stages[static_cast<size_t> (i)].delaySamples >= groupLength;
    for (int j = 0; j < tapCount; ++j)
        delaysHoldAGroup = delaysHoldAGroup && tapDelays[static_cast<size_t> (j)] >= groupLength;

    clear();
}

void HaloDiffuser::processChunk (const float* in, float* out, int n) noexcept
{
    // Chunks shorter than a group (tiny host blocks) skip the group set-up for every delay.
    switch (chunkLayout (n))
    {
        case 1: return processChunkInGroups<StageCount<0>::value, TapCount<0>::value> (in, out, n);
        case 2: return processChunkInGroups<StageCount<1>::value, TapCount<1>::value> (in, out, n);
        case 3: return processChunkInGroups<StageCount<2>::value, TapCount<2>::value> (in, out, n);
        default: break;
    }

    // Delays shorter than a group (sample rates of a few kHz) or very short chunks: sample by sample.
    for (int k = 0; k < n; ++k)
        out[k] = processSample (in[k]);
}

namespace
{
/** Runs the longest whole number of lane groups at the start of the chunk; returns how many samples that covered. */
template <typename Lanes, int numStages, int numTaps>
__attribute__ ((always_inline)) inline int runLaneGroups (const DiffuserChunk<numStages, numTaps>& delays,
                                                          const float* in, float* out, int n) noexcept
{
    // A local copy: the group stores cannot reach it, so its pointers stay in registers instead of
    // being read again after every store.
    const DiffuserChunk<numStages, numTaps> d = delays;
    constexpr int lanes = static_cast<int> (sizeof (Lanes) / sizeof (float));
    const auto constants = d.template groupConstants<Lanes>();
    int k = 0;
    for (; k + lanes <= n; k += lanes)
        d.runGroup (constants, in, out, k);
    return k;
}

/** The builds of runLaneGroups (runWidestBuild): four lanes, or eight in AVX2 registers (no FMA). */
template <int numStages, int numTaps>
struct LaneGroupBuilds
{
    static int baseline (const DiffuserChunk<numStages, numTaps>& d, const float* in, float* out, int n) noexcept
    {
        return runLaneGroups<SampleLanes<4>::Type> (d, in, out, n);
    }
#if MORVANE_ENGINE_AVX_KERNELS
    __attribute__ ((target ("avx2"))) static int avx2 (const DiffuserChunk<numStages, numTaps>& d, const float* in,
                                                       float* out, int n) noexcept
    {
        return runLaneGroups<SampleLanes<8>::Type> (d, in, out, n);
    }
#endif
};

template <int numStages, int numTaps>
int runGroups (const DiffuserChunk<numStages, numTaps>& d, const float* in, float* out, int n) noexcept
{
    return runWidestBuild<LaneGroupBuilds<numStages, numTaps>> (d, in, out, n);
}
} // namespace

template <int numStages, int numTaps>
void HaloDiffuser::processChunkInGroups (const float* in, float* out, int n) noexcept
{
    const auto d = beginChunkView<numStages, numTaps> (n);

    // Whole groups in vector registers, then the last samples one at a time with the same arithmetic.
    for (int k = runGroups (d, in, out, n); k < n; ++k)
        d.runSample (in, out, k);

    endChunkView (n);
}

void HaloDiffuser::clear() noexcept
{
    for (auto& stage : stages)
        std::fill (stage.buffer.begin(), stage.buffer.end(), 0.0f);
    std::fill (reflectionLine.buffer.begin(), reflectionLine.buffer.end(), 0.0f);
    position = 0;
    samplesWritten = 0;
}
} // namespace morvane
