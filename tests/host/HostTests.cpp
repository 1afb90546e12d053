#include "HostedPlugin.h"
#include "shell/Parameters.h"

#include <gtest/gtest.h>

using hosttest::Format;
using hosttest::ownParameters;

namespace
{
struct ExpectedParameter
{
    const char* name;
    const char* defaultText;
    const char* unit;
};

const ExpectedParameter expectedParameters[] = {
    { "Amount", "0.250", "" },
    { "Source Pan", "0.000", "" },
    { "Center Blur", "0.400", "" },
    { "Off-Center Blur", "0.600", "" },
    { "Center Sensitivity", "0.650", "" },
    { "Halo HPF", "420", "Hz" },
    { "Diffusion", "0.550", "" },
    { "Reflections", "0.180", "" },
    { "Spread", "0.450", "" },
    { "Transient Protect", "0.350", "" },
    { "Output Gain", "0.00", "dB" },
    { "Mix", "1.000", "" },
    { "Quality", "Standard", "" },
    { "Output Mode", "Normal", "" },
    { "Bypass", "Off", "" },
    { "Air", "0.000", "" },
};

using Set = juce::AudioChannelSet;

struct LayoutCase
{
    const char* description;
    Set in;
    Set out;
    bool accepted;
};

const std::vector<LayoutCase>& layoutCases()
{
    static const std::vector<LayoutCase> cases {
        { "stereo -> stereo", Set::stereo(), Set::stereo(), true },
        { "LCR -> LCR", Set::createLCR(), Set::createLCR(), true },
        { "mono -> stereo", Set::mono(), Set::stereo(), true },
        { "mono -> LCR", Set::mono(), Set::createLCR(), true },
        { "mono -> mono", Set::mono(), Set::mono(), false },
        { "stereo -> LCR", Set::stereo(), Set::createLCR(), false },
        { "LCR -> stereo", Set::createLCR(), Set::stereo(), false },
        { "stereo -> mono", Set::stereo(), Set::mono(), false },
        { "quad -> quad", Set::quadraphonic(), Set::quadraphonic(), false },
        { "5.1 -> 5.1", Set::create5point1(), Set::create5point1(), false },
    };
    return cases;
}

/** Prepares a stereo instance and processes one block of silence. */
void runOneBlock (juce::AudioPluginInstance& instance)
{
    instance.setPlayConfigDetails (2, 2, 48000.0, 256);
    instance.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}

class HostedPlugin : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        instance = hosttest::instantiate (GetParam());
        ASSERT_NE (instance, nullptr) << "the built " << hosttest::formatName (GetParam()) << " did not load";
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
};

std::string formatLabel (const ::testing::TestParamInfo<Format>& info) { return hosttest::formatName (info.param); }
} // namespace

TEST_P (HostedPlugin, ReportsIdentity)
{
    const auto description = hosttest::describe (GetParam());
    EXPECT_EQ (description.name, "Morvane");
    EXPECT_EQ (description.manufacturerName, "Velmori Audio");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (instance->getName(), "Morvane");
    if (GetParam() == Format::vst3)
        EXPECT_EQ (description.version, MORVANE_VERSION_FILE_TEXT);
}

TEST_P (HostedPlugin, ListsEveryParameterWithItsDefaultText)
{
    const auto own = ownParameters (*instance);
    ASSERT_EQ (own.size(), static_cast<int> (morvane::params::count));
    ASSERT_EQ (sizeof (expectedParameters) / sizeof (expectedParameters[0]), morvane::params::count);

    for (int i = 0; i < own.size(); ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.name);

        if (GetParam() == Format::vst3)
        {
            // The VST3 keeps the registration order and shows the plug-in's own texts and units.
            EXPECT_EQ (own[i]->getName (100), expected.name);
            EXPECT_EQ (own[i]->getCurrentValueAsText(), expected.defaultText);
            EXPECT_EQ (own[i]->getLabel(), expected.unit);
            continue;
        }

        // JUCE's LV2 host lists the control ports by name and formats numbers itself; choices
        // and the switch show the labels of their scale points.
        auto* p = hosttest::findParameter (*instance, expected.name);
        ASSERT_NE (p, nullptr);
        const juce::String text = p->getCurrentValueAsText();
        const juce::String expectedText = expected.defaultText;
        if (expectedText.containsOnly ("-0123456789."))
            EXPECT_FLOAT_EQ (text.getFloatValue(), expectedText.getFloatValue()) << text;
        else
            EXPECT_EQ (text, expectedText);
    }
}

