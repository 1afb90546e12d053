// The Windows build checked under Wine: its renderer gives the Linux renderer's samples, and it
// finds user presets in the roaming application-data folder.
#include "engine/EngineMath.h"
#include "presets/PresetStore.h"
#include "shell/MorvaneAudioProcessor.h"
#include "shell/Parameters.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
const juce::File renderer { MORVANE_RENDER_EXE };

/** Runs the Windows renderer; returns its exit code and fills `log` with what it printed. */
juce::uint32 render (const juce::StringArray& arguments, juce::String& log)
{
    juce::StringArray command { renderer.getFullPathName() };
    command.addArray (arguments);
    juce::ChildProcess process;
    if (! process.start (command))
    {
        log = "could not start " + renderer.getFullPathName();
        return 255;
    }
    log = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    return process.getExitCode();
}

#ifdef MORVANE_LINUX_REFERENCE
std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}

/** Largest sample difference between two WAV files (infinity when their shapes differ). */
double largestDifference (const juce::File& a, const juce::File& b, juce::String& where)
{
    auto ra = openWav (a), rb = openWav (b);
    if (ra == nullptr || rb == nullptr || ra->numChannels != rb->numChannels
        || ra->lengthInSamples != rb->lengthInSamples || ra->sampleRate != rb->sampleRate)
    {
        where = "the files differ in format, channels, rate or length";
        return INFINITY;
    }
    const auto channels = static_cast<int> (ra->numChannels), length = static_cast<int> (ra->lengthInSamples);
    juce::AudioBuffer<float> ba (channels, length), bb (channels, length);
    ra->read (&ba, 0, length, 0, true, true);
    rb->read (&bb, 0, length, 0, true, true);
    double largest = 0.0;
    int differing = 0;
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const double d = std::abs (static_cast<double> (ba.getSample (ch, i)) - bb.getSample (ch, i));
            if (d > 0.0)
                ++differing;
            if (d > largest)
            {
                largest = d;
                where = "channel " + juce::String (ch) + " sample " + juce::String (i);
            }
        }
    where << " (" << differing << " samples differ)";
    return largest;
}
#endif

bool sameBytes (const juce::File& a, const juce::File& b)
{
    juce::MemoryBlock ma, mb;
    return a.loadFileAsData (ma) && b.loadFileAsData (mb) && ma == mb;
}

struct TemporaryFolder
{
    juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("morvane-windows", "");
    TemporaryFolder() { folder.createDirectory(); }
    ~TemporaryFolder() { folder.deleteRecursively(); }
};
} // namespace

//==============================================================================
#ifdef MORVANE_LINUX_REFERENCE
namespace morvane
{
/** How GoogleTest names the parameter in test listings. */
inline void PrintTo (InstructionSet set, std::ostream* stream) { *stream << instructionSetName (set); }
} // namespace morvane

namespace
{
/** Sets MORVANE_INSTRUCTION_SET for the renderers this process starts (they inherit it), then removes it. */
struct InstructionSetForRenderers
{
    explicit InstructionSetForRenderers (morvane::InstructionSet set)
    {
        _putenv_s ("MORVANE_INSTRUCTION_SET", morvane::instructionSetName (set));
    }
    ~InstructionSetForRenderers() { _putenv_s ("MORVANE_INSTRUCTION_SET", ""); }
};

class WindowsSamples : public ::testing::TestWithParam<morvane::InstructionSet>
{
};
} // namespace

// Every case of sample-cases.txt, rendered here and by the Linux renderer (the ctest fixture
// render-linux-reference.sh): the files must be identical, byte for byte. A case whose name ends
// in '~' has settings where glibc's float functions and the engine's own block-rate functions
// (which the Windows build uses) round a coefficient differently: its samples may differ in the
// last places, by at most 1e-6 of full scale. The comparison runs in each instruction set of the
// engine's vector code that the processor has (MORVANE_INSTRUCTION_SET narrows the renderer's
// engine, which says so on stderr); a set the processor lacks is skipped.
TEST_P (WindowsSamples, RendererGivesTheLinuxRenderersBytesInEveryCase)
{
    const auto set = GetParam();
    const auto processor = morvane::processorInstructionSet();
    if (set > processor)
        GTEST_SKIP() << "the processor lacks " << morvane::instructionSetName (set) << " (it has "
                     << morvane::instructionSetName (processor) << "): not compared in that set";
    const InstructionSetForRenderers narrowing (set);
    const bool narrowed = set < processor;
    const auto narrowedLine = juce::String ("the engine runs narrowed to ") + morvane::instructionSetName (set);

    const juce::File reference { MORVANE_LINUX_REFERENCE };
    juce::StringArray lines;
    juce::File (MORVANE_SAMPLE_CASES).readLines (lines);
    const TemporaryFolder temporary;

    int cases = 0;
    for (const auto& line : lines)
    {
        auto words = juce::StringArray::fromTokens (line, " \t", "");
        words.removeEmptyStrings();
        if (words.isEmpty() || words[0].startsWith ("#"))
            continue;

        const auto name = words[0];
        words.remove (0);
        for (auto& word : words)
            if (word.startsWith ("@"))
                word = reference.getChildFile ("in-" + word.substring (1) + ".wav").getFullPathName();

        SCOPED_TRACE (name.toStdString());
        ++cases;
        const auto expected = reference.getChildFile (name + ".wav");
        ASSERT_TRUE (expected.existsAsFile()) << "no Linux rendering at " << expected.getFullPathName();

        const auto output = temporary.folder.getChildFile (name + ".wav");
        words.addArray ({ "-o", output.getFullPathName() });
        juce::String log;
        ASSERT_EQ (render (words, log), 0u) << log;
        // The renderer must have run in the set asked for: its line on stderr says so when narrowed.
        EXPECT_EQ (log.contains (narrowedLine), narrowed) << log;

        if (name.endsWithChar ('~'))
        {
            juce::String where;
            const auto largest = largestDifference (output, expected, where);
            EXPECT_LE (largest, 1.0e-6) << "at " << where;
        }
        else if (! sameBytes (output, expected))
        {
            juce::String where;
            const auto largest = largestDifference (output, expected, where);
            ADD_FAILURE() << "the Windows rendering differs from Linux's: largest difference " << largest << " at "
                          << where;
        }
    }
    EXPECT_GE (cases, 4);
}

