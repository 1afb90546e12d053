#pragma once

#include "engine/SoundFieldAnalysis.h"
#include "engine/kernel/Kernel.h"
#include "engine/mix/BlockConstants.h"
#include "engine/mix/Mixer.h"

namespace morvane
{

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

    // The read and mix steps of the last block and what they were chosen for (routing and output
    // mode): a block with the same choice takes them from here instead of choosing again.
    signalpath::ChunkSteps steps {};
    int stepsChoice = -1;
};

/**
    Runs one processed block in place: generator feed, halo combination, mix, output mode, gain and
    routing for the layout, and the sound-field analysis of every sample.

    `channels` holds numChannels pointers of numSamples samples each; channel 0 is left, 1 right,
    2 centre. `scratch` carries nothing from one block to the next that changes the samples (only the
    last block's choice of steps).
*/
void processHaloBlock (const BlockConstants& block, float* const* channels, int numChannels, int numSamples,
                       CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter, SoundFieldAnalysis& analysis,
                       HaloBlockScratch& scratch) noexcept;

/** Passes the source through by layout (parameter and host bypass) and keeps the analysis moving. */
void processBypassBlock (float* const* channels, int numChannels, int numSamples, int numIn, int numOut,
                         SoundFieldAnalysis& analysis) noexcept;
} // namespace morvane
