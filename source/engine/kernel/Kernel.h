#pragma once

#include "engine/generators/CenterAnchorGenerator.h"
#include "engine/generators/OffCenterGenerator.h"
#include "engine/kernel/Chunk.h"
#include "engine/platform/Compiler.h"

namespace morvane
{
namespace signalpath
{
/**
    The one owner of the generators' per-chunk steps: both generators declare this class their
    friend, and nothing else reaches their steps. It runs the two generators' recurrences in shared
    loops, the older chunk's diffusion inside them, and a block of a few samples through both
    generators sample by sample. The block loop (SignalPath.cpp) calls its public functions in the
    order they are listed; the rest are the loops those calls run, in Recurrences.h,
    FusedRecurrences.h and .cpp.
*/
class Kernel
{
public:
    /** One chunk on its way through the pipeline of processHaloBlock. */
    struct Chunk
    {
        ChunkBuffers buffers;
        CenterAnchorGenerator::ChunkWork centerWork;
        OffCenterGenerator::ChunkWork offWork;
        int start = 0;
        int length = 0;
    };

    /** The newer chunk's first step, from its feed (genL, genR) of n samples: the centre's per-sample inputs. */
    static MORVANE_ALWAYS_INLINE void beginChunk (CenterAnchorGenerator& centerAnchor, Chunk& chunk, int n) noexcept
    {
        centerAnchor.beginChunk (chunk.buffers.genL, chunk.buffers.genR, chunk.centerWork, n);
    }

    /**
        The recurrences of both chunks (runRecurrences) and, when the older chunk's diffusers share a
        grouped layout, their diffusion in the same loop. Returns whether the older chunk is diffused.
        Either chunk may be absent (length 0) at the ends of a block. (FusedRecurrences.h)
    */
    static MORVANE_ALWAYS_INLINE bool runSerialSteps (CenterAnchorGenerator& centerAnchor,
                                                      OffCenterGenerator& offCenter, Chunk& newer,
                                                      Chunk& older) noexcept;

    // The newer chunk's vectorised steps after runSerialSteps, from its weights: the high-pass inputs of
    // the centre (from the chunk's centre weights) and of the off-centre pair (from its feed and
    // off-centre weights). The block loop passes the chunk's arrays itself: formed here from the chunk,
    // the block loop's code comes out differently (registers and spills) for the same operations.
    static MORVANE_ALWAYS_INLINE void formHighPassInput (CenterAnchorGenerator& centerAnchor,
                                                         CenterAnchorGenerator::ChunkWork& work,
                                                         const float* centerWeights, int n) noexcept
    {
        centerAnchor.formHighPassInput (work, centerWeights, n);
    }

    static MORVANE_ALWAYS_INLINE void formHighPassInputs (OffCenterGenerator& offCenter, const float* inLeft,
                                                          const float* inRight, const float* offCenterWeights,
                                                          OffCenterGenerator::ChunkWork& work, int n) noexcept
    {
        offCenter.formHighPassInputs (inLeft, inRight, offCenterWeights, work, n);
    }

    /**
        A block of one chunk, after beginChunk: all its serial steps in one call, in the order the
        pipeline runs them for that chunk (its weights, its high-pass inputs, then its high-passes with
        its diffusion where the four diffusers share a grouped layout). `absent` is scratch the
        pipeline's empty second chunk would be; its length is set to 0. A block loop of two turns for
        one chunk would pay the set-up of the weight loop and of the fused loop apart, each for half
        of its work. Returns whether the chunk is diffused. (FusedRecurrences.h)
    */
    static MORVANE_ALWAYS_INLINE bool runLoneChunk (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter,
                                                    Chunk& chunk, Chunk& absent) noexcept;

