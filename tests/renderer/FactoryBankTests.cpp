// The factory bank: well-formed entries, every preset safe over the demo in its own layout, and every
// promise of the bank (and its level, peak and mono figures) true over the whole measurement set.
#include "Analysis.h"
#include "DemoSignal.h"
#include "PresetLookup.h"
#include "RenderCommand.h"
#include "Renderer.h"
#include "shell/MorvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>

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
    // The loop below skips left and right when there are three inputs, and a new AudioBuffer does
    // not start out zeroed, so this clear is what makes those two channels silent.
    input.clear();
    // With one or two inputs every channel gets the same mono signal; with three, only index 2,
    // the centre in JUCE's left, right, centre order.
    for (int ch = 0; ch < numIn; ++ch)
        if (numIn < 3 || ch == 2)
            input.copyFrom (ch, 0, mono, 0, 0, mono.getNumSamples());
    return input;
}

/** The preset's plain value snapped as its parameter would store it. */
float stored (const char* id, float plainValue)
{
    // A processor of its own for each call, so no value set by an earlier call can affect the one
    // read back.
    MorvaneAudioProcessor processor;
    auto* parameter = processor.getParameterState().getParameter (id);
    // The host-facing setter takes a value normalised to 0..1, so the plain value goes through the
    // parameter's range and its step on the way in. The raw value read below is back in the plain
    // unit, which is why a value off its step comes back changed.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    return processor.getParameterState().getRawParameterValue (id)->load();
}

/** The length of a parameter's range in its own unit. */
float rangeLength (const char* id)
{
    MorvaneAudioProcessor processor;
    // This is a reference into a parameter the local processor owns, so the length has to be
    // worked out before the processor goes out of scope; returning the range by reference would
    // leave it dangling.
    const auto& range = processor.getParameterState().getParameter (id)->getNormalisableRange();
    return range.end - range.start;
}

// Checks on one entry run inside the loop, while names, layouts and the two halo flags are
// gathered across the bank and judged after it.
TEST (FactoryBank, EntriesAreWellFormedAndCoverEveryLayoutAndBothHalos)
{
    std::set<juce::String> names, layouts;
    bool centerHalo = false, offCenterHalo = false;

    for (const auto& preset : factoryBank)
    {
        SCOPED_TRACE (preset.name);
        const juce::String name (preset.name), when (preset.whenToUse);
        // The second member of insert's result is false when the name is already in the set, so
        // the later entry of a duplicate pair is the one reported.
        EXPECT_TRUE (names.insert (name).second) << "names are unique";
        EXPECT_TRUE (name.isNotEmpty() && name == name.trim() && name != "Init");
        EXPECT_FALSE (name.containsAnyOf (morvane::presets::fileNameUnsafeCharacters)) << "hosts rename such files";
        EXPECT_TRUE (when.endsWithChar ('.') && ! when.containsAnyOf ("\r\n") && when.length() <= 120) << when;

        const auto layout = morvane::render::layoutFromName (preset.layout);
        // The layout is dereferenced further down, so an unknown layout name has to end the test
        // here.
        ASSERT_TRUE (layout.has_value()) << preset.layout;
        layouts.insert (preset.layout);

        // Every value is one its parameter can hold (in range, on its step): it reads back as written,
        // but for the last bits the normalised round trip may change
        // (the round trip's error grows with the range: a few millionths of a dB on Output Gain's 36 dB).
        for (std::size_t i = 0; i < params::registrationOrder.size(); ++i)
            EXPECT_NEAR (stored (params::registrationOrder[i], preset.values[i]), preset.values[i],
                         std::max (1.0e-6f, 1.0e-7f * rangeLength (params::registrationOrder[i])))
                << params::registrationOrder[i];

        EXPECT_EQ (preset.value (params::bypass), 0.0f);
        const bool lcrOutput = *layout == MorvaneLayout::monoToLcr || *layout == MorvaneLayout::lcrToLcr;
        centerHalo = centerHalo || preset.value (params::centerBlur) > 0.0f;
        // Off-centre blur counts as use of that halo only when the output is not LCR: a preset for
        // monoToLcr or lcrToLcr with this blur above zero leaves the flag as it was.
        offCenterHalo = offCenterHalo || (! lcrOutput && preset.value (params::offCenterBlur) > 0.0f);
    }

    EXPECT_GE (factoryBank.size(), 10u);
    // The set holds each layout name once, so ten presets sharing one layout still count as one.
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
        // The setup keeps its default tail, and the output must run past the input: the fold-down
        // figure below is taken over the input's length alone, leaving the tail out.
        ASSERT_GT (output.getNumSamples(), input.getNumSamples());

        // One flag for the whole render, so a single bad stretch gives one failure instead of one
        // for each sample.
        bool finite = true;
        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                finite = finite && std::isfinite (output.getSample (ch, i));
        EXPECT_TRUE (finite);
        EXPECT_LT (stats.peak, 1.0f) << "the demo is not clipped";

        // No more than 3 dB lost in a mono fold-down, unless the name says the preset is not mono-safe.
        const auto figures = morvane::render::analyseSignal (output, input.getNumSamples());
        // Silence has no fold-down loss, so a preset that renders nothing stops here. Sides that
        // cancel completely do have one, infinity, which then fails the 3 dB limit.
        ASSERT_TRUE (figures.foldDownLossDb.has_value());
        // The preset's name is the switch: renaming a preset can turn this limit on or off.
        if (! juce::String (preset.name).containsIgnoreCase ("not mono"))
        {
            EXPECT_LE (*figures.foldDownLossDb, 3.0);
        }
    }
}
} // namespace

