// Hosts the built VST3 and the four LV2 plug-ins the way the strictest validators and real hosts
// do: every layout at every common and one odd sample rate, block sizes from 1 to 4096 and a block
// larger than announced, random automation of every parameter, and preparing again without a
// release. Every output sample must be a normal number or zero.
#include "ValidationSupport.h"
#include "shell/Parameters.h"

#include <cstring>

using namespace hosttest;

namespace
{
const double sampleRates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 1234.5678 };
const int blockSizes[] = { 1, 7, 64, 333, 1024, 4096 };

/** What a run of blocks gave: the first abnormal output sample (empty when none), and whether the
    plug-in wrote anything other than what it was given (so a run that never reached it fails). */
struct RunResult
{
    std::string problem;
    bool outputDiffered = false;
};

/** Processes `numSamples` of the test signal in blocks of `blockSize`. */
RunResult processChecked (juce::AudioPluginInstance& instance, const HostedLayout& layout,
                          juce::AudioBuffer<float>& buffer, int numSamples, int blockSize, juce::int64& position,
                          juce::Random& random)
{
    RunResult result;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> given (buffer.getNumChannels(), buffer.getNumSamples());
    for (int done = 0; done < numSamples; done += blockSize)
    {
        const int n = std::min (blockSize, numSamples - done);
        buffer.setSize (layout.numChannels(), n, false, false, true);
        fillInput (buffer, layout.numIn(), n, position, random);
        given.makeCopyOf (buffer, true);
        instance.processBlock (buffer, midi);
        position += n;
        for (int ch = 0; ch < layout.numOut() && ! result.outputDiffered; ++ch)
            result.outputDiffered =
                std::memcmp (given.getReadPointer (ch), buffer.getReadPointer (ch), sizeof (float) * (size_t) n) != 0;
        result.problem = findAbnormalSample (buffer, layout.numOut(), n);
        if (! result.problem.empty())
        {
            result.problem += " of a block of " + std::to_string (n) + " at " + std::to_string (position - n);
            break;
        }
    }
    return result;
}

class HostedValidation : public ::testing::TestWithParam<Format>
{
};

std::string formatLabel (const ::testing::TestParamInfo<Format>& info) { return formatName (info.param); }
} // namespace

TEST_P (HostedValidation, EveryLayoutRateAndBlockSizeGivesOnlyNormalSamples)
{
    for (const auto& layout : layoutsFor (GetParam()))
    {
        auto instance = instantiateFor (GetParam(), layout);
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (applyLayout (*instance, layout)) << layout.name;
        // Some halo on every path: more than the defaults, with drift and reflections.
        for (const auto& [name, value] : { std::pair { "Amount", 0.9f }, { "Air", 0.7f }, { "Reflections", 0.8f } })
            findParameter (*instance, name)->setValueNotifyingHost (value);

        juce::Random random (testSeed());
        juce::AudioBuffer<float> buffer (layout.numChannels(), 3 * 4096);
        juce::int64 position = 0;
        for (const auto rate : sampleRates)
        {
            for (const auto blockSize : blockSizes)
            {
                SCOPED_TRACE (std::string (formatName (GetParam())) + " " + layout.name + " at " + std::to_string (rate)
                              + " Hz, blocks of " + std::to_string (blockSize) + ", " + seedText());
                instance->releaseResources();
                instance->setPlayConfigDetails (layout.numIn(), layout.numOut(), rate, blockSize);
                instance->prepareToPlay (rate, blockSize);

                const int numSamples = std::max (4096, 3 * blockSize);
                auto run = processChecked (*instance, layout, buffer, numSamples, blockSize, position, random);
                ASSERT_TRUE (run.problem.empty()) << run.problem;
                ASSERT_TRUE (run.outputDiffered) << "the plug-in did not process";

                // A host may hand over more than it announced; it must still work.
                // A host may hand over more than it announced. JUCE 7.0.5's VST3 wrapper copies every
                // block into a scratch buffer sized for the announced maximum, so through VST3 this
                // overruns the wrapper's memory before the plug-in is called (the VST3 interface
                // forbids such blocks); the LV2 processes it in pieces of the maximum it was started
                // with, and the processor itself
                // is checked with larger blocks in the reliability tests.
                if (GetParam() == Format::lv2)
                {
                    run = processChecked (*instance, layout, buffer, 2 * blockSize + 3, 2 * blockSize + 3, position,
                                          random);
                    ASSERT_TRUE (run.problem.empty()) << "in a block larger than announced: " << run.problem;
                }
            }
        }
        instance->releaseResources();
    }
}

