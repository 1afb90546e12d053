#pragma once

#include "engine/kernel/Chunk.h"
#include "engine/kernel/Recurrences.h"
#include "engine/dsp/DiffuserLayouts.h"

namespace morvane
{
namespace signalpath
{
/**
    The fused recurrences with the older chunk's diffusion for one diffuser layout (the stage and tap
    counts of a quality in diffuserlayouts::byQuality), built for each instruction set in
    FusedRecurrences.cpp, which also holds their one instance per quality.
*/
template <int numStages, int numTaps>
MORVANE_CHUNK_CALL void runFusedLayout (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter,
                                        Chunk& newer, Chunk& older) noexcept;

// The rest is inline for the block loop, which runs it for every chunk: the choice of layout and the
// recurrences of a chunk without diffusion (a block's first chunk) cost no call.

/** runFusedLayout for the diffuser layout of quality q (diffuserlayouts::byQuality). */
template <int q>
MORVANE_ALWAYS_INLINE bool runLayout (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter, Chunk& newer,
                                      Chunk& older) noexcept
{
    runFusedLayout<diffuserlayouts::StageCount<q>::value, diffuserlayouts::TapCount<q>::value> (centerAnchor, offCenter,
                                                                                                newer, older);
    return true;
}

/**
        The layout all four diffusers share for a chunk of n samples (HaloDiffuser::chunkLayout), or 0
        when they must run on their own: sample by sample (a chunk shorter than a group, delays
        shorter than a group at very low rates), or with differing layouts. The layouts differ only
        for generators prepared at different qualities or rates, which the processor never does (it
        prepares both together); for such an owner (the tests) the diffusers running apart, after
        the recurrences, is the chosen path, not a fallback the processor could fall into.
    */
MORVANE_ALWAYS_INLINE int sharedDiffuserLayout (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter,
                                                int n) noexcept
{
    const int layout = centerAnchor.chunkDiffuser (0).chunkLayout (n);
    for (int channel = 0; channel < 2; ++channel)
        if (centerAnchor.chunkDiffuser (channel).chunkLayout (n) != layout
            || offCenter.chunkDiffuser (channel).chunkLayout (n) != layout)
            return 0;
    return layout;
}

/**
        The recurrences of both chunks (runRecurrences) and, when the older chunk's diffusers share a
        grouped layout, their diffusion in the same loop. Returns whether the older chunk is diffused.
    */
MORVANE_ALWAYS_INLINE bool runSerialSteps (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter,
                                           Chunk& newer, Chunk& older) noexcept
{
    switch (older.length > 0 ? sharedDiffuserLayout (centerAnchor, offCenter, older.length) : 0)
    {
        case 1: return runLayout<0> (centerAnchor, offCenter, newer, older);
        case 2: return runLayout<1> (centerAnchor, offCenter, newer, older);
        case 3: return runLayout<2> (centerAnchor, offCenter, newer, older);
        default: runRecurrences (centerAnchor, offCenter, newer, older, NoDiffusion {}); return false;
    }
}
} // namespace signalpath
} // namespace morvane
