#include "DemoSignal.h"
#include "ParameterSettings.h"
#include "Renderer.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using namespace morvane::render;

namespace
{
/** Seeded noise bursts with silence between them, ending on a loud burst so a tail follows. */
juce::AudioBuffer<float> makeBursts (int numChannels, int numSamples, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const bool inBurst = (i / 2000) % 2 == 1 || i >= numSamples - 1500;
            buffer.setSample (ch, i, inBurst ? (random.nextFloat() * 1.6f - 0.8f) : 0.0f);
        }
    return buffer;
}

juce::AudioBuffer<float> render (const RenderSetup& setup, const juce::AudioBuffer<float>& input,
                                 const juce::StringArray& settings, RenderStats* stats = nullptr)
{
    MorvaneAudioProcessor processor;
    const auto resolved = resolveParameterSettings (processor, settings);
    EXPECT_TRUE (resolved.wasOk()) << resolved.error;
    applyParameterSettings (resolved.settings);
    return renderBuffer (processor, setup, input, stats);
}

bool isBelowSilence (const juce::AudioBuffer<float>& buffer, int start)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        if (buffer.getNumSamples() > start
            && buffer.getMagnitude (ch, start, buffer.getNumSamples() - start) >= tailSilenceLevel)
            return false;
    return true;
}
} // namespace