TEST_P (HostedValidation, RandomAutomationBeforeEvery32SamplesGivesOnlyNormalSamples)
{
    constexpr double rate = 48000.0;
    constexpr int subBlock = 32;
    constexpr int seconds = 3;
    for (const auto& layout : layoutsFor (GetParam()))
    {
        SCOPED_TRACE (std::string (formatName (GetParam())) + " " + layout.name + ", " + seedText());
        auto instance = instantiateFor (GetParam(), layout, rate, subBlock);
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (applyLayout (*instance, layout));
        instance->prepareToPlay (rate, 512);

        const auto parameters = allParameters (*instance);
        auto* hostBypass = instance->getBypassParameter();
        ASSERT_GE (parameters.size(), static_cast<int> (morvane::params::count));
        juce::Random random (testSeed());
        juce::AudioBuffer<float> buffer (layout.numChannels(), subBlock);
        juce::int64 position = 0;
        bool processed = false;
        for (int block = 0; block < seconds * static_cast<int> (rate) / subBlock; ++block)
        {
            // Quality, both bypasses and the output mode change as often as anything else.
            // Switches get on or off: JUCE's LV2 host treats any value above 0 as "bypassed".
            for (auto* p : parameters)
                p->setValueNotifyingHost (p->isBoolean() || p == hostBypass ? (random.nextBool() ? 1.0f : 0.0f)
                                                                            : random.nextFloat());
            const auto run = processChecked (*instance, layout, buffer, subBlock, subBlock, position, random);
            ASSERT_TRUE (run.problem.empty()) << "block " << block << ": " << run.problem;
            processed = processed || run.outputDiffered;
        }
        EXPECT_TRUE (processed);
        instance->releaseResources();
    }
}

TEST_P (HostedValidation, PreparingAgainAtEveryRateWithoutAReleaseWorksAndRingsOutToExactSilence)
{
    const auto layout = layoutsFor (GetParam()).back();
    auto instance = instantiateFor (GetParam(), layout);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (applyLayout (*instance, layout));
    for (const auto& [name, value] :
         { std::pair { "Amount", 1.0f }, { "Air", 1.0f }, { "Diffusion", 1.0f }, { "Reflections", 1.0f } })
        findParameter (*instance, name)->setValueNotifyingHost (value);

    juce::Random random (testSeed());
    juce::AudioBuffer<float> buffer (layout.numChannels(), 512);
    juce::MidiBuffer midi;
    for (const auto rate : sampleRates)
    {
        SCOPED_TRACE (std::string (formatName (GetParam())) + " at " + std::to_string (rate) + " Hz, " + seedText());
        // No releaseResources in between: a host may prepare a playing instance again.
        instance->prepareToPlay (rate, 512);
        juce::int64 position = 0;
        const auto run = processChecked (*instance, layout, buffer, static_cast<int> (rate / 4), 512, position, random);
        ASSERT_TRUE (run.problem.empty()) << run.problem;
        ASSERT_TRUE (run.outputDiffered);

        // Then silence: the halo rings out (under a second at these settings), after which the
        // output must be exact zeros, with no residue left circulating in the feedback paths.
        constexpr double ringOutSeconds = 2.0, checkedSeconds = 3.0;
        juce::int64 lastNonZero = -1;
        for (juce::int64 t = 0; t < static_cast<juce::int64> (rate * checkedSeconds); t += 512)
        {
            buffer.setSize (layout.numChannels(), 512, false, false, true);
            buffer.clear();
            instance->processBlock (buffer, midi);
            for (int ch = 0; ch < layout.numOut(); ++ch)
                for (int i = 0; i < 512; ++i)
                    if (buffer.getSample (ch, i) != 0.0f)
                        lastNonZero = t + i;
        }
        EXPECT_LT (static_cast<double> (lastNonZero) / rate, ringOutSeconds) << "silence in still gives sound out";
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedValidation, ::testing::ValuesIn (hosttest::hostedFormats()), formatLabel);