namespace
{
using morvane::presets::Bound;
using morvane::presets::PromisedFigure;

/** The figure a promise speaks of, from one preset's analysis of one item. */
std::optional<double> promisedFigure (PromisedFigure figure, const morvane::render::RenderAnalysis& analysis)
{
    const auto& c = analysis.comparison;
    switch (figure)
    {
        case PromisedFigure::correlation: return analysis.output.correlation;
        case PromisedFigure::sideChangeDb: return c.sideChangeDb;
        case PromisedFigure::lowChangeDb: return c.lowChangeDb;
        case PromisedFigure::directShare: return c.directShare;
        case PromisedFigure::haloDb:
            // The halo's level against the dry signal: half the RMS reads -6.02 dB. A silent dry
            // signal gives no figure, which avoids dividing by zero.
            return analysis.dryRms > 0.0
                       ? std::optional<double> (20.0 * std::log10 (analysis.haloRms / analysis.dryRms))
                       : std::nullopt;
        case PromisedFigure::haloFollowsSource:
            // The result is a ratio of two balances in dB: 1 when the halo leans as far to the
            // same side as the source, 0 when it is centred, negative when it leans the other way.
            // A source at -6 dB with a halo at 3 dB gives -0.5. A source with no lean has nothing
            // to follow, so there is no figure.
            if (! c.haloBalanceDb || ! c.sourceBalanceDb || *c.sourceBalanceDb == 0.0)
                return std::nullopt;
            return *c.haloBalanceDb / *c.sourceBalanceDb;
        case PromisedFigure::none: break;
    }
    return std::nullopt;
}

// Each preset is rendered over each item, and one analysis of that render serves both the general
// limits and the preset's own promises.
TEST (FactoryBank, EveryPromiseLevelPeakAndFoldDownHoldsOnTheWholeMeasurementSet)
{
    constexpr double sampleRate = 48000.0;
    const auto set = morvane::render::synthesiseMeasurementSet (sampleRate);
    ASSERT_EQ (set.size(), 6u);

    std::set<std::string> itemNames;
    for (const auto& item : set)
    {
        itemNames.insert (item.name);
        // The limit of 0 dBFS on the output further down assumes this source peak, so it is pinned
        // first.
        EXPECT_NEAR (item.samples.getMagnitude (0, item.samples.getNumSamples()), morvane::render::measurementPeak,
                     1.0e-6f)
            << item.name << " peaks at -1 dBFS";
    }

    for (const auto& preset : factoryBank)
    {
        SCOPED_TRACE (preset.name);
        const auto layout = *morvane::render::layoutFromName (preset.layout);
        // Output mode 0 keeps the source in the output; a preset giving the halo alone has no
        // reason to match the bypass level, so it skips that check.
        const bool mixesSource = preset.value (params::outputMode) == 0.0f;
        const bool monoSafe = ! juce::String (preset.name).containsIgnoreCase ("not mono-safe");
        int promisesChecked = 0;

        for (const auto& item : set)
        {
            SCOPED_TRACE (item.name);
            // A new processor for each item keeps the halo of the previous item from ringing into
            // this one.
            MorvaneAudioProcessor processor;
            morvane::render::applyFactoryPreset (processor, preset);

            morvane::render::RenderSetup setup;
            setup.layout = layout;
            setup.sampleRate = sampleRate;
            setup.tailSeconds = 1.0;
            const auto input =
                morvane::render::itemForInput (item.samples, morvane::render::getNumInputChannels (layout));
            const auto output = morvane::render::renderBuffer (processor, setup, input);
            const auto analysis = morvane::render::analyseRender (processor, setup, input, output);

            EXPECT_LT (analysis.output.peak, 1.0) << "a -1 dBFS source stays below 0 dBFS";
            if (mixesSource)
            {
                // Within 1 dB means an RMS ratio between about 0.891 and 1.122. A silent output
                // gives minus infinity and fails.
                const double change = 20.0 * std::log10 (analysis.output.rms / analysis.dryRms);
                EXPECT_LE (std::abs (change), 1.0) << "within 1 dB of the bypass";
            }

            ASSERT_TRUE (analysis.output.foldDownLossDb.has_value() && analysis.dry.foldDownLossDb.has_value());
            if (monoSafe)
            {
                // The limit moves with the item: one whose dry signal already loses 3.01 dB in
                // mono, as unrelated sides of equal level do, may lose up to 6.01 dB.
                EXPECT_LE (*analysis.output.foldDownLossDb, *analysis.dry.foldDownLossDb + 3.0)
                    << "no more than 3 dB lost in mono beyond what the dry source loses";
            }

            for (const auto& promise : preset.promises)
            {
                // A promise without an item holds for all of them. The null test must stay ahead
                // of the comparison, since a std::string cannot be built from a null pointer.
                if (promise.figure == PromisedFigure::none
                    || (promise.item != nullptr && std::string (promise.item) != item.name))
                    continue;

                SCOPED_TRACE (morvane::presets::describePromise (promise));
                ++promisesChecked;
                const auto figure = promisedFigure (promise.figure, analysis);
                // A promise whose figure does not exist for its item counts as broken, not as
                // skipped.
                ASSERT_TRUE (figure.has_value());
                if (promise.bound == Bound::atMost)
                {
                    EXPECT_LE (*figure, promise.value);
                }
                else if (promise.bound == Bound::atLeast)
                {
                    EXPECT_GE (*figure, promise.value);
                }
                else
                {
                    // The remaining bound limits the size whatever the sign: with a value of 3, a
                    // figure of -2 passes and -4 fails.
                    EXPECT_LE (std::abs (*figure), promise.value);
                }
            }
        }

        for (const auto& promise : preset.promises)
        {
            if (promise.item != nullptr)
            {
                // A misspelt item name would match nothing in the loop above and its promise would
                // be passed over silently; this catches it.
                EXPECT_EQ (itemNames.count (promise.item), 1u) << promise.item << " is an item of the set";
            }
        }
        EXPECT_GE (promisesChecked, 1) << "every preset promises something measurable";
    }
}

TEST (FactoryBank, FormerNamesStillFindTheRenamedPresets)
{
    for (const auto& renamed : morvane::presets::formerNames)
    {
        const auto* preset = morvane::presets::findFactoryPreset (renamed.former);
        ASSERT_NE (preset, nullptr) << renamed.former;
        EXPECT_STREQ (preset->name, renamed.current);
        // Comparing pointers shows that both names lead to the same bank entry, not merely to one
        // with equal text.
        EXPECT_EQ (morvane::presets::findFactoryPreset (renamed.current), preset);
    }
}
} // namespace