#if JUCE_PLUGINHOST_LV2
TEST (HostedLv2, ChoiceScalePointsNameEveryIndex)
{
    for (const auto& plugin : hosttest::builtLv2Plugins())
    {
        SCOPED_TRACE (plugin.uri);
        auto instance = hosttest::instantiateLv2 (plugin.uri);
        ASSERT_NE (instance, nullptr);
        auto* quality = hosttest::findParameter (*instance, "Quality");
        auto* mode = hosttest::findParameter (*instance, "Output Mode");
        ASSERT_NE (quality, nullptr);
        ASSERT_NE (mode, nullptr);
        EXPECT_EQ (quality->getAllValueStrings(), juce::StringArray ({ "Low", "Standard", "High" }));
        EXPECT_EQ (quality->getText (0.0f, 100), "Low");
        EXPECT_EQ (quality->getText (0.5f, 100), "Standard");
        EXPECT_EQ (quality->getText (1.0f, 100), "High");
        EXPECT_EQ (mode->getText (1.0f / 3.0f, 100), "Halo Only");
        EXPECT_EQ (mode->getText (2.0f / 3.0f, 100), "Dry Only");
        EXPECT_EQ (mode->getText (1.0f, 100), "Mono Check");
    }
}
#endif

TEST_P (HostedPlugin, OffersExactlyTheFourLayouts)
{
    for (const auto& c : layoutCases())
    {
        SCOPED_TRACE (c.description);
        const bool accepted = instance->checkBusesLayoutSupported (hosttest::busesLayout (c.in, c.out));
        // Each LV2 plug-in has one layout; this is the stereo one (Lv2LayoutTests checks the others).
        const bool expected =
            GetParam() == Format::vst3 ? c.accepted : (c.in == Set::stereo() && c.out == Set::stereo());
        EXPECT_EQ (accepted, expected);
    }
}

TEST_P (HostedPlugin, StateSavedByOneInstanceRestoresIntoAnother)
{
    const std::pair<const char*, float> changes[] = {
        { "Amount", 0.8f }, { "Halo HPF", 0.9f }, { "Quality", 1.0f }, { "Output Mode", 1.0f / 3.0f },
        { "Air", 0.42f },   { "Bypass", 1.0f },   { "Mix", 0.25f },
    };
    for (const auto& [name, value] : changes)
    {
        auto* p = hosttest::findParameter (*instance, name);
        ASSERT_NE (p, nullptr) << name;
        p->setValueNotifyingHost (value);
    }

    // LV2 hosts deliver parameter changes with the next processing call.
    runOneBlock (*instance);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    auto other = hosttest::instantiate (GetParam());
    ASSERT_NE (other, nullptr);
    other->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    runOneBlock (*other);

    const auto a = ownParameters (*instance);
    const auto b = ownParameters (*other);
    ASSERT_EQ (a.size(), b.size());
    for (int i = 0; i < a.size(); ++i)
    {
        SCOPED_TRACE (a[i]->getName (100));
        EXPECT_NEAR (b[i]->getValue(), a[i]->getValue(), 1.0e-4f);
        EXPECT_EQ (b[i]->getCurrentValueAsText(), a[i]->getCurrentValueAsText());
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::ValuesIn (hosttest::hostedFormats()), formatLabel);

TEST (HostedVst3, HostBypassAndTheBypassParameterAreIndependent)
{
    auto instance = hosttest::instantiate (Format::vst3);
    ASSERT_NE (instance, nullptr);
    auto* hostBypass = instance->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    auto* ownBypass = hosttest::findParameter (*instance, "Bypass");
    ASSERT_NE (ownBypass, nullptr);
    ASSERT_NE (hostBypass, ownBypass);

    instance->setPlayConfigDetails (2, 2, 48000.0, 256);
    instance->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    hostBypass->setValueNotifyingHost (1.0f);
    buffer.clear();
    instance->processBlock (buffer, midi);
    EXPECT_EQ (ownBypass->getValue(), 0.0f);

    hostBypass->setValueNotifyingHost (0.0f);
    ownBypass->setValueNotifyingHost (1.0f);
    instance->processBlock (buffer, midi);
    EXPECT_EQ (hostBypass->getValue(), 0.0f);
    EXPECT_EQ (ownBypass->getValue(), 1.0f);
    instance->releaseResources();
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    hosttest::exposeLv2BundleThroughTemporaryHome();
    // Behave like a host application: JUCE then sets Xlib up for threads and installs X error
    // handlers that report instead of exiting (a plug-in window may provoke harmless X errors).
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
