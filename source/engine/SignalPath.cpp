#include "SignalPath.h"

#include "engine/kernel/FewSamples.h"
#include "engine/kernel/FusedRecurrences.h"
#include "engine/mix/Mixer.h"

#include <algorithm>

namespace morvane
{
namespace
{
using signalpath::Chunk;
using signalpath::ChunkBuffers;
using signalpath::ChunkInput;
using signalpath::Routing;

/** Silence for an LCR source whose buffer lacks the centre channel. */
const float silentChunk[maxChunkSamples] {};

MORVANE_CHUNK_CALL void runHaloBlock (const BlockConstants& block, float* const* channels, int numChannels,
                                      int numSamples, CenterAnchorGenerator& centerAnchor,
                                      OffCenterGenerator& offCenter, SoundFieldAnalysis& analysis,
                                      HaloBlockScratch& scratch) noexcept
{
    Chunk* const chunks = scratch.chunks;
    const int numIn = block.numIn;
    float* const left = channels[0];
    float* const right = numChannels > 1 ? channels[1] : nullptr;
    float* const center = numChannels > 2 ? channels[2] : nullptr;
    const bool readRight = numIn > 1 && right != nullptr;
    const auto steps = chunkStepsFor (Routing { block.numOut == 3, numIn > 2 }, block.mode);
    const auto input = [&] (int start) noexcept
    {
        return ChunkInput { left + start, (readRight ? right : left) + start,
                            center != nullptr ? center + start : silentChunk };
    };

    if (numSamples < HaloDiffuser::groupLength)
    {
        // A block shorter than a diffuser group (hosts split blocks at automation points): the
        // diffusers would run sample by sample anyway, and the pipeline's passes and loops would
        // cost more to set up than the samples themselves. Each sample goes through both generators
        // before the next; the operations and their order per sample are those of the chunks.
        auto& c = chunks[0].buffers;
        auto& centerWork = chunks[0].centerWork;
        const int n = numSamples;
        steps.readFew (block, input (0), c, n);
        centerAnchor.beginChunk (c.genL, c.genR, centerWork, n);
        runFewSamples (centerAnchor, offCenter, centerWork, c, n);

        float* const outR = right != nullptr ? right : c.outR;
        float* const outC = center != nullptr ? center : c.outC;
        steps.mixFew (block, c, left, outR, outC, n);
        analysis.analyseChunk (c.inL, c.inR, left, outR, n);
        return;
    }

    // A software pipeline over the block's chunks: while the newer chunk runs the generators' first
    // recurrences, the older one runs their last (see runRecurrences); each chunk's vectorised steps
    // come before, between and after. The stages of one generator touch separate parts of its state,
    // and each stage sees the chunks in order, so the samples do not change.
    const int numChunks = (numSamples + maxChunkSamples - 1) / maxChunkSamples;
    for (int i = 0; i <= numChunks; ++i)
    {
        Chunk& newer = chunks[i & 1];
        Chunk& older = chunks[(i + 1) & 1];
        newer.length = 0;
        if (i < numChunks)
        {
            // Read the newer chunk's input and form the generators' per-sample inputs.
            const int start = i * maxChunkSamples;
            const int n = std::min (maxChunkSamples, numSamples - start);
            auto& c = newer.buffers;
            newer.start = start;
            newer.length = n;
            steps.read (block, input (start), c, n);
            centerAnchor.beginChunk (c.genL, c.genR, newer.centerWork, n);
        }
        if (i == 0)
            older.length = 0;

        const bool olderDiffused = runSerialSteps (centerAnchor, offCenter, newer, older);

        if (newer.length > 0)
        {
            auto& c = newer.buffers;
            centerAnchor.formHighPassInput (newer.centerWork, c.centerWeight, newer.length);
            offCenter.formHighPassInputs (c.genL, c.genR, c.offCenterWeight, newer.offWork, newer.length);
        }

        if (older.length > 0)
        {
            // The older chunk is complete: diffusion, drift and output stages, mixing and routing.
            auto& c = older.buffers;
            const int start = older.start;
            const int n = older.length;
            if (olderDiffused)
            {
                centerAnchor.applyDriftAndMatrix (older.centerWork, c.centerLeft, c.centerRight, n);
                offCenter.applyDriftAndSpread (older.offWork, c.offLeft, c.offRight, n);
            }
            else
            {
                centerAnchor.finishChunk (older.centerWork, c.centerLeft, c.centerRight, n);
                offCenter.finishChunk (older.offWork, c.offLeft, c.offRight, n);
            }

            // The outputs go straight to the channels (their inputs are already copied); a channel the
            // buffer lacks receives its samples in the chunk's own array.
            float* const outL = left + start;
            float* const outR = right != nullptr ? right + start : c.outR;
            float* const outC = center != nullptr ? center + start : c.outC;
            steps.mix (block, c, outL, outR, outC, n);

            analysis.analyseChunk (c.inL, c.inR, outL, outR, n);
        }
    }
}

} // namespace

void processHaloBlock (const BlockConstants& block, float* const* channels, int numChannels, int numSamples,
                       CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter, SoundFieldAnalysis& analysis,
                       HaloBlockScratch& scratch) noexcept
{
    if (numChannels < 1 || numSamples <= 0)
        return;
    // The per-chunk functions take MORVANE_CHUNK_CALL's convention; where that is not the native one,
    // this call saves the registers the native convention keeps, once for the whole block.
    runHaloBlock (block, channels, numChannels, numSamples, centerAnchor, offCenter, analysis, scratch);
}

void processBypassBlock (float* const* channels, int numChannels, int numSamples, int numIn, int numOut,
                         SoundFieldAnalysis& analysis) noexcept
{
    if (numChannels < 1 || numSamples <= 0)
        return;

    float* const left = channels[0];
    float* const right = numChannels > 1 ? channels[1] : nullptr;
    float* const center = numChannels > 2 ? channels[2] : nullptr;
    const bool readRight = numIn > 1 && right != nullptr;
    const bool monoToLcr = numOut == 3 && numIn <= 1 && center != nullptr;
    const bool copyMono = numIn <= 1 && right != nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const float inL = left[i];
        const float inR = readRight ? right[i] : inL;

        if (monoToLcr)
        {
            left[i] = 0.0f;
            right[i] = 0.0f;
            center[i] = inL;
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