TEST (Renderer, AutomaticTailEndsWhereTheHaloHasRungOutBelowMinus90Db)
{
    struct Case
    {
        const char* name;
        MorvaneLayout layout;
        juce::StringArray settings;
        bool expectTail;
    };

    const Case cases[] = {
        { "defaults", MorvaneLayout::stereoToStereo, {}, true },
        { "long halo",
          MorvaneLayout::monoToStereo,
          { "diffusion=1", "reflections=1", "quality=High", "air=1", "amount=1" },
          true },
        { "lcr", MorvaneLayout::lcrToLcr, { "amount=1", "centerBlur=1" }, true },
        { "plug-in bypass", MorvaneLayout::stereoToStereo, { "bypass=on" }, false },
        { "dry only", MorvaneLayout::monoToLcr, { "outputMode=Dry Only" }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = makeBursts (getNumInputChannels (c.layout), 24000, 3);

        RenderSetup automatic;
        automatic.layout = c.layout;
        RenderStats stats;
        const auto autoOutput = render (automatic, input, c.settings, &stats);

        RenderSetup fixed = automatic;
        fixed.tailSeconds = 1.0;
        const auto longOutput = render (fixed, input, c.settings);

        ASSERT_EQ (autoOutput.getNumSamples(), input.getNumSamples() + stats.tailSamples);
        ASSERT_EQ (longOutput.getNumSamples(), input.getNumSamples() + 48000);
        EXPECT_FALSE (stats.tailReachedLimit);
        EXPECT_EQ (stats.tailSamples > 0, c.expectTail);

        // The automatic render is the long one cut short, right after its last sample at -90 dBFS or above.
        const int end = autoOutput.getNumSamples();
        for (int ch = 0; ch < autoOutput.getNumChannels(); ++ch)
            for (int i = 0; i < end; ++i)
                ASSERT_EQ (autoOutput.getSample (ch, i), longOutput.getSample (ch, i))
                    << "channel " << ch << " sample " << i;

        EXPECT_TRUE (isBelowSilence (longOutput, end));
        if (c.expectTail)
        {
            EXPECT_FALSE (isBelowSilence (longOutput, end - 1));
        }
    }
}

TEST (Renderer, FixedTailAndShortLastBlockGiveTheExactLength)
{
    const auto input = makeBursts (2, 1050, 5);
    RenderSetup setup;
    setup.blockSize = 100;
    setup.tailSeconds = 0.01;
    setup.sampleRate = 44100.0;

    RenderStats stats;
    const auto output = render (setup, input, {}, &stats);
    EXPECT_EQ (output.getNumSamples(), 1050 + 441);
    EXPECT_EQ (stats.inputSamples, 1050);
    EXPECT_EQ (stats.tailSamples, 441);
    const float peak = std::max (output.getMagnitude (0, 0, output.getNumSamples()),
                                 output.getMagnitude (1, 0, output.getNumSamples()));
    EXPECT_GT (peak, 0.0f);
    EXPECT_EQ (stats.peak, peak);
}

TEST (Renderer, HostBypassPassesTheSourceByLayoutWhileProcessingAddsTheHalo)
{
    // Mono in, LCR out: the host-bypass path puts the source on the centre and silences left and right.
    const auto input = makeBursts (1, 8000, 7);
    RenderSetup setup;
    setup.layout = MorvaneLayout::monoToLcr;
    setup.tailSeconds = 0.0;

    setup.hostBypass = true;
    const auto bypassed = render (setup, input, { "amount=1", "centerBlur=1" });
    ASSERT_EQ (bypassed.getNumChannels(), 3);
    ASSERT_EQ (bypassed.getNumSamples(), input.getNumSamples());
    EXPECT_EQ (bypassed.getMagnitude (0, 0, bypassed.getNumSamples()), 0.0f);
    EXPECT_EQ (bypassed.getMagnitude (1, 0, bypassed.getNumSamples()), 0.0f);
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (bypassed.getSample (2, i), input.getSample (0, i)) << i;

    setup.hostBypass = false;
    const auto processed = render (setup, input, { "amount=1", "centerBlur=1" });
    EXPECT_GT (processed.getMagnitude (0, 0, processed.getNumSamples()), 0.01f);
    EXPECT_GT (processed.getMagnitude (1, 0, processed.getNumSamples()), 0.01f);
}

TEST (Renderer, ALayoutTheProcessorRefusesRendersNothing)
{
    // A stereo buffer offered as mono-stereo input does not fit the layout.
    MorvaneAudioProcessor processor;
    RenderSetup setup;
    setup.layout = MorvaneLayout::monoToStereo;
    const auto output = renderBuffer (processor, setup, makeBursts (2, 1000, 1));
    EXPECT_EQ (output.getNumSamples(), 0);
}

TEST (DemoSignal, IsARepeatableMonoPhraseOfTheRequestedLength)
{
    const auto a = synthesiseDemo (48000.0, 3.0);
    const auto b = synthesiseDemo (48000.0, 3.0);
    ASSERT_EQ (a.getNumChannels(), 1);
    ASSERT_EQ (a.getNumSamples(), 144000);
    ASSERT_EQ (b.getNumSamples(), a.getNumSamples());
    for (int i = 0; i < a.getNumSamples(); ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;

    EXPECT_NEAR (a.getMagnitude (0, 0, a.getNumSamples()), demoPeak, 1.0e-6f);
    EXPECT_EQ (a.getSample (0, a.getNumSamples() - 1), 0.0f); // faded out, no click at the end

    // Notes start with a transient: the first 5 ms are already loud.
    EXPECT_GT (a.getMagnitude (0, 0, 240), 0.1f);

    // Even a very short demo has notes in it.
    const auto shortDemo = synthesiseDemo (44100.0, 0.2);
    EXPECT_EQ (shortDemo.getNumSamples(), 8820);
    EXPECT_NEAR (shortDemo.getMagnitude (0, 0, shortDemo.getNumSamples()), demoPeak, 1.0e-6f);
}

TEST (Renderer, AProgressCallbackCanStopTheRender)
{
    MorvaneAudioProcessor processor;
    RenderSetup setup;
    setup.blockSize = 64;
    ASSERT_TRUE (prepareProcessor (processor, setup).wasOk());

    int blocksWritten = 0;
    int progressCalls = 0;
    RenderStats stats;
    const auto result = renderStream (
        processor, setup, 64 * 10,
        [] (juce::AudioBuffer<float>& block, juce::int64, int numSamples)
        {
            block.clear (0, 0, numSamples);
            return true;
        },
        [&] (const juce::AudioBuffer<float>&, int) { return ++blocksWritten > 0; },
        [&] (double) { return ++progressCalls < 3; }, stats);

    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "interrupted");
    EXPECT_EQ (blocksWritten, 3);
}
