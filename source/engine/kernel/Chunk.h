#pragma once

#include "engine/generators/CenterAnchorGenerator.h"
#include "engine/generators/OffCenterGenerator.h"

namespace morvane
{
namespace signalpath
{
/** The per-sample values of one chunk, from the inputs through both generators to the outputs. */
struct ChunkBuffers
{
    alignas (32) float inL[maxChunkSamples];
    alignas (32) float inR[maxChunkSamples];
    alignas (32) float mid[maxChunkSamples];
    alignas (32) float genL[maxChunkSamples];
    alignas (32) float genR[maxChunkSamples];
    alignas (32) float centerLeft[maxChunkSamples];
    alignas (32) float centerRight[maxChunkSamples];
    alignas (32) float centerWeight[maxChunkSamples];
    alignas (32) float offLeft[maxChunkSamples];
    alignas (32) float offRight[maxChunkSamples];
    alignas (32) float offCenterWeight[maxChunkSamples];
    alignas (32) float outL[maxChunkSamples];
    alignas (32) float outR[maxChunkSamples];
    alignas (32) float outC[maxChunkSamples];
};

/** One chunk on its way through the pipeline of processHaloBlock. */
struct Chunk
{
    ChunkBuffers buffers;
    CenterAnchorGenerator::ChunkWork centerWork;
    OffCenterGenerator::ChunkWork offWork;
    int start = 0;
    int length = 0;
};
} // namespace signalpath
} // namespace morvane
