#pragma once

#include "engine/kernel/Chunk.h"
#include "engine/mix/BlockConstants.h"
#include "engine/platform/Compiler.h"

#include <cmath>
#include <limits>

// The mixer: what happens to a chunk before the generators (the input copied and the generators'
// feed formed from it) and after them (the halo combined, mixed with the source, the output mode and
// gain applied, and the outputs routed for the layout). The bodies are inline for the block loop's
// few-sample path; chunkStepsFor hands out their vector passes, chosen once per block.

namespace morvane
{
namespace signalpath
{
/** A non-finite input sample must not reach the generators' feedback loops: it feeds them as 0. */
inline float finiteOrZero (float x) noexcept
{
    // The same test as std::isfinite, written as a comparison so that the loops using it vectorise.
    return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f;
}
/** Where the source comes from and where the halo goes. */
struct Routing
{
    bool lcrOutput; // three output channels: the centre carries the source
    bool lcrInput;  // more than two input channels: the mid signal is the centre input
};

/** The chunk's input channels: left, right (left again for a mono source) and centre (LCR sources). */
struct ChunkInput
{
    const float* left;
    const float* right;
    const float* center;
};

/** Copies the chunk's input and forms the generator feed from it, in one pass. */
template <bool lcrOutput, bool lcrInput>
MORVANE_ALWAYS_INLINE void readSamples (const BlockConstants& block, const ChunkInput& from, ChunkBuffers& c,
                                        int n) noexcept
{
    const float panLeft = block.panLeft;
    const float panRight = block.panRight;
    const float* const fromLeft = from.left;
    const float* const fromRight = from.right;
    const float* const fromCenter = from.center;
    for (int k = 0; k < n; ++k)
    {
        const float inL = fromLeft[k];
        const float inR = fromRight[k];
        const float mid = lcrInput ? fromCenter[k] : (inR + inL) * 0.5f;
        c.inL[k] = inL;
        c.inR[k] = inR;
        c.mid[k] = mid;
        c.genL[k] = finiteOrZero (lcrOutput ? mid : panLeft * inL);
        c.genR[k] = finiteOrZero (lcrOutput ? mid : panRight * inR);
    }
}

/** Three output channels' samples: left, right and centre. */
struct SampleTriple
{
    float left, right, center;
};

/** The halo pair of sample k: both generators' pairs (on an LCR output, the centre anchor's alone) scaled by their blur and the amount. */
template <bool lcrOutput>
MORVANE_ALWAYS_INLINE void haloSample (float amount, float centerBlur, float offCenterBlur, const ChunkBuffers& c,
                                       int k, float& haloL, float& haloR) noexcept
{
    if constexpr (lcrOutput)
    {
        haloL = (centerBlur * c.centerLeft[k]) * amount;
        haloR = (centerBlur * c.centerRight[k]) * amount;
    }
    else
    {
        haloL = amount * (offCenterBlur * c.offLeft[k] + centerBlur * c.centerLeft[k]);
        haloR = amount * (offCenterBlur * c.offRight[k] + centerBlur * c.centerRight[k]);
    }
}

/** The dry source of sample k on each output: as it came (LCR source), the mid on all three (LCR output), or panned. */
template <bool lcrOutput, bool lcrInput>
MORVANE_ALWAYS_INLINE SampleTriple drySample (float panLeft, float panRight, const ChunkBuffers& c, int k) noexcept
{
    const float inL = c.inL[k];
    const float inR = c.inR[k];
    const float mid = c.mid[k];
    if constexpr (lcrInput)
        return { inL, inR, mid };
    else if constexpr (lcrOutput)
        return { mid, mid, mid };
    else
        return { panLeft * inL, panRight * inR, 0.0f };
}

/** What the output mode sends out, before the gain: the halo, the dry source, the mix, or the mix summed to mono. */
template <OutputMode mode>
MORVANE_ALWAYS_INLINE SampleTriple modeSample (float haloL, float haloR, const SampleTriple& dry,
                                               const SampleTriple& mixed) noexcept
{
    if constexpr (mode == OutputMode::haloOnly)
        return { haloL, haloR, 0.0f };
    else if constexpr (mode == OutputMode::dryOnly)
        return dry;
    else if constexpr (mode == OutputMode::monoCheck)
    {
        const float mono = (mixed.right + mixed.left) * 0.5f;
        return { mono, mono, 0.0f };
    }
    else
        return mixed;
}

/** Combines the halo, mixes it with the source, applies the output mode and gain, and writes the outputs. */
template <OutputMode mode, bool lcrOutput, bool lcrInput>
MORVANE_ALWAYS_INLINE void mixSamples (const BlockConstants& block, const ChunkBuffers& c, float* toLeft,
                                       float* toRight, float* toCenter, int n) noexcept
{
    // Read once into registers: the outputs' stores cannot change them.
    const float amount = block.amount;
    const float centerBlur = block.centerBlur;
    const float offCenterBlur = block.offCenterBlur;
    const float panLeft = block.panLeft;
    const float panRight = block.panRight;
    const float wet = block.wet;
    const float dry = block.dry;
    const float gain = block.gain;

    for (int k = 0; k < n; ++k)
    {
        float haloL, haloR;
        haloSample<lcrOutput> (amount, centerBlur, offCenterBlur, c, k, haloL, haloR);
        const SampleTriple source = drySample<lcrOutput, lcrInput> (panLeft, panRight, c, k);

        const SampleTriple mixed { (haloL + source.left) * wet + source.left * dry,
                                   (haloR + source.right) * wet + source.right * dry,
                                   source.center * wet + source.center * dry };
        const SampleTriple out = modeSample<mode> (haloL, haloR, source, mixed);
        float outL = out.left * gain;
        float outR = out.right * gain;
        const float outC = out.center * gain;

        // Center Anchor: with a mono or stereo source on an LCR output, left and right carry only
        // the halo while the centre keeps the source.
        if constexpr (lcrOutput && ! lcrInput && mode == OutputMode::normal)
        {
            outL = haloL * wet * gain;
            outR = haloR * wet * gain;
        }

        toLeft[k] = outL;
        toRight[k] = outR;
        toCenter[k] = outC;
    }
}

/** The chunk steps for one routing and output mode, chosen once per block. */
struct ChunkSteps
{
    using Read = MORVANE_CHUNK_CALL void (const BlockConstants&, const ChunkInput&, ChunkBuffers&, int) noexcept;
    using Mix = MORVANE_CHUNK_CALL void (const BlockConstants&, const ChunkBuffers&, float*, float*, float*,
                                         int) noexcept;
    Read* read;
    Mix* mix;
    Read* readFew;
    Mix* mixFew;
};

/** The read and mix steps for a routing and an output mode. */
ChunkSteps chunkStepsFor (Routing routing, OutputMode mode) noexcept;
} // namespace signalpath
} // namespace morvane
