#include "SignalPath.h"

#include "engine/kernel/FusedRecurrences.h"
#include "engine/kernel/Kernel.h"
#include "engine/mix/Mixer.h"

#include <algorithm>

namespace morvane
{
namespace
{
using signalpath::Chunk;
using signalpath::ChunkBuffers;
using signalpath::ChunkInput;
using signalpath::ChunkSteps;
using signalpath::Kernel;
using signalpath::Routing;

/** Silence for an LCR source whose buffer lacks the centre channel. */
const float silentChunk[maxChunkSamples] {};

/** The block's channels: left, right and centre where the buffer has them, and where each chunk reads. */
struct BlockChannels
{
    float* left;
    float* right;  // nullptr without a second channel
    float* center; // nullptr without a third channel
    bool readRight;

    /** The inputs of the chunk from `start`: the right is the left again for a mono source. */
    ChunkInput input (int start) const noexcept
    {
        return ChunkInput { left + start, (readRight ? right : left) + start,
                            center != nullptr ? center + start : silentChunk };
    }
};

/**
    A block shorter than a diffuser group (hosts split blocks at automation points): the diffusers
    would run sample by sample anyway, and the pipeline's passes and loops would cost more to set up
    than the samples themselves. Each sample goes through both generators before the next; the
    operations and their order per sample are those of the chunks.
*/
MORVANE_ALWAYS_INLINE void runFewSampleBlock (const BlockConstants& block, const ChunkSteps& steps,
                                              const BlockChannels& io, int n, CenterAnchorGenerator& centerAnchor,
                                              OffCenterGenerator& offCenter, SoundFieldAnalysis& analysis,
                                              Chunk& chunk) noexcept
{
    auto& c = chunk.buffers;
    auto& centerWork = chunk.centerWork; // before the read: taken after it, the same operations compile differently
    steps.readFew (block, io.input (0), c, n);
    Kernel::beginChunk (centerAnchor, chunk, n);
    Kernel::runFewSamples (centerAnchor, offCenter, centerWork, c, n);

    float* const outR = io.right != nullptr ? io.right : c.outR;
    float* const outC = io.center != nullptr ? io.center : c.outC;
    steps.mixFew (block, c, io.left, outR, outC, n);
    analysis.analyseChunk (c.inL, c.inR, io.left, outR, n);
}

/** The newer chunk's first steps: its input read, the generators' per-sample inputs formed. */
MORVANE_ALWAYS_INLINE void startChunk (const BlockConstants& block, const ChunkSteps& steps, const BlockChannels& io,
                                       int start, int n, CenterAnchorGenerator& centerAnchor, Chunk& chunk) noexcept
{
    auto& c = chunk.buffers;
    chunk.start = start;
    chunk.length = n;
    steps.read (block, io.input (start), c, n);
    Kernel::beginChunk (centerAnchor, chunk, n);
}

/** The older chunk, complete after its serial steps: diffusion (unless done), drift and output stages, mixing and routing. */
MORVANE_ALWAYS_INLINE void finishChunk (const BlockConstants& block, const ChunkSteps& steps, const BlockChannels& io,
                                        bool diffused, CenterAnchorGenerator& centerAnchor,
                                        OffCenterGenerator& offCenter, SoundFieldAnalysis& analysis,
                                        Chunk& chunk) noexcept
{
    auto& c = chunk.buffers;
    const int start = chunk.start;
    const int n = chunk.length;
    Kernel::finishChunk (centerAnchor, offCenter, chunk, diffused);

    // The outputs go straight to the channels (their inputs are already copied); a channel the
    // buffer lacks receives its samples in the chunk's own array.
    float* const outL = io.left + start;
    float* const outR = io.right != nullptr ? io.right + start : c.outR;
    float* const outC = io.center != nullptr ? io.center + start : c.outC;
    steps.mix (block, c, outL, outR, outC, n);

    analysis.analyseChunk (c.inL, c.inR, outL, outR, n);
}

/**
    A block of one chunk (up to maxChunkSamples frames, hosts' usual sizes): the pipeline's two turns
    for it in one pass, with nothing beside the chunk to overlap and nothing to hand on.
*/
MORVANE_ALWAYS_INLINE void runOneChunkBlock (const BlockConstants& block, const ChunkSteps& steps,
                                             const BlockChannels& io, int n, CenterAnchorGenerator& centerAnchor,
                                             OffCenterGenerator& offCenter, SoundFieldAnalysis& analysis, Chunk& chunk,
                                             Chunk& absent) noexcept
{
    startChunk (block, steps, io, 0, n, centerAnchor, chunk);
    const bool diffused = Kernel::runLoneChunk (centerAnchor, offCenter, chunk, absent);
    finishChunk (block, steps, io, diffused, centerAnchor, offCenter, analysis, chunk);
}

/** The block's read and mix steps: those of the last block when its routing and output mode were the same. */
MORVANE_ALWAYS_INLINE const ChunkSteps& stepsFor (const BlockConstants& block, HaloBlockScratch& scratch) noexcept
{
    const Routing routing { block.numOut == 3, block.numIn > 2 };
    const int choice = static_cast<int> (block.mode) * 4 + (routing.lcrOutput ? 2 : 0) + (routing.lcrInput ? 1 : 0);
    if (choice != scratch.stepsChoice)
    {
        scratch.steps = chunkStepsFor (routing, block.mode);
        scratch.stepsChoice = choice;
    }
    return scratch.steps;
}

MORVANE_CHUNK_CALL void runHaloBlock (const BlockConstants& block, float* const* channels, int numChannels,
                                      int numSamples, CenterAnchorGenerator& centerAnchor,
                                      OffCenterGenerator& offCenter, SoundFieldAnalysis& analysis,
                                      HaloBlockScratch& scratch) noexcept
{
    Chunk* const chunks = scratch.chunks;
    BlockChannels io;
    io.left = channels[0];
    io.right = numChannels > 1 ? channels[1] : nullptr;
    io.center = numChannels > 2 ? channels[2] : nullptr;
    io.readRight = block.numIn > 1 && io.right != nullptr;
    const auto& steps = stepsFor (block, scratch);

    if (numSamples < HaloDiffuser::groupLength)
        return runFewSampleBlock (block, steps, io, numSamples, centerAnchor, offCenter, analysis, chunks[0]);
    if (numSamples <= maxChunkSamples)
        return runOneChunkBlock (block, steps, io, numSamples, centerAnchor, offCenter, analysis, chunks[0], chunks[1]);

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
            const int start = i * maxChunkSamples;
            startChunk (block, steps, io, start, std::min (maxChunkSamples, numSamples - start), centerAnchor, newer);
        }
        if (i == 0)
            older.length = 0;

        const bool olderDiffused = Kernel::runSerialSteps (centerAnchor, offCenter, newer, older);

        if (newer.length > 0)
        {
            auto& c = newer.buffers;
            Kernel::formHighPassInput (centerAnchor, newer.centerWork, c.centerWeight, newer.length);
            Kernel::formHighPassInputs (offCenter, c.genL, c.genR, c.offCenterWeight, newer.offWork, newer.length);
        }

        if (older.length > 0)
            finishChunk (block, steps, io, olderDiffused, centerAnchor, offCenter, analysis, older);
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