    /** The older chunk's last steps after runSerialSteps: its diffusion (unless done), the drift and the output stages. */
    static MORVANE_ALWAYS_INLINE void finishChunk (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter,
                                                   Chunk& chunk, bool diffused) noexcept
    {
        auto& c = chunk.buffers;
        const int n = chunk.length;
        if (diffused)
        {
            centerAnchor.applyDriftAndMatrix (chunk.centerWork, c.centerLeft, c.centerRight, n);
            offCenter.applyDriftAndSpread (chunk.offWork, c.offLeft, c.offRight, n);
        }
        else
        {
            centerAnchor.finishChunk (chunk.centerWork, c.centerLeft, c.centerRight, n);
            offCenter.finishChunk (chunk.offWork, c.offLeft, c.offRight, n);
        }
    }

    /**
        A block shorter than a diffuser group, after beginChunk: both generators' steps for it, each
        sample through both before the next, into the buffers' centre and off-centre outputs and
        weights. Where both have the same diffuser layout and Air setting (always, in the processor),
        the off-centre step comes between the centre's weight and output steps: it needs only the
        centre weight, so its chain of dependent operations and the centre's overlap in the
        processor. (FewSamples.cpp)
    */
    MORVANE_CHUNK_CALL static void runFewSamples (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter,
                                                  CenterAnchorGenerator::ChunkWork& work, ChunkBuffers& c,
                                                  int n) noexcept;

private:
    /**
        The serial part of both generators for two neighbouring chunks in one loop: the centre weight,
        envelopes and drift and the off-centre weight of the newer chunk, side by side with the three
        high-pass feedbacks and the off-centre drift of the older one. afterHighPass (k) runs once the
        older chunk's high-pass outputs up to sample k exist. (Recurrences.h)
    */
    template <typename AfterHighPass>
    static MORVANE_ALWAYS_INLINE void runRecurrences (CenterAnchorGenerator& centerAnchor,
                                                      OffCenterGenerator& offCenter, Chunk& newer, Chunk& older,
                                                      AfterHighPass&& afterHighPass) noexcept;

    /** Nothing to run after the high-pass steps: the older chunk is diffused on its own afterwards. (Recurrences.h) */
    struct NoDiffusion;

    /**
        The layout all four diffusers share for a chunk of n samples (HaloDiffuser::chunkLayout), or 0
        when they must run on their own. (FusedRecurrences.h)
    */
    static MORVANE_ALWAYS_INLINE int sharedDiffuserLayout (CenterAnchorGenerator& centerAnchor,
                                                           OffCenterGenerator& offCenter, int n) noexcept;

    /** runFusedLayout for the diffuser layout of quality q (diffuserlayouts::byQuality). (FusedRecurrences.h) */
    template <int q>
    static MORVANE_ALWAYS_INLINE bool runLayout (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter,
                                                 Chunk& newer, Chunk& older) noexcept;

    /**
        The fused recurrences with the older chunk's diffusion for one diffuser layout (the stage and
        tap counts of a quality in diffuserlayouts::byQuality), built for each instruction set; one
        instance per quality. (FusedRecurrences.cpp)
    */
    template <int numStages, int numTaps>
    MORVANE_CHUNK_CALL static void runFusedLayout (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter,
                                                   Chunk& newer, Chunk& older) noexcept;

    /** runLoneChunk for a diffuser layout shared by all four diffusers, one build per instruction set. (FusedRecurrences.cpp) */
    template <int numStages, int numTaps>
    MORVANE_CHUNK_CALL static void runLoneFusedLayout (CenterAnchorGenerator& centerAnchor,
                                                       OffCenterGenerator& offCenter, Chunk& chunk,
                                                       Chunk& absent) noexcept;

    /**
        The loops of runFusedLayout and what they hold, defined in FusedRecurrences.cpp for a type of
        that file alone: their functions then have internal linkage, as a file's own functions in an
        anonymous namespace, whose bodies the compiler knows to be final. As members of an ordinary
        nested class (external linkage) the same loops compile to different, larger machine code.
    */
    template <typename File>
    struct Fused;
};

/** The chunk type of the pipeline, for its owner's scratch (HaloBlockScratch). */
using Chunk = Kernel::Chunk;
} // namespace signalpath
} // namespace morvane
