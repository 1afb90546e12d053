/*
 * Turns a block's routing and output mode into four function pointers, so the per-sample loops
 * hold no run-time test of either. The routing's two flags become template arguments first, then
 * the mode through a switch. The read step must run before the mix step on the same buffers,
 * because mixing takes the source copies that reading stored there.
 */
#include "engine/mix/Mixer.h"

#include "engine/platform/VectorPass.h"

namespace morvane
{
namespace signalpath
{
namespace
{
// The centre input is dereferenced only with lcrInput; otherwise the mid is the mean of left and
// right, so 0.5 and 0.25 give 0.375.
template <bool lcrOutput, bool lcrInput>
MORVANE_CHUNK_CALL void readChunk (const BlockConstants& block, const ChunkInput& from, ChunkBuffers& c, int n) noexcept
{
    runVectorPass<&readSamples<lcrOutput, lcrInput>> (block, from, c, n);
}

/** readChunk for the few samples of a block shorter than a group, without the vector pass's dispatch and set-up. */
template <bool lcrOutput, bool lcrInput>
MORVANE_CHUNK_CALL void readFew (const BlockConstants& block, const ChunkInput& from, ChunkBuffers& c, int n) noexcept
{
    readSamples<lcrOutput, lcrInput> (block, from, c, n);
}

// Every mode and layout writes toCenter, so it needs room for n samples even on a stereo output.
template <OutputMode mode, bool lcrOutput, bool lcrInput>
MORVANE_CHUNK_CALL void mixChunk (const BlockConstants& block, const ChunkBuffers& c, float* toLeft, float* toRight,
                                  float* toCenter, int n) noexcept
{
    runVectorPass<&mixSamples<mode, lcrOutput, lcrInput>> (block, c, toLeft, toRight, toCenter, n);
}

/** mixChunk for the few samples of a block shorter than a group, without the vector pass's dispatch and set-up. */
template <OutputMode mode, bool lcrOutput, bool lcrInput>
MORVANE_CHUNK_CALL void mixFew (const BlockConstants& block, const ChunkBuffers& c, float* toLeft, float* toRight,
                                float* toCenter, int n) noexcept
{
    mixSamples<mode, lcrOutput, lcrInput> (block, c, toLeft, toRight, toCenter, n);
}

template <OutputMode mode, bool lcrOutput, bool lcrInput>
ChunkSteps chunkStepsFor() noexcept
{
    // The order must match the fields of ChunkSteps: swapping read with readFew would still
    // compile, as their types are equal.
    return { &readChunk<lcrOutput, lcrInput>, &mixChunk<mode, lcrOutput, lcrInput>, &readFew<lcrOutput, lcrInput>,
             &mixFew<mode, lcrOutput, lcrInput> };
}

template <bool lcrOutput, bool lcrInput>
ChunkSteps chunkStepsFor (OutputMode mode) noexcept
{
    switch (mode)
    {
        case OutputMode::haloOnly: return chunkStepsFor<OutputMode::haloOnly, lcrOutput, lcrInput>();
        case OutputMode::dryOnly: return chunkStepsFor<OutputMode::dryOnly, lcrOutput, lcrInput>();
        case OutputMode::monoCheck: return chunkStepsFor<OutputMode::monoCheck, lcrOutput, lcrInput>();
        // Sharing the default label gives an out-of-range mode valid pointers too.
        case OutputMode::normal:
        default: return chunkStepsFor<OutputMode::normal, lcrOutput, lcrInput>();
    }
}
} // namespace

ChunkSteps chunkStepsFor (Routing routing, OutputMode mode) noexcept
{
    if (routing.lcrOutput)
        return routing.lcrInput ? chunkStepsFor<true, true> (mode) : chunkStepsFor<true, false> (mode);
    return routing.lcrInput ? chunkStepsFor<false, true> (mode) : chunkStepsFor<false, false> (mode);
}
} // namespace signalpath
} // namespace morvane
