#include "shell/Parameters.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using morvane::test::plain;
using morvane::test::setPlain;

namespace
{
struct ExpectedParameter
{
    const char* id;
    const char* name;
    float minimum;
    float maximum;
    float interval;
    float skew;
    float defaultValue;
    const char* defaultText;
    const char* label;
};

// The host's parameter list, in order.
const ExpectedParameter expectedParameters[] = {
    { "amount", "Amount", 0, 1, 0.001f, 1, 0.25f, "0.250", "" },
    { "sourcePan", "Source Pan", -1, 1, 0.001f, 1, 0, "0.000", "" },
    { "centerBlur", "Center Blur", 0, 1, 0.001f, 1, 0.4f, "0.400", "" },
    { "offCenterBlur", "Off-Center Blur", 0, 1, 0.001f, 1, 0.6f, "0.600", "" },
    { "centerSensitivity", "Center Sensitivity", 0, 1, 0.001f, 1, 0.65f, "0.650", "" },
    { "haloHpf", "Halo HPF", 120, 1600, 1, 0.45f, 420, "420", "Hz" },
    { "diffusion", "Diffusion", 0, 1, 0.001f, 1, 0.55f, "0.550", "" },
    { "reflections", "Reflections", 0, 1, 0.001f, 1, 0.18f, "0.180", "" },
    { "spread", "Spread", 0, 1, 0.001f, 1, 0.45f, "0.450", "" },
    { "transientProtect", "Transient Protect", 0, 1, 0.001f, 1, 0.35f, "0.350", "" },
    { "outputGain", "Output Gain", -24, 12, 0.01f, 1, 0, "0.00", "dB" },
    { "mix", "Mix", 0, 1, 0.001f, 1, 1, "1.000", "" },
    { "quality", "Quality", 0, 2, 1, 1, 1, "Standard", "" },
    { "outputMode", "Output Mode", 0, 3, 1, 1, 0, "Normal", "" },
    { "bypass", "Bypass", 0, 1, 1, 1, 0, "Off", "" },
    { "air", "Air", 0, 1, 0.001f, 1, 0, "0.000", "" },
};
} // namespace

TEST (Parameters, HostSeesSixteenInRegistrationOrderWithNamesRangesDefaultsAndTexts)
{
    MorvaneAudioProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), static_cast<int> (morvane::params::count));
    ASSERT_EQ (sizeof (expectedParameters) / sizeof (expectedParameters[0]), morvane::params::count);

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);

        EXPECT_EQ (ranged->getParameterID(), expected.id);
        EXPECT_EQ (ranged->getName (100), expected.name);
        EXPECT_EQ (ranged->getLabel(), expected.label);
        EXPECT_EQ (ranged->getVersionHint(), 0);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());

        const auto& range = ranged->getNormalisableRange();
        EXPECT_EQ (range.start, expected.minimum);
        EXPECT_EQ (range.end, expected.maximum);
        EXPECT_EQ (range.interval, expected.interval);
        EXPECT_EQ (range.skew, expected.skew);
        EXPECT_FALSE (range.symmetricSkew);

        // The framework snaps the default to the interval grid, which may move it by an ulp.
        EXPECT_FLOAT_EQ (plain (processor, expected.id), expected.defaultValue);
        EXPECT_EQ (ranged->getCurrentValueAsText(), expected.defaultText);
    }
}

TEST (Parameters, KindsAndChoiceLists)
{
    MorvaneAudioProcessor processor;
    auto& state = processor.getParameterState();

    auto* quality = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter ("quality"));
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter ("outputMode"));
    ASSERT_NE (quality, nullptr);
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (quality->choices, MorvaneAudioProcessor::getQualityNames());
    EXPECT_EQ (mode->choices, MorvaneAudioProcessor::getOutputModeNames());
    EXPECT_EQ (quality->choices, juce::StringArray ({ "Low", "Standard", "High" }));
    EXPECT_EQ (mode->choices, juce::StringArray ({ "Normal", "Halo Only", "Dry Only", "Mono Check" }));
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (state.getParameter ("bypass")), nullptr);
    EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (state.getParameter ("air")), nullptr);

    // Identifiers are case-sensitive.
    EXPECT_EQ (state.getParameter ("Amount"), nullptr);
    EXPECT_EQ (state.getRawParameterValue ("Amount"), nullptr);
}

TEST (Parameters, PlainValuesAreClampedAndSnappedAsAHostSetsThem)
{
    struct Case
    {
        const char* id;
        float set;
        float stored;
    };
    const Case cases[] = {
        { "haloHpf", 419.6f, 420.0f },    { "haloHpf", 5.0f, 120.0f },      { "haloHpf", 99999.0f, 1600.0f },
        { "amount", 0.2504f, 0.25f },     { "amount", -3.0f, 0.0f },        { "outputGain", 20.0f, 12.0f },
        { "outputGain", -30.0f, -24.0f }, { "outputGain", -3.004f, -3.0f }, { "sourcePan", 2.0f, 1.0f },
        { "quality", 1.6f, 2.0f },        { "outputMode", 2.4f, 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " <- " + juce::String (c.set));
        MorvaneAudioProcessor processor;
        setPlain (processor, c.id, c.set);
        EXPECT_NEAR (plain (processor, c.id), c.stored, 1.0e-5f);
    }
}

TEST (Parameters, NormalisationFollowsRangeAndSkew)
{
    MorvaneAudioProcessor processor;
    auto& state = processor.getParameterState();

    auto* hpf = state.getParameter ("haloHpf");
    EXPECT_NEAR (hpf->getDefaultValue(), 0.488f, 0.001f);
    // Host value 0.5 is about 437 Hz on the skewed range, not the linear midpoint 860 Hz.
    hpf->setValueNotifyingHost (0.5f);
    EXPECT_EQ (plain (processor, "haloHpf"), 437.0f);
    hpf->setValueNotifyingHost (0.25f);
    EXPECT_EQ (plain (processor, "haloHpf"), 188.0f);
    hpf->setValueNotifyingHost (0.75f);
    EXPECT_EQ (plain (processor, "haloHpf"), 901.0f);

    EXPECT_FLOAT_EQ (state.getParameter ("sourcePan")->getDefaultValue(), 0.5f);
    EXPECT_FLOAT_EQ (state.getParameter ("outputGain")->getDefaultValue(), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ (state.getParameter ("quality")->getDefaultValue(), 0.5f);

    // A host value of 0.4 on the three-way quality choice selects Standard.
    state.getParameter ("quality")->setValueNotifyingHost (0.4f);
    EXPECT_EQ (plain (processor, "quality"), 1.0f);
    EXPECT_EQ (state.getParameter ("quality")->getCurrentValueAsText(), "Standard");
}

TEST (Parameters, TextIsReadBackAsNumbersAndChoiceNames)
{
    MorvaneAudioProcessor processor;
    auto& state = processor.getParameterState();
    EXPECT_NEAR (state.getParameter ("haloHpf")->getValueForText ("800"),
                 state.getParameter ("haloHpf")->convertTo0to1 (800.0f), 1.0e-6f);
    EXPECT_FLOAT_EQ (state.getParameter ("outputMode")->getValueForText ("Mono Check"), 1.0f);
    EXPECT_FLOAT_EQ (state.getParameter ("bypass")->getValueForText ("On"), 1.0f);
    EXPECT_EQ (state.getParameter ("bypass")->getText (1.0f, 100), "On");
}
