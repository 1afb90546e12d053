// A plug-in that does nothing, built only for the tests. Hosted beside Morvane it measures what the
// framework's own format wrapper allocates per processing call, so the allocation test can require
// Morvane to add nothing to it. It accepts the same four layouts and has as many parameters of the
// same kinds (one per row of Morvane's parameter table), so the wrapper does the same work for both.
#include "shell/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
class NullProcessor : public juce::AudioProcessor
{
public:
    NullProcessor()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        using morvane::params::Kind;
        int index = 0;
        for (const auto& parameter : morvane::params::table)
        {
            const juce::ParameterID id { "p" + juce::String (index), 1 };
            const auto name = "Parameter " + juce::String (index++);
            if (parameter.kind == Kind::choice)
            {
                juce::StringArray choices;
                for (int c = 0; c < morvane::params::numChoices (parameter); ++c)
                    choices.add (juce::String::charToString (static_cast<juce::juce_wchar> ('A' + c)));
                addParameter (new juce::AudioParameterChoice (id, name, choices, 0));
            }
            else if (parameter.kind == Kind::toggle)
                addParameter (new juce::AudioParameterBool (id, name, false));
            else
                addParameter (new juce::AudioParameterFloat (id, name, 0.0f, 1.0f, 0.5f));
        }
    }

    const juce::String getName() const override { return JucePlugin_Name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        const auto in = layouts.getMainInputChannelSet();
        const auto out = layouts.getMainOutputChannelSet();
        const auto stereo = juce::AudioChannelSet::stereo();
        const auto lcr = juce::AudioChannelSet::createLCR();
        if (in == out && (in == stereo || in == lcr))
            return true;
        return in == juce::AudioChannelSet::mono() && (out == stereo || out == lcr);
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new NullProcessor(); }
