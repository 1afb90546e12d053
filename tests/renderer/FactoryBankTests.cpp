// The factory bank: well-formed entries, and every preset safe over the demo in its own layout.
#include "Analysis.h"
#include "DemoSignal.h"
#include "PresetLookup.h"
#include "Renderer.h"
#include "shell/MorvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
using morvane::presets::factoryBank;
using morvane::presets::FactoryPreset;
namespace params = morvane::params;

/** The demo, centred, as the layout takes it: mono, the same on left and right, or on the centre alone. */
juce::AudioBuffer<float> centeredDemo (MorvaneLayout layout, double sampleRate)
{
    const auto mono = morvane::render::synthesiseDemo (sampleRate, 6.0);
    const int numIn = morvane::render::getNumInputChannels (layout);
    juce::AudioBuffer<float> input (numIn, mono.getNumSamples());
    input.clear();
    for (int ch = 0; ch < numIn; ++ch)
        if (numIn < 3 || ch == 2)
            input.copyFrom (ch, 0, mono, 0, 0, mono.getNumSamples());
    return input;
}

/** The preset's plain value snapped as its parameter would store it. */
float stored (const char* id, float plainValue)
{
    MorvaneAudioProcessor processor;
    auto* parameter = processor.getParameterState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    return processor.getParameterState().getRawParameterValue (id)->load();
}

TEST (FactoryBank, EntriesAreWellFormedAndCoverEveryLayoutAndBothHalos)
{
    std::set<juce::String> names, layouts;
    bool centerHalo = false, offCenterHalo = false;

    for (const auto& preset : factoryBank)
    {
        SCOPED_TRACE (preset.name);
        const juce::String name (preset.name), when (preset.whenToUse);
        EXPECT_TRUE (names.insert (name).second) << "names are unique";
        EXPECT_TRUE (name.isNotEmpty() && name == name.trim() && name != "Init");
        EXPECT_TRUE (when.endsWithChar ('.') && ! when.containsAnyOf ("\r\n") && when.length() <= 120) << when;

        const auto layout = morvane::render::layoutFromName (preset.layout);
        ASSERT_TRUE (layout.has_value()) << preset.layout;
        layouts.insert (preset.layout);

        // Every value is one its parameter can hold (in range, on its step): it reads back as written,
        // but for the last bit the normalised round trip may change.
        for (std::size_t i = 0; i < params::registrationOrder.size(); ++i)
            EXPECT_NEAR (stored (params::registrationOrder[i], preset.values[i]), preset.values[i], 1.0e-6f)
                << params::registrationOrder[i];

        EXPECT_EQ (preset.value (params::bypass), 0.0f);
        const bool lcrOutput = *layout == MorvaneLayout::monoToLcr || *layout == MorvaneLayout::lcrToLcr;
        centerHalo = centerHalo || preset.value (params::centerBlur) > 0.0f;
        offCenterHalo = offCenterHalo || (! lcrOutput && preset.value (params::offCenterBlur) > 0.0f);
    }

    EXPECT_GE (factoryBank.size(), 10u);
    EXPECT_EQ (layouts.size(), 4u) << "every layout has a preset";
    EXPECT_TRUE (centerHalo && offCenterHalo) << "both halos are used";
}

TEST (FactoryBank, EveryPresetKeepsTheDemoUnclippedFiniteAndMonoSafe)
{
    constexpr double sampleRate = 48000.0;

    for (const auto& preset : factoryBank)
    {
        SCOPED_TRACE (preset.name);
        const auto layout = *morvane::render::layoutFromName (preset.layout);

        MorvaneAudioProcessor processor;
        morvane::render::applyFactoryPreset (processor, preset);

        morvane::render::RenderSetup setup;
        setup.layout = layout;
        setup.sampleRate = sampleRate;
        const auto input = centeredDemo (layout, sampleRate);
        morvane::render::RenderStats stats;
        const auto output = morvane::render::renderBuffer (processor, setup, input, &stats);
        ASSERT_GT (output.getNumSamples(), input.getNumSamples());

        bool finite = true;
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                finite = finite && std::isfinite (output.getSample (ch, i));
        EXPECT_TRUE (finite);
        EXPECT_LT (stats.peak, 1.0f) << "the demo is not clipped";

        // No more than 3 dB lost in a mono fold-down, unless the name says the preset is not mono-safe.
        const auto figures = morvane::render::analyseSignal (output, input.getNumSamples());
        ASSERT_TRUE (figures.foldDownLossDb.has_value());
        if (! juce::String (preset.name).containsIgnoreCase ("not mono"))
        {
            EXPECT_LE (*figures.foldDownLossDb, 3.0);
        }
    }
}
} // namespace
