#include "support/TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

struct LayoutCase
{
    const char* description;
    Set in;
    Set out;
    bool accepted;
};

std::vector<LayoutCase> layoutCases()
{
    const auto leftCentre = Set::channelSetWithChannels ({ Set::left, Set::centre });
    const auto stereoSurround = Set::channelSetWithChannels ({ Set::leftSurround, Set::rightSurround });
    const auto rightLeftCentre = Set::channelSetWithChannels ({ Set::left, Set::right, Set::LFE });
    return {
        { "stereo -> stereo", Set::stereo(), Set::stereo(), true },
        { "LCR -> LCR", Set::createLCR(), Set::createLCR(), true },
        { "mono -> stereo", Set::mono(), Set::stereo(), true },
        { "mono -> LCR", Set::mono(), Set::createLCR(), true },
        { "mono -> mono", Set::mono(), Set::mono(), false },
        { "stereo -> LCR", Set::stereo(), Set::createLCR(), false },
        { "LCR -> stereo", Set::createLCR(), Set::stereo(), false },
        { "stereo -> mono", Set::stereo(), Set::mono(), false },
        { "disabled -> stereo", Set::disabled(), Set::stereo(), false },
        { "stereo -> disabled", Set::stereo(), Set::disabled(), false },
        { "mono -> disabled", Set::mono(), Set::disabled(), false },
        { "other two-channel set", leftCentre, leftCentre, false },
        { "surround pair", stereoSurround, stereoSurround, false },
        { "other three-channel set", rightLeftCentre, rightLeftCentre, false },
        { "quad", Set::quadraphonic(), Set::quadraphonic(), false },
        { "5.1", Set::create5point1(), Set::create5point1(), false },
        { "mono -> surround pair", Set::mono(), stereoSurround, false },
    };
}
} // namespace

TEST (Layouts, ExactlyFourAreAccepted)
{
    MorvaneAudioProcessor processor;
    for (const auto& c : layoutCases())
    {
        SCOPED_TRACE (c.description);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.accepted);
    }
}

TEST (Layouts, LayoutWithoutBusesIsRejected)
{
    MorvaneAudioProcessor processor;
    juce::AudioProcessor::BusesLayout noBuses;
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noBuses));
}

TEST (Layouts, OutputKindAndMessageFollowTheAppliedLayout)
{
    const juce::String lcrText = "LCR output uses Center Anchor: C carries the source, L/R carry the halo.";
    const juce::String stereoText = "Stereo output uses Follow Source: Source Pan places the source and halo together.";

    MorvaneAudioProcessor processor;
    EXPECT_FALSE (processor.isLcrOutput());
    EXPECT_EQ (processor.getOutputLayoutDescription(), stereoText);

    ASSERT_TRUE (morvane::test::setLayout (processor, Set::mono(), Set::createLCR()));
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 3);
    EXPECT_TRUE (processor.isLcrOutput());
    EXPECT_EQ (processor.getOutputLayoutDescription(), lcrText);

    ASSERT_TRUE (morvane::test::setLayout (processor, Set::mono(), Set::stereo()));
    EXPECT_FALSE (processor.isLcrOutput());
    EXPECT_EQ (processor.getOutputLayoutDescription(), stereoText);

    // A refused layout leaves the previous one in force.
    EXPECT_FALSE (morvane::test::setLayout (processor, Set::mono(), Set::mono()));
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (Identity, NameProgramsTailMidiAndEditorFlag)
{
    MorvaneAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Morvane");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.1);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String());
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_FALSE (processor.canAddBus (true));
    EXPECT_FALSE (processor.canRemoveBus (false));
}
