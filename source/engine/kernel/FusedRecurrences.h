#pragma once

#include "engine/kernel/Chunk.h"

namespace morvane
{
namespace signalpath
{
/**
    The recurrences of both chunks (runRecurrences) and, when the older chunk's diffusers share a
    grouped layout, their diffusion in the same loop. Returns whether the older chunk is diffused.
*/
MORVANE_CHUNK_CALL bool runSerialSteps (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter,
                                        Chunk& newer, Chunk& older) noexcept;
} // namespace signalpath
} // namespace morvane