INSTANTIATE_TEST_SUITE_P (InstructionSets, WindowsSamples,
                          ::testing::Values (morvane::InstructionSet::baseline, morvane::InstructionSet::avx2,
                                             morvane::InstructionSet::avx512),
                          [] (const auto& testParam)
                          { return std::string (morvane::instructionSetName (testParam.param)); });
#endif

//==============================================================================
namespace
{
/** Keeps the user's preset file (if any) aside for the test's lifetime. */
struct PresetFileAside
{
    juce::File file = morvane::PresetStore::getUserPresetFile();
    juce::File aside = file.getSiblingFile ("UserPresets.xml.windows-test");
    bool moved = false;
    PresetFileAside() { moved = file.existsAsFile() && file.moveFileTo (aside); }
    ~PresetFileAside()
    {
        file.deleteFile();
        if (moved)
            aside.moveFileTo (file);
    }
};

void setPlain (juce::AudioProcessorValueTreeState& state, const char* id, float plain)
{
    auto* p = state.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (plain));
}
} // namespace

TEST (WindowsPresets, UserPresetsLiveInTheRoamingApplicationDataFolder)
{
    const auto appData = juce::SystemStats::getEnvironmentVariable ("APPDATA", {});
    ASSERT_TRUE (appData.isNotEmpty());
    EXPECT_EQ (morvane::PresetStore::getUserPresetFile().getFullPathName(),
               juce::File (appData).getChildFile ("Velmori Audio\\Morvane\\UserPresets.xml").getFullPathName());
}

TEST (WindowsPresets, RendererAppliesAPresetFromTheUserFile)
{
    const PresetFileAside presetFile;
    {
        MorvaneAudioProcessor processor;
        auto& state = processor.getParameterState();
        setPlain (state, morvane::params::haloHpf, 800.0f);
        setPlain (state, morvane::params::amount, 0.9f);
        setPlain (state, morvane::params::quality, 2.0f);
        morvane::PresetList result;
        const auto saved = morvane::PresetStore().modify (
            morvane::presetChanges::add ("Wide Check", [&state] (const juce::String& name)
                                         { return morvane::buildPresetTree (state, name); }),
            result);
        ASSERT_TRUE (saved.wasOk()) << saved.getErrorMessage();
    }
    ASSERT_TRUE (presetFile.file.existsAsFile());

    const TemporaryFolder temporary;
    const auto withPreset = temporary.folder.getChildFile ("preset.wav");
    const auto withSettings = temporary.folder.getChildFile ("settings.wav");
    const auto plain = temporary.folder.getChildFile ("plain.wav");
    const juce::StringArray demo { "--seconds", "1", "--tail", "0" };
    juce::String log;

    auto arguments = demo;
    arguments.addArray ({ "--preset", "Wide Check", "-o", withPreset.getFullPathName() });
    ASSERT_EQ (render (arguments, log), 0u) << log;

    // The preset holds every parameter, Source Pan at its centre too (in place of the demo's placement).
    arguments = demo;
    arguments.addArray ({ "--set", "haloHpf=800", "--set", "amount=0.9", "--set", "quality=2", "--set", "sourcePan=0",
                          "-o", withSettings.getFullPathName() });
    ASSERT_EQ (render (arguments, log), 0u) << log;

    arguments = demo;
    arguments.addArray ({ "-o", plain.getFullPathName() });
    ASSERT_EQ (render (arguments, log), 0u) << log;

    EXPECT_TRUE (sameBytes (withPreset, withSettings));
    EXPECT_FALSE (sameBytes (withPreset, plain));

    // A name the file does not hold fails with a message and writes nothing.
    const auto missing = temporary.folder.getChildFile ("missing.wav");
    arguments = demo;
    arguments.addArray ({ "--preset", "No Such Preset", "-o", missing.getFullPathName() });
    EXPECT_NE (render (arguments, log), 0u);
    EXPECT_TRUE (log.contains ("No Such Preset")) << log;
    EXPECT_FALSE (missing.exists());
}
