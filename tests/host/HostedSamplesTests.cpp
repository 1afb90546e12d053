// The hosted VST3 and each hosted LV2 must produce exactly the samples of the in-process processor.
// The in-process side is the offline renderer, which runs the same processor code directly.
#include "HostedPlugin.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <map>

namespace
{
using Set = juce::AudioChannelSet;

struct SampleCase
{
    const char* description;
    Set in;
    Set out;
    const char* layoutOption;
    std::vector<std::pair<const char*, const char*>> settings; // display name, value as text
    std::vector<const char*> renderSets;                       // the same settings for the renderer
};

float input (int channel, int i)
{
    const auto t = static_cast<float> (i);
    const float burst = (i % 1500) < 30 ? 0.6f : 0.0f;
    return 0.35f * std::sin (t * (0.021f + 0.013f * static_cast<float> (channel))) + burst;
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels),
                                     static_cast<int> (reader->lengthInSamples));
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        file.createOutputStream().release(), 48000.0, static_cast<unsigned> (buffer.getNumChannels()), 32, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/**
    Renders the case's input with the renderer and has `instance` process the same input, in the
    case's layout with the same settings and blocks; every output sample must be the same.
*/
void expectTheSamplesOfTheRenderer (juce::AudioPluginInstance& instance, const SampleCase& c, const juce::File& folder,
                                    bool settingsAfterPrepare)
{
    constexpr int numSamples = 48000, blockSize = 512;
    const int numIn = c.in.size(), numOut = c.out.size();

    juce::AudioBuffer<float> source (numIn, numSamples);
    for (int ch = 0; ch < numIn; ++ch)
        for (int i = 0; i < numSamples; ++i)
            source.setSample (ch, i, input (ch, i));

    // In process: the renderer.
    const auto inFile = folder.getChildFile ("in.wav");
    const auto outFile = folder.getChildFile ("out.wav");
    ASSERT_TRUE (writeWav (inFile, source));
    juce::StringArray command { MORVANE_RENDER_EXE,
                                inFile.getFullPathName(),
                                "-o",
                                outFile.getFullPathName(),
                                "--layout",
                                c.layoutOption,
                                "--block",
                                juce::String (blockSize),
                                "--tail",
                                "0" };
    for (const auto* s : c.renderSets)
        command.addArray ({ "--set", s });
    juce::ChildProcess renderer;
    ASSERT_TRUE (renderer.start (command));
    const auto log = renderer.readAllProcessOutput();
    ASSERT_EQ (renderer.getExitCode(), 0u) << log;
    const auto rendered = readWav (outFile);
    ASSERT_EQ (rendered.getNumChannels(), numOut);
    ASSERT_EQ (rendered.getNumSamples(), numSamples);

    // Hosted: the same layout, same settings, same blocks.
    ASSERT_TRUE (instance.setBusesLayout (hosttest::busesLayout (c.in, c.out)));
    // JUCE's LV2 host makes a new instance in prepareToPlay and starts its control ports from the
    // old one's, to which values set before have not been written yet: the LV2 is set afterwards.
    if (settingsAfterPrepare)
        instance.prepareToPlay (48000.0, blockSize);
    for (const auto& [name, text] : c.settings)
    {
        // The host sets values from their text, which the plug-in parses in its own units.
        auto* p = hosttest::findParameter (instance, name);
        ASSERT_NE (p, nullptr) << name;
        p->setValueNotifyingHost (p->getValueForText (text));
    }
    if (! settingsAfterPrepare)
        instance.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (std::max (numIn, numOut), blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = std::min (blockSize, numSamples - start);
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        buffer.clear();
        for (int ch = 0; ch < numIn; ++ch)
            buffer.copyFrom (ch, 0, source, ch, start, n);
        instance.processBlock (buffer, midi);
        for (int ch = 0; ch < numOut; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), rendered.getSample (ch, start + i))
                    << "channel " << ch << " sample " << start + i;
    }
    instance.releaseResources();
}

juce::File makeScratchFolder()
{
    auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("morvane-samples", "");
    folder.createDirectory();
    return folder;
}
} // namespace

TEST (HostedVst3, ProducesTheSamplesOfTheInProcessProcessor)
{
    const std::vector<SampleCase> cases {
        { "stereo -> stereo",
          Set::stereo(),
          Set::stereo(),
          "stereo-stereo",
          { { "Amount", "0.7" }, { "Air", "0.4" }, { "Mix", "0.6" }, { "Quality", "High" } },
          { "amount=0.7", "air=0.4", "mix=0.6", "quality=2" } },
        { "mono -> LCR",
          Set::mono(),
          Set::createLCR(),
          "mono-lcr",
          { { "Amount", "0.9" }, { "Center Blur", "0.8" }, { "Halo HPF", "250" }, { "Output Gain", "-3" } },
          { "amount=0.9", "centerBlur=0.8", "haloHpf=250", "outputGain=-3" } },
    };

    const auto folder = makeScratchFolder();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto instance = hosttest::instantiate (hosttest::Format::vst3, 48000.0, 512);
        ASSERT_NE (instance, nullptr);
        expectTheSamplesOfTheRenderer (*instance, c, folder, false);
    }
    folder.deleteRecursively();
}

#if JUCE_PLUGINHOST_LV2
TEST (HostedLv2, EachLayoutsPluginProducesTheSamplesOfTheInProcessProcessor)
{
    // Keyed by the layout each plug-in is built for; Source Pan matters only with a mono source.
    const std::map<std::string, SampleCase> cases {
        { "monoToStereo",
          { "mono -> stereo",
            Set::mono(),
            Set::stereo(),
            "mono-stereo",
            { { "Amount", "0.8" }, { "Source Pan", "-0.6" }, { "Spread", "0.9" }, { "Quality", "Low" } },
            { "amount=0.8", "sourcePan=-0.6", "spread=0.9", "quality=0" } } },
        { "stereoToStereo",
          { "stereo -> stereo",
            Set::stereo(),
            Set::stereo(),
            "stereo-stereo",
            { { "Amount", "0.7" }, { "Air", "0.4" }, { "Mix", "0.6" }, { "Quality", "High" } },
            { "amount=0.7", "air=0.4", "mix=0.6", "quality=2" } } },
        { "monoToLcr",
          { "mono -> LCR",
            Set::mono(),
            Set::createLCR(),
            "mono-lcr",
            { { "Amount", "0.9" }, { "Center Blur", "0.8" }, { "Halo HPF", "250" }, { "Output Gain", "-3" } },
            { "amount=0.9", "centerBlur=0.8", "haloHpf=250", "outputGain=-3" } } },
        { "lcrToLcr",
          { "LCR -> LCR",
            Set::createLCR(),
            Set::createLCR(),
            "lcr-lcr",
            { { "Amount", "1" },
              { "Off-Center Blur", "0.9" },
              { "Reflections", "0.7" },
              { "Output Mode", "Halo Only" } },
            { "amount=1", "offCenterBlur=0.9", "reflections=0.7", "outputMode=1" } } },
    };

    const auto folder = makeScratchFolder();
    ASSERT_EQ (hosttest::builtLv2Plugins().size(), cases.size());
    for (const auto& plugin : hosttest::builtLv2Plugins())
    {
        SCOPED_TRACE (plugin.uri);
        const auto c = cases.find (plugin.layout);
        ASSERT_NE (c, cases.end()) << plugin.layout;
        auto instance = hosttest::instantiateLv2 (plugin.uri, 48000.0, 512);
        ASSERT_NE (instance, nullptr);
        expectTheSamplesOfTheRenderer (*instance, c->second, folder, true);
    }
    folder.deleteRecursively();
}
#endif
