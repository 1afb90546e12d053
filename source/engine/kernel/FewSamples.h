#pragma once

#include "engine/kernel/Chunk.h"

namespace morvane
{
namespace signalpath
{
/**
    Both generators' steps for a block of a few samples, each sample through both before the next.
    Where both have the same diffuser layout and Air setting (always, in the processor), the
    off-centre step comes between the centre's weight and output steps: it needs only the centre
    weight, so its chain of dependent operations and the centre's overlap in the processor.
*/
MORVANE_CHUNK_CALL void runFewSamples (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter,
                                       CenterAnchorGenerator::ChunkWork& work, ChunkBuffers& c, int n) noexcept;
} // namespace signalpath
} // namespace morvane
