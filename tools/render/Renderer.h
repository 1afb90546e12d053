#pragma once

#include "RenderOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

namespace morvane::render
{
/** How a render runs: the layout, the rate, the host's block size, the path and the tail. */
struct RenderSetup
{
    MorvaneLayout layout = MorvaneLayout::stereoToStereo;
    double sampleRate = 48000.0;
    int blockSize = Options::defaultBlockSize;
    bool hostBypass = false;           // processBlockBypassed instead of processBlock
    std::optional<double> tailSeconds; // nothing: until the output has rung out
};

/** What a render produced. */
struct RenderStats
{
    juce::int64 inputSamples = 0;
    juce::int64 tailSamples = 0;
    float peak = 0.0f;             // largest absolute output sample
    bool tailReachedLimit = false; // the automatic tail stopped at its limit, not at silence
};

/** The automatic tail ends once the output has stayed below this level for tailHoldSeconds. */
inline constexpr float tailSilenceLevel = 3.1622777e-5f; // -90 dBFS
inline constexpr double tailHoldSeconds = 0.2;
inline constexpr double maxAutomaticTailSeconds = 10.0;

/** Fills channels 0 .. (input channels - 1) of block with numSamples samples from position on. */
using InputReader = std::function<bool (juce::AudioBuffer<float>& block, juce::int64 position, int numSamples)>;

/** Takes numSamples output samples, channels 0 .. (output channels - 1) of block. */
using OutputWriter = std::function<bool (const juce::AudioBuffer<float>& block, int numSamples)>;

/** Told the share of the work done so far, 0 to 1, after every block; returns false to stop the render. */
using ProgressCallback = std::function<bool (double fraction)>;

/**
    Sets the processor up as a host does for an offline bounce: the layout's buses (fails when the
    processor rejects them), non-realtime, the rate and block size, then prepareToPlay.
*/
juce::Result prepareProcessor (juce::AudioProcessor& processor, const RenderSetup& setup);

/**
    Streams inputLength samples through a processor prepared with prepareProcessor, in blocks of
    the setup's size (the last one may be shorter), holding the callback lock around every call as
    a host does, and then renders the tail from silent input. The automatic tail is cut after the
    last sample at or above tailSilenceLevel. Fails with "interrupted" when progress returns false.
*/
juce::Result renderStream (juce::AudioProcessor& processor, const RenderSetup& setup, juce::int64 inputLength,
                           const InputReader& readInput, const OutputWriter& writeOutput,
                           const ProgressCallback& progress, RenderStats& stats);

/** Prepares the processor and renders a whole buffer in memory; the result has the output channels. */
juce::AudioBuffer<float> renderBuffer (juce::AudioProcessor& processor, const RenderSetup& setup,
                                       const juce::AudioBuffer<float>& input, RenderStats* stats = nullptr);
} // namespace morvane::render
