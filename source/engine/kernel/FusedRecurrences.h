#pragma once

#include "engine/dsp/DiffuserLayouts.h"
#include "engine/kernel/Kernel.h"
#include "engine/kernel/Recurrences.h"

namespace morvane
{
namespace signalpath
{
// The inline part of the kernel's fused loops, for the block loop, which runs it for every chunk: the
// choice of layout and the recurrences of a chunk without diffusion (a block's first chunk) cost no
// call. The loops themselves are in FusedRecurrences.cpp, one build per layout and instruction set.

template <int q>
MORVANE_ALWAYS_INLINE bool Kernel::runLayout (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter,
                                              Chunk& newer, Chunk& older) noexcept
{
    runFusedLayout<diffuserlayouts::StageCount<q>::value, diffuserlayouts::TapCount<q>::value> (centerAnchor, offCenter,
                                                                                                newer, older);
    return true;
}

// The layouts differ only for generators prepared at different qualities or rates, which the
// processor never does (it prepares both together); 0 means sample by sample (a chunk shorter than a
// group, delays shorter than a group at very low rates) or differing layouts. For such an owner (the
// tests) the diffusers running apart, after the recurrences, is the chosen path, not a fallback the
// processor could fall into.
MORVANE_ALWAYS_INLINE int Kernel::sharedDiffuserLayout (CenterAnchorGenerator& centerAnchor,
                                                        OffCenterGenerator& offCenter, int n) noexcept
{
    const int layout = centerAnchor.chunkDiffuser (0).chunkLayout (n);
    for (int channel = 0; channel < 2; ++channel)
        if (centerAnchor.chunkDiffuser (channel).chunkLayout (n) != layout
            || offCenter.chunkDiffuser (channel).chunkLayout (n) != layout)
            return 0;
    return layout;
}

MORVANE_ALWAYS_INLINE bool Kernel::runSerialSteps (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter,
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

MORVANE_ALWAYS_INLINE bool Kernel::runLoneChunk (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter,
                                                 Chunk& chunk, Chunk& absent) noexcept
{
    absent.length = 0;
    switch (sharedDiffuserLayout (centerAnchor, offCenter, chunk.length))
    {
        case 1:
            runLoneFusedLayout<diffuserlayouts::StageCount<0>::value, diffuserlayouts::TapCount<0>::value> (
                centerAnchor, offCenter, chunk, absent);
            return true;
        case 2:
            runLoneFusedLayout<diffuserlayouts::StageCount<1>::value, diffuserlayouts::TapCount<1>::value> (
                centerAnchor, offCenter, chunk, absent);
            return true;
        case 3:
            runLoneFusedLayout<diffuserlayouts::StageCount<2>::value, diffuserlayouts::TapCount<2>::value> (
                centerAnchor, offCenter, chunk, absent);
            return true;
        default:
        {
            // The pipeline's two turns for this chunk, its diffusion left to finishChunk.
            auto& c = chunk.buffers;
            runRecurrences (centerAnchor, offCenter, chunk, absent, NoDiffusion {});
            formHighPassInput (centerAnchor, chunk.centerWork, c.centerWeight, chunk.length);
            formHighPassInputs (offCenter, c.genL, c.genR, c.offCenterWeight, chunk.offWork, chunk.length);
            runRecurrences (centerAnchor, offCenter, absent, chunk, NoDiffusion {});
            return false;
        }
    }
}
} // namespace signalpath
} // namespace morvane
