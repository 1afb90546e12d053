#pragma once

#include "CenterAnchorGenerator.h"
#include "OffCenterGenerator.h"
#include "SoundFieldAnalysis.h"

namespace morvane
{
/** Which signal the output carries, by the "outputMode" choice index. */
enum class OutputMode
{
    normal = 0,
    haloOnly = 1,
    dryOnly = 2,
    monoCheck = 3
};

/** The mixing values of one block, read once from the parameters. */
struct MixParameters
{
    float amount = 0.0f;
    float sourcePan = 0.0f;
    float centerBlur = 0.0f;
    float offCenterBlur = 0.0f;
    float outputGainDb = 0.0f;
    float mix = 0.0f;
    float outputMode = 0.0f; // the raw choice value, rounded here
};

/** Per-block constants derived from the mixing values and the channel layout. */
struct BlockConstants
{
    float amount = 0.0f;
    float centerBlur = 0.0f;
    float offCenterBlur = 0.0f;
    float gain = 1.0f;
    float dry = 1.0f;
    float wet = 0.0f;
    float panLeft = 1.0f; // source-pan gains, 1 unless a mono source feeds a stereo output
    float panRight = 1.0f;
    OutputMode mode = OutputMode::normal;
    int numIn = 0;
    int numOut = 0;
};

/** Output gain from decibels: 10^(dB/20) in single precision, silence at -100 dB and below. */
float outputGainFromDb (float decibels) noexcept;

/** Rounds a raw choice value to its index, halves away from zero. */
int roundChoice (float rawValue) noexcept;

/** Maps a raw "outputMode" value to a mode; unknown indices fall back to Normal. */
OutputMode outputModeFromRaw (float rawValue) noexcept;

/** Derives the block constants: gain, the equal-power mix law and the source-pan law. */
BlockConstants makeBlockConstants (const MixParameters& mix, int numIn, int numOut) noexcept;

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

/**
    The working arrays of processHaloBlock: the per-sample values of the two chunks in its pipeline,
    about 30 KB. Each engine keeps one beside its generators, so that a block's frame on the audio
    thread stays small: Windows probes a stack frame of more than a page page by page on every call.
    (A separate allocation right behind the processor's state on the heap ran blocks of 16 samples
    13 % slower on an AMD EPYC; inside the processor's object, as fast as on the stack.)
*/
struct HaloBlockScratch
{
    signalpath::Chunk chunks[2];
};

/**
    Runs one processed block in place: generator feed, halo combination, mix, output mode, gain and
    routing for the layout, and the sound-field analysis of every sample.

    `channels` holds numChannels pointers of numSamples samples each; channel 0 is left, 1 right,
    2 centre. `scratch` holds nothing from one block to the next.
*/
void processHaloBlock (const BlockConstants& block, float* const* channels, int numChannels, int numSamples,
                       CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter, SoundFieldAnalysis& analysis,
                       HaloBlockScratch& scratch) noexcept;

/** Passes the source through by layout (parameter and host bypass) and keeps the analysis moving. */
void processBypassBlock (float* const* channels, int numChannels, int numSamples, int numIn, int numOut,
                         SoundFieldAnalysis& analysis) noexcept;
} // namespace morvane
