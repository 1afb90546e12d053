#include "Renderer.h"

#include "shell/MorvaneAudioProcessor.h"

#include <cmath>
#include <vector>

namespace morvane::render
{
namespace
{
float peakOf (const juce::AudioBuffer<float>& block, int numChannels, int numSamples)
{
    float peak = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
        peak = std::max (peak, block.getMagnitude (ch, 0, numSamples));
    return peak;
}

/** Index of the last sample in the block at or above the level in any channel, or -1. */
int lastSampleAtOrAbove (const juce::AudioBuffer<float>& block, int numChannels, int numSamples, float level)
{
    for (int i = numSamples; --i >= 0;)
        for (int ch = 0; ch < numChannels; ++ch)
            if (! (std::abs (block.getSample (ch, i)) < level)) // a NaN counts as loud
                return i;

    return -1;
}

/** Runs one block through the chosen path under the callback lock, as a host's audio callback does. */
class BlockRunner
{
public:
    BlockRunner (juce::AudioProcessor& p, const RenderSetup& setup)
        : processor (p),
          hostBypass (setup.hostBypass),
          numIn (getNumInputChannels (setup.layout)),
          numOut (getNumOutputChannels (setup.layout)),
          storage (std::max (numIn, numOut), setup.blockSize)
    {
    }

    /** A view of the first numSamples samples of the block's storage, all channels zeroed. */
    juce::AudioBuffer<float> startBlock (int numSamples)
    {
        storage.clear();
        return { storage.getArrayOfWritePointers(), storage.getNumChannels(), numSamples };
    }

    void process (juce::AudioBuffer<float>& block)
    {
        const juce::ScopedLock lock (processor.getCallbackLock());
        midi.clear();

        if (hostBypass)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
    }

    juce::AudioProcessor& processor;
    const bool hostBypass;
    const int numIn;
    const int numOut;

private:
    juce::AudioBuffer<float> storage;
    juce::MidiBuffer midi;
};
/** The blocks of one streamed render: the input, then the tail, with the progress told after every block. */
class StreamRun
{
public:
    StreamRun (juce::AudioProcessor& processor, const RenderSetup& setupToUse, const OutputWriter& writer,
               const ProgressCallback& progressCallback, double totalSamplesForProgress, RenderStats& statsToFill)
        : setup (setupToUse),
          writeOutput (writer),
          progress (progressCallback),
          totalForProgress (totalSamplesForProgress),
          stats (statsToFill),
          runner (processor, setupToUse)
    {
    }

    /** The input, block by block. */
    juce::Result renderInput (juce::int64 inputLength, const InputReader& readInput)
    {
        for (juce::int64 position = 0; position < inputLength;)
        {
            const auto n = static_cast<int> (std::min<juce::int64> (setup.blockSize, inputLength - position));
            auto block = runner.startBlock (n);

            if (! readInput (block, position, n))
                return juce::Result::fail ("reading the input failed at sample " + juce::String (position));

            runner.process (block);
            stats.peak = std::max (stats.peak, peakOf (block, runner.numOut, n));

            if (! writeOutput (block, n))
                return writingFailed();

            position += n;
            stats.inputSamples = position;
            if (! carryOn (position))
                return interrupted();
        }
        return juce::Result::ok();
    }

    /** A tail of the length asked for, from silent input. */
    juce::Result renderFixedTail (juce::int64 inputLength, juce::int64 tailLength)
    {
        for (juce::int64 done = 0; done < tailLength;)
        {
            const auto n = static_cast<int> (std::min<juce::int64> (setup.blockSize, tailLength - done));
            auto block = runner.startBlock (n);
            runner.process (block);
            stats.peak = std::max (stats.peak, peakOf (block, runner.numOut, n));

            if (! writeOutput (block, n))
                return writingFailed();

            done += n;
            stats.tailSamples = done;
            if (! carryOn (inputLength + done))
                return interrupted();
        }
        return juce::Result::ok();
    }

