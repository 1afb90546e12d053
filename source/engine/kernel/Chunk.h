#pragma once

#include "engine/dsp/ChunkLimits.h"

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
} // namespace signalpath
} // namespace morvane
