// Each built LV2 plug-in, loaded with dlopen and started with the options other hosts send: the
// maximum block length as Audacity gives it (8-byte atom:Int), as jalv and Ardour do (4-byte
// atom:Int), as other widths and number types, and not at all. Every one starts and produces the
// samples of the processor run in process, in the same layout, with the same blocks.
#include "BuiltLv2Plugins.h"
#include "Lv2MiniHost.h"

#include "shell/MorvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

struct FormCase
{
    const char* name;
    lv2host::BlockLengthForm form;
    int64_t maxBlockLength;          // what the host states (where it states one)
    int expectedPreparedBlockLength; // what the plug-in must prepare for
};

const std::vector<FormCase>& formCases()
{
    using F = lv2host::BlockLengthForm;
    static const std::vector<FormCase> cases {
        { "Audacity: 8-byte atom:Int", F::audacity, 4096, 4096 },
        { "jalv and Ardour: 4-byte atom:Int", F::fourByteInt, 1024, 1024 },
        { "8-byte atom:Long", F::eightByteLong, 2048, 2048 },
        { "4-byte atom:Float", F::fourByteFloat, 512, 512 },
        { "no maximum block length", F::maximumMissing, 8192, 8192 },
        { "a maximum of 0", F::zeroMaximum, 8192, 8192 },
        { "no options at all", F::noOptionsFeature, 8192, 8192 },
    };
    return cases;
}

float testInput (int channel, int i)
{
    const auto t = static_cast<float> (i);
    const float burst = (i % 1500) < 30 ? 0.6f : 0.0f;
    return 0.35f * std::sin (t * (0.021f + 0.013f * static_cast<float> (channel))) + burst;
}

/** Runs the LV2 plug-in and the in-process processor over the same blocks (sizes cycle through
    several, none above `maxBlock`) and checks every output sample is the same. */
void expectSameSamples (lv2host::Instance& hosted, MorvaneLayout layout, int maxBlock)
{
    MorvaneAudioProcessor local (layout);
    const auto numIn = local.getTotalNumInputChannels();
    const auto numOut = local.getTotalNumOutputChannels();
    ASSERT_EQ (numIn, hosted.numIn);
    ASSERT_EQ (numOut, hosted.numOut);
    local.setRateAndBufferSizeDetails (48000.0, maxBlock);
    local.prepareToPlay (48000.0, maxBlock);

    juce::AudioBuffer<float> buffer (std::max (numIn, numOut), maxBlock);
    juce::MidiBuffer midi;
    const int blockSizes[] { 512, 1, 300, maxBlock, 64 };
    int position = 0;

    for (int round = 0; round < 40; ++round)
    {
        const auto n = std::min (blockSizes[round % 5], maxBlock);
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        buffer.clear();

        for (int ch = 0; ch < numIn; ++ch)
        {
            for (int i = 0; i < n; ++i)
            {
                hosted.input (ch)[i] = testInput (ch, position + i);
                buffer.setSample (ch, i, testInput (ch, position + i));
            }
        }

        hosted.run (static_cast<uint32_t> (n));
        local.processBlock (buffer, midi);

        for (int ch = 0; ch < numOut; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (hosted.output (ch)[i], buffer.getSample (ch, i))
                    << "channel " << ch << ", sample " << position + i;

        position += n;
    }

    local.releaseResources();
}
} // namespace

TEST (Lv2Start, EveryPluginStartsWithTheOptionsHostsSendAndProducesTheInProcessSamples)
{
    ASSERT_EQ (builtPlugins().size(), 4u);

    for (const auto& plugin : builtPlugins())
    {
        SCOPED_TRACE (plugin.uri);
        lv2host::Library library (plugin.binary);
        ASSERT_TRUE (library.error.empty()) << library.error;
        const auto* descriptor = library.descriptor (plugin.uri);
        ASSERT_NE (descriptor, nullptr);
        lv2host::UridMap urids;

        for (const auto& c : formCases())
        {
            SCOPED_TRACE (c.name);
            const auto in = MorvaneAudioProcessor::getInputSet (plugin.layout).size();
            const auto out = MorvaneAudioProcessor::getOutputSet (plugin.layout).size();
            lv2host::Instance instance (*descriptor, library.bundlePath(), urids, 48000.0, in, out, c.form,
                                        c.maxBlockLength);
            ASSERT_TRUE (instance.started());
            expectSameSamples (instance, plugin.layout, c.expectedPreparedBlockLength);
        }
    }
}