    /**
        The automatic tail, kept in memory until it is known where the halo has rung out, then
        written up to and including its last sample at or above the silence level.
    */
    juce::Result renderAutomaticTail (juce::int64 inputLength, juce::int64 tailLength)
    {
        const auto holdSamples = static_cast<juce::int64> (std::ceil (tailHoldSeconds * setup.sampleRate));
        const auto oneSecond = static_cast<juce::int64> (std::ceil (setup.sampleRate));
        juce::AudioBuffer<float> tail (runner.numOut, static_cast<int> (std::min (tailLength, oneSecond)));
        juce::int64 rendered = 0;
        juce::int64 audibleEnd = 0; // one past the last loud sample

        while (rendered < tailLength && rendered - audibleEnd < holdSamples)
        {
            const auto n = static_cast<int> (std::min<juce::int64> (setup.blockSize, tailLength - rendered));
            auto block = runner.startBlock (n);
            runner.process (block);

            if (rendered + n > tail.getNumSamples())
                tail.setSize (runner.numOut, static_cast<int> (std::min<juce::int64> (tailLength, 2 * (rendered + n))),
                              true);

            for (int ch = 0; ch < runner.numOut; ++ch)
                tail.copyFrom (ch, static_cast<int> (rendered), block, ch, 0, n);

            if (const int last = lastSampleAtOrAbove (block, runner.numOut, n, tailSilenceLevel); last >= 0)
                audibleEnd = rendered + last + 1;

            rendered += n;
            if (! carryOn (inputLength))
                return interrupted();
        }

        stats.tailReachedLimit = rendered - audibleEnd < holdSamples;
        stats.tailSamples = stats.tailReachedLimit ? rendered : audibleEnd;
        stats.peak = std::max (stats.peak, peakOf (tail, runner.numOut, static_cast<int> (stats.tailSamples)));

        if (stats.tailSamples > 0 && ! writeOutput (tail, static_cast<int> (stats.tailSamples)))
            return writingFailed();

        return juce::Result::ok();
    }

private:
    /** Tells the progress; false when the render is to stop. */
    bool carryOn (juce::int64 done) const
    {
        if (! progress)
            return true;
        const double fraction = totalForProgress > 0.0 ? static_cast<double> (done) / totalForProgress : 1.0;
        return progress (std::min (1.0, fraction));
    }

    static juce::Result interrupted() { return juce::Result::fail ("interrupted"); }
    static juce::Result writingFailed() { return juce::Result::fail ("writing the output failed"); }

    const RenderSetup& setup;
    const OutputWriter& writeOutput;
    const ProgressCallback& progress;
    const double totalForProgress;
    RenderStats& stats;
    BlockRunner runner;
};
} // namespace

juce::Result prepareProcessor (juce::AudioProcessor& processor, const RenderSetup& setup)
{
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (MorvaneAudioProcessor::getInputSet (setup.layout));
    buses.outputBuses.add (MorvaneAudioProcessor::getOutputSet (setup.layout));

    if (! processor.setBusesLayout (buses))
        return juce::Result::fail ("the processor does not accept the layout " + getLayoutName (setup.layout));

    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (setup.sampleRate, setup.blockSize);
    processor.prepareToPlay (setup.sampleRate, setup.blockSize);
    return juce::Result::ok();
}

juce::Result renderStream (juce::AudioProcessor& processor, const RenderSetup& setup, juce::int64 inputLength,
                           const InputReader& readInput, const OutputWriter& writeOutput,
                           const ProgressCallback& progress, RenderStats& stats)
{
    stats = {};

    const bool automaticTail = ! setup.tailSeconds.has_value();
    const auto tailLength = automaticTail
                                ? static_cast<juce::int64> (std::ceil (maxAutomaticTailSeconds * setup.sampleRate))
                                : static_cast<juce::int64> (std::llround (*setup.tailSeconds * setup.sampleRate));
    const double totalForProgress = static_cast<double> (inputLength + (automaticTail ? 0 : tailLength));

    StreamRun run (processor, setup, writeOutput, progress, totalForProgress, stats);
    if (const auto rendered = run.renderInput (inputLength, readInput); rendered.failed())
        return rendered;

    return automaticTail ? run.renderAutomaticTail (inputLength, tailLength)
                         : run.renderFixedTail (inputLength, tailLength);
}

juce::AudioBuffer<float> renderBuffer (juce::AudioProcessor& processor, const RenderSetup& setup,
                                       const juce::AudioBuffer<float>& input, RenderStats* stats)
{
    const int numIn = getNumInputChannels (setup.layout);
    const int numOut = getNumOutputChannels (setup.layout);
    juce::AudioBuffer<float> output (numOut, 0);

    if (input.getNumChannels() != numIn || prepareProcessor (processor, setup).failed())
        return output;

    auto read = [&] (juce::AudioBuffer<float>& block, juce::int64 position, int numSamples)
    {
        for (int ch = 0; ch < numIn; ++ch)
            block.copyFrom (ch, 0, input, ch, static_cast<int> (position), numSamples);
        return true;
    };

    std::vector<std::vector<float>> channels (static_cast<std::size_t> (numOut));
    auto write = [&] (const juce::AudioBuffer<float>& block, int numSamples)
    {
        for (int ch = 0; ch < numOut; ++ch)
        {
            const auto* samples = block.getReadPointer (ch);
            channels[static_cast<std::size_t> (ch)].insert (channels[static_cast<std::size_t> (ch)].end(), samples,
                                                            samples + numSamples);
        }
        return true;
    };

    RenderStats localStats;
    const auto result = renderStream (processor, setup, input.getNumSamples(), read, write, {}, localStats);
    if (stats != nullptr)
        *stats = localStats;

    if (result.failed())
        return output;

    output.setSize (numOut, static_cast<int> (channels.front().size()));
    for (int ch = 0; ch < numOut; ++ch)
        output.copyFrom (ch, 0, channels[static_cast<std::size_t> (ch)].data(), output.getNumSamples());

    return output;
}
} // namespace morvane::render
