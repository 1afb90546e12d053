// Runs the built morvane-render as a user would and checks its files, exit statuses and messages.
#include "Chart.h"
#include "engine/EngineMath.h"
#include "support/TestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct RunResult
{
    int exitCode = -1;
    juce::String out;
    juce::String err;
};

juce::String shellQuote (const juce::String& text) { return "'" + text.replace ("'", "'\\''") + "'"; }

/** Runs the renderer in `folder` (relative paths resolve there) with stdout and stderr captured.
    HOME points into the folder, so the user preset file it sees is the test's own; `environment`
    holds further NAME=value words for the renderer's environment. */
RunResult runRenderer (const juce::File& folder, const juce::StringArray& arguments,
                       const juce::String& environment = {})
{
    // Named after this process: test programs running side by side each have folders of their own
    // (a free name alone could be taken by two of them at once).
    const auto capture = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("morvane-render-capture-" + juce::String (getpid()), "");
    capture.createDirectory();
    const auto outFile = capture.getChildFile ("out.txt");
    const auto errFile = capture.getChildFile ("err.txt");

    juce::String command = "cd " + shellQuote (folder.getFullPathName())
                           + " && HOME=" + shellQuote (folder.getChildFile ("home").getFullPathName()) + " "
                           + environment + " " + shellQuote (MORVANE_RENDER_EXECUTABLE);
    for (const auto& argument : arguments)
        command << " " << shellQuote (argument);
    command << " > " << shellQuote (outFile.getFullPathName()) << " 2> " << shellQuote (errFile.getFullPathName())
            << " < /dev/null";

    RunResult result;
    const int status = std::system (command.toRawUTF8());
    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    result.out = outFile.loadFileAsString();
    result.err = errFile.loadFileAsString();
    capture.deleteRecursively();
    return result;
}

/** The user preset file the renderer sees when run by runRenderer in `folder`. */
juce::File userPresetFile (const juce::File& folder)
{
    return folder.getChildFile ("home/.config/Velmori Audio/Morvane/UserPresets.xml");
}

void writeUserPresets (const juce::File& folder, const juce::String& xml)
{
    const auto file = userPresetFile (folder);
    file.getParentDirectory().createDirectory();
    file.replaceWithText (xml);
}

/** Seeded noise bursts with rests, a different pattern per channel. */
juce::AudioBuffer<float> makeSignal (int numChannels, int numSamples)
{
    juce::Random random (11);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, ((i / (700 + 300 * ch)) % 3 != 2) ? random.nextFloat() - 0.5f : 0.0f);
    return buffer;
}

bool writeAudio (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bits,
                 bool aiff = false)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    if (aiff)
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, static_cast<unsigned int> (buffer.getNumChannels()), bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

struct AudioFile
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
    int bits = 0;
    bool isFloat = false;
};

std::optional<AudioFile> readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return std::nullopt;

    AudioFile audio;
    audio.buffer.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (audio.buffer.getArrayOfWritePointers(), audio.buffer.getNumChannels(), 0,
                  audio.buffer.getNumSamples());
    audio.sampleRate = reader->sampleRate;
    audio.bits = static_cast<int> (reader->bitsPerSample);
    audio.isFloat = reader->usesFloatingPointData;
    return audio;
}

/**
    A 16-bit stereo 48 kHz WAV or AIFF written byte by byte, so a test can break its header the way a
    recorder that stopped abnormally or a copy that broke off would. The samples differ frame by frame.
*/
namespace damaged
{
constexpr int frameBytes = 4;
constexpr int wavDataStart = 44;  // RIFF size at 4, data size at 40
constexpr int aiffDataStart = 54; // FORM size at 4, COMM frame count at 22, SSND size at 42

juce::int16 sampleAt (int frame, int channel)
{
    return static_cast<juce::int16> ((frame * 7919 + channel * 3001) % 20011 - 10005);
}

juce::MemoryBlock makeFile (bool aiff, int frames, bool trailingChunk)
{
    juce::MemoryOutputStream out;
    const int dataBytes = frames * frameBytes;
    const int trailingBytes = trailingChunk ? 12 : 0;

    if (! aiff)
    {
        out.write ("RIFF", 4);
        out.writeInt (36 + dataBytes + trailingBytes);
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1); // PCM
        out.writeShort (2);
        out.writeInt (48000);
        out.writeInt (48000 * frameBytes);
        out.writeShort (frameBytes);
        out.writeShort (16);
        out.write ("data", 4);
        out.writeInt (dataBytes);
    }
    else
    {
        out.write ("FORM", 4);
        out.writeIntBigEndian (4 + 26 + 16 + dataBytes + trailingBytes);
        out.write ("AIFFCOMM", 8);
        out.writeIntBigEndian (18);
        out.writeShortBigEndian (2);
        out.writeIntBigEndian (frames);
        out.writeShortBigEndian (16);
        const juce::uint8 rate48k[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 }; // 80-bit extended
        out.write (rate48k, 10);
        out.write ("SSND", 4);
        out.writeIntBigEndian (8 + dataBytes);
        out.writeIntBigEndian (0); // offset
        out.writeIntBigEndian (0); // block size
    }

    for (int frame = 0; frame < frames; ++frame)
        for (int channel = 0; channel < 2; ++channel)
            aiff ? out.writeShortBigEndian (sampleAt (frame, channel)) : out.writeShort (sampleAt (frame, channel));

    if (trailingChunk)
    {
        out.write (aiff ? "ANNO" : "LIST", 4);
        aiff ? out.writeIntBigEndian (4) : out.writeInt (4);
        out.write (aiff ? "note" : "INFO", 4);
    }
    return out.getMemoryBlock();
}

void setLittleEndian32 (juce::MemoryBlock& file, int offset, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        file[static_cast<size_t> (offset + i)] = static_cast<char> (value >> (8 * i));
}

void setBigEndian32 (juce::MemoryBlock& file, int offset, juce::uint32 value)
{
    for (int i = 0; i < 4; ++i)
        file[static_cast<size_t> (offset + 3 - i)] = static_cast<char> (value >> (8 * i));
}

void cut (juce::MemoryBlock& file, int size) { file.setSize (static_cast<size_t> (size)); }
} // namespace damaged

/** A setting as the command line gives it and as a host would set it. */
struct Setting
{
    const char* commandLine;
    const char* id;
    float plainValue;
};

/**
    What a host does with the plug-in: the layout, parameters set through their normalised values,
    prepareToPlay, then one processing call per block (the last one short), then silence for the tail.
*/
juce::AudioBuffer<float> hostRender (const juce::AudioBuffer<float>& input, double rate,
                                     const juce::AudioChannelSet& inputSet, const juce::AudioChannelSet& outputSet,
                                     int blockSize, int tailSamples, const std::vector<Setting>& settings,
                                     bool hostBypass)
{
    MorvaneAudioProcessor processor;
    EXPECT_TRUE (morvane::test::setLayout (processor, inputSet, outputSet));
    for (const auto& setting : settings)
        morvane::test::setPlain (processor, setting.id, setting.plainValue);

    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    const int numIn = inputSet.size();
    const int numOut = outputSet.size();
    const int total = input.getNumSamples() + tailSamples;
    juce::AudioBuffer<float> output (numOut, total);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        juce::AudioBuffer<float> block (numOut, n);
        block.clear();
        for (int ch = 0; ch < numIn; ++ch)
            for (int i = 0; i < n; ++i)
                if (start + i < input.getNumSamples())
                    block.setSample (ch, i, input.getSample (ch, start + i));

        if (hostBypass)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);

        for (int ch = 0; ch < numOut; ++ch)
            output.copyFrom (ch, start, block, ch, 0, n);
    }

    return output;
}

class RenderCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("morvane-render-test-" + juce::String (getpid()), "");
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::StringArray listFolder() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getRelativePathFrom (folder));
        names.sort (false);
        return names;
    }

    juce::File folder;
};
} // namespace

TEST_F (RenderCommand, RenderOfAFileEqualsTheProcessorRunInProcessSampleForSample)
{
    struct Case
    {
        const char* name;
        int inputChannels;
        int inputBits;
        bool aiff;
        const char* layoutOption; // nullptr: the default for the channel count
        juce::AudioChannelSet inputSet, outputSet;
        int blockSize;
        const char* tail;
        int tailSamples;
        std::vector<Setting> settings;
        bool hostBypass;
    };

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto lcr = juce::AudioChannelSet::createLCR();

    const Case cases[] = {
        { "mono to stereo",
          1,
          32,
          false,
          nullptr,
          mono,
          stereo,
          100,
          "0.25",
          11025,
          { { "sourcePan=-0.4", "sourcePan", -0.4f }, { "amount=0.7", "amount", 0.7f } },
          false },
        { "stereo to stereo, 24-bit input",
          2,
          24,
          false,
          nullptr,
          stereo,
          stereo,
          512,
          "0.1",
          4410,
          { { "quality=High", "quality", 2.0f }, { "air=0.5", "air", 0.5f }, { "haloHpf=800 Hz", "haloHpf", 800.0f } },
          false },
        { "mono to LCR, 16-bit AIFF",
          1,
          16,
          true,
          "mono-lcr",
          mono,
          lcr,
          64,
          "0.05",
          2205,
          { { "outputGain=-3", "outputGain", -3.0f }, { "mix=0.5", "mix", 0.5f } },
          false },
        { "LCR to LCR",
          3,
          32,
          false,
          nullptr,
          lcr,
          lcr,
          333,
          "0.2",
          8820,
          { { "centerBlur=1", "centerBlur", 1.0f }, { "outputMode=Mono Check", "outputMode", 3.0f } },
          false },
        { "host bypass",
          2,
          32,
          false,
          nullptr,
          stereo,
          stereo,
          256,
          "0.05",
          2205,
          { { "amount=1", "amount", 1.0f } },
          true },
    };

    constexpr double rate = 44100.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto inputFile = folder.getChildFile (c.aiff ? "in.aiff" : "in.wav");
        const auto outputFile = folder.getChildFile ("out.wav");
        const auto signal = makeSignal (c.inputChannels, 11000);
        ASSERT_TRUE (writeAudio (inputFile, signal, rate, c.inputBits, c.aiff));

        // What the file really holds (after 16 or 24-bit quantisation) is what the reference gets.
        const auto written = readAudio (inputFile);
        ASSERT_TRUE (written.has_value());

        juce::StringArray args { inputFile.getFileName(),    "-o",     "out.wav", "--block",
                                 juce::String (c.blockSize), "--tail", c.tail };
        if (c.layoutOption != nullptr)
            args.addArray ({ "--layout", c.layoutOption });
        for (const auto& setting : c.settings)
            args.addArray ({ "--set", setting.commandLine });
        if (c.hostBypass)
            args.add ("--host-bypass");

        const auto run = runRenderer (folder, args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.out.contains (outputFile.getFullPathName())) << run.out;

        const auto rendered = readAudio (outputFile);
        ASSERT_TRUE (rendered.has_value());
        EXPECT_TRUE (rendered->isFloat);
        EXPECT_EQ (rendered->bits, 32);
        EXPECT_EQ (rendered->sampleRate, rate);

        const auto expected = hostRender (written->buffer, rate, c.inputSet, c.outputSet, c.blockSize, c.tailSamples,
                                          c.settings, c.hostBypass);
        ASSERT_EQ (rendered->buffer.getNumChannels(), expected.getNumChannels());
        ASSERT_EQ (rendered->buffer.getNumSamples(), expected.getNumSamples());
        EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.01f);

        for (int ch = 0; ch < expected.getNumChannels(); ++ch)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                ASSERT_EQ (rendered->buffer.getSample (ch, i), expected.getSample (ch, i))
                    << "channel " << ch << " sample " << i;
    }
}

TEST_F (RenderCommand, BitDepthsWriteTheRequestedFormat)
{
    ASSERT_TRUE (writeAudio (folder.getChildFile ("in.wav"), makeSignal (2, 4000), 48000.0, 32));
    ASSERT_EQ (runRenderer (folder, { "in.wav", "-o", "float.wav", "--tail", "0" }).exitCode, 0);
    const auto reference = readAudio (folder.getChildFile ("float.wav"));
    ASSERT_TRUE (reference.has_value());

    for (const int bits : { 16, 24 })
    {
        SCOPED_TRACE (bits);
        const auto name = "int" + juce::String (bits) + ".wav";
        ASSERT_EQ (
            runRenderer (folder, { "in.wav", "-o", name, "--tail", "0", "--bits", juce::String (bits) }).exitCode, 0);
        const auto rendered = readAudio (folder.getChildFile (name));
        ASSERT_TRUE (rendered.has_value());
        EXPECT_EQ (rendered->bits, bits);
        EXPECT_FALSE (rendered->isFloat);
        ASSERT_EQ (rendered->buffer.getNumSamples(), reference->buffer.getNumSamples());

        const float step = 1.0f / static_cast<float> (1 << (bits - 1));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < rendered->buffer.getNumSamples(); ++i)
            {
                const float expected = juce::jlimit (-1.0f, 1.0f - step, reference->buffer.getSample (ch, i));
                ASSERT_NEAR (rendered->buffer.getSample (ch, i), expected, step) << ch << " " << i;
            }
    }
}

TEST_F (RenderCommand, FilesAndTheDemoRenderAtBothEndsOfTheSampleRateRange)
{
    for (const double rate : { 8000.0, 705600.0, 768000.0 })
    {
        SCOPED_TRACE (rate);
        const auto frames = static_cast<int> (rate / 20.0);
        ASSERT_TRUE (writeAudio (folder.getChildFile ("in.wav"), makeSignal (2, frames), rate, 24));
        const auto fileRun = runRenderer (folder, { "in.wav", "-o", "out.wav", "--tail", "0.01" });
        ASSERT_EQ (fileRun.exitCode, 0) << fileRun.err;

        const auto demoRun = runRenderer (
            folder, { "-o", "demo.wav", "--rate", juce::String (rate, 0), "--seconds", "0.05", "--tail", "0.01" });
        ASSERT_EQ (demoRun.exitCode, 0) << demoRun.err;

        for (const auto* name : { "out.wav", "demo.wav" })
        {
            const auto audio = readAudio (folder.getChildFile (name));
            ASSERT_TRUE (audio.has_value()) << name;
            EXPECT_EQ (audio->sampleRate, rate) << name;
            EXPECT_EQ (audio->buffer.getNumSamples(), static_cast<int> (std::lround (rate * 0.06))) << name;
            EXPECT_GT (audio->buffer.getMagnitude (0, audio->buffer.getNumSamples()), 0.0f) << name;

            for (int ch = 0; ch < audio->buffer.getNumChannels(); ++ch)
                for (int i = 0; i < audio->buffer.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (audio->buffer.getSample (ch, i))) << name;
        }
    }
}

TEST_F (RenderCommand, TheDemoRendersWithoutAnInputFile)
{
    const auto run = runRenderer (folder, { "-o", "demo.wav", "--seconds", "1.5", "--rate", "44100" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.err.isEmpty()) << "no progress bar when stderr is not a terminal: " << run.err;
    EXPECT_TRUE (run.out.contains (folder.getChildFile ("demo.wav").getFullPathName()));
    EXPECT_TRUE (run.out.contains ("peak"));
    EXPECT_TRUE (run.out.contains ("real time"));

    const auto demo = readAudio (folder.getChildFile ("demo.wav"));
    ASSERT_TRUE (demo.has_value());
    EXPECT_EQ (demo->buffer.getNumChannels(), 2);
    EXPECT_EQ (demo->sampleRate, 44100.0);
    EXPECT_GE (demo->buffer.getNumSamples(), 66150);
    EXPECT_LT (demo->buffer.getNumSamples(), 66150 + 44100 * 10);

    // Placed right of centre by the demo's Source Pan: the right channel is the louder one.
    EXPECT_GT (demo->buffer.getRMSLevel (1, 0, 66150), demo->buffer.getRMSLevel (0, 0, 66150) * 1.1f);

    const auto lcrRun = runRenderer (folder, { "-o", "demo-lcr.wav", "--seconds", "0.5", "--layout", "mono-lcr" });
    ASSERT_EQ (lcrRun.exitCode, 0) << lcrRun.err;
    const auto lcrDemo = readAudio (folder.getChildFile ("demo-lcr.wav"));
    ASSERT_TRUE (lcrDemo.has_value());
    EXPECT_EQ (lcrDemo->buffer.getNumChannels(), 3);
    EXPECT_EQ (lcrDemo->sampleRate, 48000.0);
}

// MORVANE_INSTRUCTION_SET narrows the engine's vector code (never widens it): the renderer says so in
// one line on stderr, keeps its report on stdout, and writes the same bytes in every set.
TEST_F (RenderCommand, ANarrowedEngineSaysSoOnStderrAndWritesTheSameBytes)
{
    const juce::StringArray arguments { "--seconds",      "1",     "--layout",  "mono-stereo", "--set",
                                        "sourcePan=-0.4", "--set", "amount=0.8" };
    auto plainArguments = arguments;
    plainArguments.addArray ({ "-o", "plain.wav" });
    const auto plain = runRenderer (folder, plainArguments);
    ASSERT_EQ (plain.exitCode, 0) << plain.err;
    EXPECT_TRUE (plain.err.isEmpty()) << plain.err;

    const auto processor = morvane::processorInstructionSet();
    for (const char* name : { "SSE2", "avx2", "Avx512" })
    {
        SCOPED_TRACE (name);
        morvane::InstructionSet requested {};
        ASSERT_TRUE (morvane::parseInstructionSet (name, requested));
        auto narrowedArguments = arguments;
        narrowedArguments.addArray ({ "-o", juce::String (name) + ".wav" });
        const auto run = runRenderer (folder, narrowedArguments, "MORVANE_INSTRUCTION_SET=" + juce::String (name));
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.out.contains ("peak"));
        if (requested < processor)
        {
            EXPECT_EQ (run.err, juce::String ("morvane-render: the engine runs narrowed to ")
                                    + morvane::instructionSetName (requested)
                                    + " (MORVANE_INSTRUCTION_SET); the processor has "
                                    + morvane::instructionSetName (processor) + "\n");
        }
        else
        {
            EXPECT_TRUE (run.err.isEmpty()) << "a set the processor has or lacks is not a narrowing: " << run.err;
        }
        juce::MemoryBlock expected, got;
        ASSERT_TRUE (folder.getChildFile ("plain.wav").loadFileAsData (expected));
        ASSERT_TRUE (folder.getChildFile (juce::String (name) + ".wav").loadFileAsData (got));
        EXPECT_TRUE (got == expected) << "the samples differ from the processor's own set";
    }
}

TEST_F (RenderCommand, ErrorsExitWithOneLineAndLeaveNoOutputBehind)
{
    struct Case
    {
        const char* name;
        std::function<juce::StringArray (const juce::File&)> prepare; // makes the files, returns the arguments
        int exitCode;
        const char* errorContains;
    };

    const auto stereoInput = [] (const juce::File& dir)
    { return writeAudio (dir.getChildFile ("in.wav"), makeSignal (2, 2000), 48000.0, 16); };

    const Case cases[] = {
        { "missing input",
          [] (const juce::File&) {
              return juce::StringArray { "missing.wav", "-o", "out.wav" };
          },
          2, "does not exist" },
        { "input is a folder",
          [] (const juce::File& dir)
          {
              dir.getChildFile ("sub").createDirectory();
              return juce::StringArray { "sub", "-o", "out.wav" };
          },
          2, "is a folder" },
        { "not audio",
          [] (const juce::File& dir)
          {
              dir.getChildFile ("in.wav").replaceWithText ("not a wave file at all");
              return juce::StringArray { "in.wav", "-o", "out.wav" };
          },
          1, "not a WAV or AIFF file" },
        { "four channels",
          [] (const juce::File& dir)
          {
              writeAudio (dir.getChildFile ("in.wav"), makeSignal (4, 1000), 48000.0, 16);
              return juce::StringArray { "in.wav", "-o", "out.wav" };
          },
          1, "has 4 channels" },
        { "output is the input",
          [=] (const juce::File& dir)
          {
              stereoInput (dir);
              return juce::StringArray { "in.wav", "-o", "./sub/../in.wav" };
          },
          2, "is the input file" },
        { "output is the input through a link",
          [=] (const juce::File& dir)
          {
              stereoInput (dir);
              dir.getChildFile ("in.wav").createSymbolicLink (dir.getChildFile ("link.wav"), true);
              return juce::StringArray { "link.wav", "-o", "in.wav" };
          },
          2, "is the input file" },
        { "output folder missing",
          [=] (const juce::File& dir)
          {
              stereoInput (dir);
              return juce::StringArray { "in.wav", "-o", "nowhere/out.wav" };
          },
          1, "does not exist" },
        { "output folder is a file",
          [=] (const juce::File& dir)
          {
              stereoInput (dir);
              return juce::StringArray { "-o", "in.wav/out.wav" };
          },
          1, "does not exist" },
        { "output is a folder",
          [=] (const juce::File& dir)
          {
              dir.getChildFile ("out.wav").createDirectory();
              return juce::StringArray { "-o", "out.wav" };
          },
          1, "is a folder" },
        { "unknown parameter",
          [] (const juce::File&) {
              return juce::StringArray { "-o", "out.wav", "--set", "wetness=1" };
          },
          2, "valid IDs:" },
        { "unreadable value",
          [] (const juce::File&) {
              return juce::StringArray { "-o", "out.wav", "--set", "quality=best" };
          },
          2, "quality takes Low, Standard, High" },
        { "layout does not fit the input",
          [=] (const juce::File& dir)
          {
              stereoInput (dir);
              return juce::StringArray { "in.wav", "-o", "out.wav", "--layout", "mono-lcr" };
          },
          2, "takes 1-channel input" },
        { "layout does not fit the demo",
          [] (const juce::File&) {
              return juce::StringArray { "-o", "out.wav", "--layout", "lcr-lcr" };
          },
          2, "use mono-stereo or mono-lcr" },
        { "demo options with a file",
          [=] (const juce::File& dir)
          {
              stereoInput (dir);
              return juce::StringArray { "in.wav", "-o", "out.wav", "--seconds", "2" };
          },
          2, "demo only" },
        { "missing state",
          [] (const juce::File&) {
              return juce::StringArray { "-o", "out.wav", "--state", "none.state" };
          },
          2, "does not exist" },
        { "foreign state",
          [] (const juce::File& dir)
          {
              dir.getChildFile ("other.state").replaceWithText ("<OtherPlugin gain=\"1\"/>");
              return juce::StringArray { "-o", "out.wav", "--state", "other.state" };
          },
          1, "is not a Morvane state" },
        { "no preset file",
          [] (const juce::File&) {
              return juce::StringArray { "-o", "out.wav", "--preset", "Wide" };
          },
          1, "No user preset file" },
        { "unknown preset",
          [] (const juce::File& dir)
          {
              writeUserPresets (dir,
                                "<MorvanePresets current=\"\"><Preset name=\"Warm\" amount=\"0.5\"/></MorvanePresets>");
              return juce::StringArray { "-o", "out.wav", "--preset", "Wide" };
          },
          1, "No user preset named" },
        { "missing preset file",
          [] (const juce::File&) {
              return juce::StringArray { "-o", "out.wav", "--preset-file", "none.morvanepreset" };
          },
          1, "No preset file at" },
        { "damaged preset file",
          [] (const juce::File& dir)
          {
              dir.getChildFile ("cut.morvanepreset").replaceWithText ("<Preset name=\"Cut\" amount=\"0.");
              return juce::StringArray { "-o", "out.wav", "--preset-file", "cut.morvanepreset" };
          },
          1, "not a Morvane preset file" },
        { "state folder missing",
          [] (const juce::File&) {
              return juce::StringArray { "-o", "out.wav", "--save-state", "nowhere/final.state" };
          },
          1, "--save-state" },
        { "state over the output",
          [] (const juce::File&) {
              return juce::StringArray { "-o", "out.wav", "--save-state", "out.wav" };
          },
          2, "would overwrite" },
        { "bad option",
          [] (const juce::File&) {
              return juce::StringArray { "-o", "out.wav", "--bits", "12" };
          },
          2, "--bits takes 16, 24 or 32" },
        { "input at 1 Hz",
          [] (const juce::File& dir)
          {
              writeAudio (dir.getChildFile ("in.wav"), makeSignal (2, 100), 1.0, 16);
              return juce::StringArray { "in.wav", "-o", "out.wav" };
          },
          1, "has a sample rate of 1 Hz; the renderer takes sample rates from 8000 to 768000 Hz" },
        { "input at 2 kHz",
          [] (const juce::File& dir)
          {
              writeAudio (dir.getChildFile ("in.wav"), makeSignal (1, 1000), 2000.0, 16);
              return juce::StringArray { "in.wav", "-o", "out.wav" };
          },
          1, "has a sample rate of 2000 Hz; the renderer takes sample rates from 8000 to 768000 Hz" },
        { "input just under the range",
          [] (const juce::File& dir)
          {
              writeAudio (dir.getChildFile ("in.wav"), makeSignal (1, 1000), 7999.0, 24, true);
              return juce::StringArray { "in.wav", "-o", "out.wav" };
          },
          1, "has a sample rate of 7999 Hz" },
        { "input above the range",
          [] (const juce::File& dir)
          {
              writeAudio (dir.getChildFile ("in.wav"), makeSignal (2, 1000), 768001.0, 16);
              return juce::StringArray { "in.wav", "-o", "out.wav" };
          },
          1, "has a sample rate of 768001 Hz; the renderer takes sample rates from 8000 to 768000 Hz" },
        { "demo rate under the range",
          [] (const juce::File&) {
              return juce::StringArray { "-o", "out.wav", "--rate", "7999" };
          },
          2, "--rate takes a whole number of Hz from 8000 to 768000 Hz" },
        { "demo rate above the range",
          [] (const juce::File&) {
              return juce::StringArray { "-o", "out.wav", "--rate", "768001" };
          },
          2, "from 8000 to 768000 Hz" },
    };

    for (const auto& c : cases)
    {
        // Once with no output yet, once with an earlier render in its place that must survive.
        for (const bool earlierOutput : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (earlierOutput ? " (earlier output)" : ""));
            folder.deleteRecursively();
            folder.createDirectory();

            const auto args = c.prepare (folder);
            const auto outputFile = folder.getChildFile ("out.wav");
            const bool outputIsFile = ! outputFile.isDirectory();
            if (earlierOutput && outputIsFile)
                outputFile.replaceWithText ("earlier render");

            const auto inputFile = folder.getChildFile ("in.wav");
            const auto inputBefore = inputFile.existsAsFile() ? inputFile.loadFileAsString() : juce::String();
            const auto filesBefore = listFolder();

            const auto run = runRenderer (folder, args);
            EXPECT_EQ (run.exitCode, c.exitCode) << run.err;
            EXPECT_TRUE (run.err.startsWith ("morvane-render: ")) << run.err;
            EXPECT_TRUE (run.err.contains (c.errorContains)) << run.err;
            EXPECT_EQ (run.err.trimEnd().indexOfChar ('\n'), -1) << "one line: " << run.err;
            EXPECT_TRUE (run.out.isEmpty()) << run.out;

            // Nothing new or half-written anywhere, hidden temporary files included.
            EXPECT_EQ (listFolder(), filesBefore);
            if (outputIsFile)
            {
                EXPECT_EQ (outputFile.existsAsFile() ? outputFile.loadFileAsString() : juce::String(),
                           earlierOutput ? "earlier render" : "");
            }
            if (inputBefore.isNotEmpty())
            {
                EXPECT_EQ (inputFile.loadFileAsString(), inputBefore);
            }
        }
    }
}

TEST_F (RenderCommand, InputsWhoseHeadersLieRenderTheFramesTheFileHolds)
{
    using namespace damaged;
    constexpr int frames = 200; // in every file before it is damaged
    constexpr juce::uint32 leftOpen = 0xffffffffu;

    struct Case
    {
        const char* name;
        bool aiff;
        std::function<void (juce::MemoryBlock&)> damage;
        int exitCode;
        int framesRendered;               // when it renders
        std::vector<const char*> message; // the one stderr line holds all of these; none: stderr stays empty
        bool acceptTruncated = false;
        bool trailingChunk = false;
        int framesInFile = frames;
    };

    const auto none = [] (juce::MemoryBlock&) {};

    const Case cases[] = {
        // WAV: the length left open is read to the end, with a note.
        { "wav intact", false, none, 0, frames, {} },
        { "wav data size 0xFFFFFFFF",
          false,
          [=] (auto& f) { setLittleEndian32 (f, 40, leftOpen); },
          0,
          frames,
          { "note: ", "the header leaves the length open (data chunk size 0xFFFFFFFF)",
            "the file holds 200 frames (0.004 s)" } },
        { "wav data size 0",
          false,
          [] (auto& f) { setLittleEndian32 (f, 40, 0); },
          0,
          frames,
          { "note: ", "(data chunk size 0)", "the file holds 200 frames" } },
        { "wav data and RIFF sizes 0xFFFFFFFF (streamed)",
          false,
          [=] (auto& f)
          {
              setLittleEndian32 (f, 4, leftOpen);
              setLittleEndian32 (f, 40, leftOpen);
          },
          0,
          frames,
          { "(data chunk size 0xFFFFFFFF)", "holds 200 frames" } },
        { "wav data size 0xFFFFFFFF, ends mid-frame",
          false,
          [=] (auto& f)
          {
              setLittleEndian32 (f, 40, leftOpen);
              cut (f, wavDataStart + 150 * frameBytes + 3);
          },
          0,
          150,
          { "(data chunk size 0xFFFFFFFF)", "holds 150 frames",
            "its last 3 bytes are less than a whole frame and left out" } },
        // WAV cut short: refused, or rendered as far as it goes when asked.
        { "wav cut after the header",
          false,
          [] (auto& f) { cut (f, wavDataStart); },
          1,
          0,
          { "in.wav is cut short: its header claims 200 frames (0.004 s), the file holds 0 frames",
            "nothing was written", "--accept-truncated" } },
        { "wav cut mid-frame",
          false,
          [] (auto& f) { cut (f, wavDataStart + 100 * frameBytes + 2); },
          1,
          0,
          { "is cut short", "claims 200 frames", "holds 100 frames" } },
        { "wav cut mid-data",
          false,
          [] (auto& f) { cut (f, wavDataStart + 120 * frameBytes); },
          1,
          0,
          { "is cut short", "claims 200 frames", "holds 120 frames" } },
        { "wav cut mid-data, accepted",
          false,
          [] (auto& f) { cut (f, wavDataStart + 120 * frameBytes); },
          0,
          120,
          { "note: ", "is cut short: its header claims 200 frames (0.004 s), the file holds 120 frames" },
          true },
        { "wav cut mid-frame, accepted",
          false,
          [] (auto& f) { cut (f, wavDataStart + 100 * frameBytes + 2); },
          0,
          100,
          { "holds 100 frames", "last 2 bytes are less than a whole frame" },
          true },
        { "wav cut after the header, accepted",
          false,
          [] (auto& f) { cut (f, wavDataStart); },
          0,
          0,
          { "claims 200 frames", "holds 0 frames" },
          true },
        // WAV sizes that do not change the audio.
        { "wav partial last frame",
          false,
          [] (auto& f)
          {
              setLittleEndian32 (f, 40, frames * frameBytes - 2);
              cut (f, wavDataStart + frames * frameBytes - 2);
          },
          0,
          frames - 1,
          { "in.wav: its last 2 bytes are less than a whole frame and left out" } },
        { "wav RIFF size 0xFFFFFFFF", false, [=] (auto& f) { setLittleEndian32 (f, 4, leftOpen); }, 0, frames, {} },
        { "wav RIFF size 0", false, [] (auto& f) { setLittleEndian32 (f, 4, 0); }, 0, frames, {} },
        { "wav RIFF size past the end", false, [] (auto& f) { setLittleEndian32 (f, 4, 100000); }, 0, frames, {} },
        { "wav chunk after the data", false, none, 0, frames, {}, false, true },
        { "wav empty data chunk before another chunk", false, none, 0, 0, {}, false, true, 0 },
        { "wav format chunk size 0",
          false,
          [] (auto& f) { setLittleEndian32 (f, 16, 0); },
          1,
          0,
          { "in.wav is damaged: its format chunk or its audio chunk cannot be found" } },
        // AIFF: the COMM frame count and the SSND size.
        { "aiff intact", true, none, 0, frames, {} },
        { "aiff frame count and SSND size 0",
          true,
          [] (auto& f)
          {
              setBigEndian32 (f, 22, 0);
              setBigEndian32 (f, 42, 0);
          },
          0,
          frames,
          { "note: ", "the header leaves the length open (COMM frame count 0)", "the file holds 200 frames" } },
        { "aiff frame count and SSND size 0xFFFFFFFF",
          true,
          [=] (auto& f)
          {
              setBigEndian32 (f, 22, leftOpen);
              setBigEndian32 (f, 42, leftOpen);
          },
          0,
          frames,
          { "(COMM frame count 0xFFFFFFFF)", "holds 200 frames" } },
        { "aiff frame count 0, SSND size right",
          true,
          [] (auto& f) { setBigEndian32 (f, 22, 0); },
          0,
          frames,
          { "(COMM frame count 0)", "holds 200 frames" } },
        { "aiff SSND size 0xFFFFFFFF, frame count right",
          true,
          [=] (auto& f) { setBigEndian32 (f, 42, leftOpen); },
          0,
          frames,
          {} },
        { "aiff lengths 0, ends mid-frame",
          true,
          [] (auto& f)
          {
              setBigEndian32 (f, 22, 0);
              setBigEndian32 (f, 42, 0);
              cut (f, aiffDataStart + 150 * frameBytes + 2);
          },
          0,
          150,
          { "(COMM frame count 0)", "holds 150 frames", "last 2 bytes are less than a whole frame" } },
        { "aiff cut after the header",
          true,
          [] (auto& f) { cut (f, aiffDataStart); },
          1,
          0,
          { "in.aiff is cut short", "claims 200 frames", "holds 0 frames" } },
        { "aiff cut mid-data",
          true,
          [] (auto& f) { cut (f, aiffDataStart + 120 * frameBytes + 1); },
          1,
          0,
          { "is cut short", "claims 200 frames", "holds 120 frames" } },
        { "aiff cut mid-data, accepted",
          true,
          [] (auto& f) { cut (f, aiffDataStart + 120 * frameBytes + 1); },
          0,
          120,
          { "note: ", "is cut short", "claims 200 frames", "holds 120 frames" },
          true },
        { "aiff frame count beyond the SSND chunk",
          true,
          [] (auto& f) { setBigEndian32 (f, 22, 300); },
          1,
          0,
          { "claims 300 frames", "holds 200 frames" } },
        { "aiff FORM size 0xFFFFFFFF", true, [=] (auto& f) { setBigEndian32 (f, 4, leftOpen); }, 0, frames, {} },
        { "aiff chunk after the sound data", true, none, 0, frames, {}, false, true },
        { "aiff COMM chunk size 0", true, [] (auto& f) { setBigEndian32 (f, 16, 0); }, 1, 0, { "in.aiff is damaged" } },
    };

    // What each rendered length must equal: the same processing of an intact file holding just those frames.
    std::map<int, juce::AudioBuffer<float>> references;
    const auto referenceFor = [&] (int length) -> const juce::AudioBuffer<float>&
    {
        if (references.count (length) == 0)
        {
            const auto data = makeFile (false, length, false);
            EXPECT_TRUE (folder.getChildFile ("reference.wav").replaceWithData (data.getData(), data.getSize()));
            const auto run = runRenderer (folder, { "reference.wav", "-o", "reference-out.wav", "--tail", "0" });
            EXPECT_EQ (run.exitCode, 0) << run.err;
            const auto rendered = readAudio (folder.getChildFile ("reference-out.wav"));
            references[length] = rendered ? rendered->buffer : juce::AudioBuffer<float>();
        }
        return references[length];
    };

    const auto work = folder.getChildFile ("work");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        static const juce::AudioBuffer<float> noReference;
        const auto& reference = c.exitCode == 0 ? referenceFor (c.framesRendered) : noReference;

        work.deleteRecursively();
        ASSERT_TRUE (work.createDirectory());
        auto data = makeFile (c.aiff, c.framesInFile, c.trailingChunk);
        c.damage (data);
        const auto inputName = c.aiff ? "in.aiff" : "in.wav";
        ASSERT_TRUE (work.getChildFile (inputName).replaceWithData (data.getData(), data.getSize()));

        juce::StringArray args { inputName, "-o", "out.wav", "--tail", "0" };
        if (c.acceptTruncated)
            args.add ("--accept-truncated");
        const auto run = runRenderer (work, args);

        EXPECT_EQ (run.exitCode, c.exitCode) << run.err;
        if (c.message.empty())
        {
            EXPECT_TRUE (run.err.isEmpty()) << run.err;
        }
        else
        {
            EXPECT_TRUE (run.err.startsWith ("morvane-render: ")) << run.err;
            EXPECT_EQ (run.err.trimEnd().indexOfChar ('\n'), -1) << "one line: " << run.err;
            for (const auto* part : c.message)
                EXPECT_TRUE (run.err.contains (part)) << "missing '" << part << "' in: " << run.err;
        }

        if (c.exitCode != 0)
        {
            // Nothing written, hidden temporary files included.
            EXPECT_TRUE (run.out.isEmpty()) << run.out;
            EXPECT_EQ (work.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
            continue;
        }

        const auto rendered = readAudio (work.getChildFile ("out.wav"));
        EXPECT_TRUE (rendered.has_value());
        EXPECT_EQ (reference.getNumSamples(), c.framesRendered);
        if (! rendered || rendered->buffer.getNumSamples() != c.framesRendered
            || reference.getNumSamples() != c.framesRendered)
        {
            ADD_FAILURE() << "rendered " << (rendered ? rendered->buffer.getNumSamples() : -1) << " frames, expected "
                          << c.framesRendered;
            continue;
        }

        int firstDifference = -1;
        for (int i = c.framesRendered; --i >= 0;)
            for (int ch = 0; ch < 2; ++ch)
                if (rendered->buffer.getSample (ch, i) != reference.getSample (ch, i))
                    firstDifference = i;
        EXPECT_EQ (firstDifference, -1) << "the rendered audio differs from the frames the file holds";
    }
}

TEST_F (RenderCommand, StateIsLoadedBeforeSetAndSavedAfterIt)
{
    const auto first = runRenderer (folder, { "-o", "a.wav", "--seconds", "0.2", "--set", "quality=High", "--set",
                                              "haloHpf=800", "--save-state", "first.state" });
    ASSERT_EQ (first.exitCode, 0) << first.err;

    const auto second = runRenderer (folder, { "-o", "b.wav", "--seconds", "0.2", "--state", "first.state", "--set",
                                               "haloHpf=300", "--save-state", "second.state" });
    ASSERT_EQ (second.exitCode, 0) << second.err;

    auto load = [&] (const char* name)
    {
        auto processor = std::make_unique<MorvaneAudioProcessor>();
        juce::MemoryBlock blob;
        EXPECT_TRUE (folder.getChildFile (name).loadFileAsData (blob));
        processor->setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        return processor;
    };

    const auto firstState = load ("first.state");
    EXPECT_EQ (morvane::test::plain (*firstState, "quality"), 2.0f);
    EXPECT_EQ (morvane::test::plain (*firstState, "haloHpf"), 800.0f);

    const auto secondState = load ("second.state");
    EXPECT_EQ (morvane::test::plain (*secondState, "quality"), 2.0f);   // from the state
    EXPECT_EQ (morvane::test::plain (*secondState, "haloHpf"), 300.0f); // --set wins

    // The plain XML document is accepted as well.
    folder.getChildFile ("text.state")
        .replaceWithText ("<PARAMETERS><PARAM id=\"outputGain\" value=\"-6\"/></PARAMETERS>");
    ASSERT_EQ (runRenderer (folder, { "-o", "c.wav", "--seconds", "0.2", "--state", "text.state", "--save-state",
                                      "third.state" })
                   .exitCode,
               0);
    EXPECT_EQ (morvane::test::plain (*load ("third.state"), "outputGain"), -6.0f);
}

TEST_F (RenderCommand, PresetIsAppliedAfterTheStateAndBeforeSet)
{
    writeUserPresets (folder, "<MorvanePresets current=\"\"><Preset name=\"  Wide \" amount=\"0.9\" spread=\"1\""
                              " quality=\"0\"/></MorvanePresets>");
    const auto presetFile = userPresetFile (folder);
    const auto before = presetFile.loadFileAsString();

    const auto run = runRenderer (folder, { "-o", "p.wav", "--seconds", "0.2", "--preset", "Wide", "--set",
                                            "spread=0.2", "--save-state", "p.state" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    MorvaneAudioProcessor processor;
    juce::MemoryBlock blob;
    ASSERT_TRUE (folder.getChildFile ("p.state").loadFileAsData (blob));
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_FLOAT_EQ (morvane::test::plain (processor, "amount"), 0.9f);
    EXPECT_EQ (morvane::test::plain (processor, "quality"), 0.0f);
    EXPECT_FLOAT_EQ (morvane::test::plain (processor, "spread"), 0.2f); // --set wins over the preset
    EXPECT_EQ (presetFile.loadFileAsString(), before) << "rendering never rewrites the preset file";
}

TEST_F (RenderCommand, PresetFileIsAppliedAfterTheStateAndBeforeSet)
{
    const auto presetFile = folder.getChildFile ("shared.morvanepreset");
    presetFile.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<Preset name=\"Shared\" amount=\"0.9\" spread=\"1\" quality=\"0\"/>\n");
    const auto before = presetFile.loadFileAsString();

    const auto applied =
        runRenderer (folder, { "-o", "p.wav", "--seconds", "0.2", "--preset-file", "shared.morvanepreset", "--set",
                               "spread=0.2", "--save-state", "p.state" });
    ASSERT_EQ (applied.exitCode, 0) << applied.err;

    MorvaneAudioProcessor processor;
    juce::MemoryBlock blob;
    ASSERT_TRUE (folder.getChildFile ("p.state").loadFileAsData (blob));
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_FLOAT_EQ (morvane::test::plain (processor, "amount"), 0.9f);
    EXPECT_EQ (morvane::test::plain (processor, "quality"), 0.0f);
    EXPECT_FLOAT_EQ (morvane::test::plain (processor, "spread"), 0.2f); // --set wins over the preset
    EXPECT_EQ (presetFile.loadFileAsString(), before) << "rendering never rewrites the preset file";
    EXPECT_FALSE (userPresetFile (folder).exists()) << "a preset file is not added to the user presets";
}

TEST_F (RenderCommand, ChartIsWrittenAsTheEditorDrawsIt)
{
    const auto run = runRenderer (folder, { "-o", "demo.wav", "--seconds", "2", "--chart", "chart.png" });

    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto image = juce::ImageFileFormat::loadFrom (folder.getChildFile ("chart.png"));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), morvane::render::chartSize);
    EXPECT_EQ (image.getHeight(), morvane::render::chartSize);

    // The same chart of a silent output (no halo, no source) has no dots: the images must differ.
    const auto silentRun = runRenderer (folder, { "-o", "silent.wav", "--seconds", "2", "--chart", "silent.png",
                                                  "--set", "outputMode=Halo Only", "--set", "amount=0" });
    ASSERT_EQ (silentRun.exitCode, 0) << silentRun.err;
    const auto silent = juce::ImageFileFormat::loadFrom (folder.getChildFile ("silent.png"));
    ASSERT_TRUE (silent.isValid());

    int differing = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            differing += image.getPixelAt (x, y) != silent.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 100);
}

TEST_F (RenderCommand, HelpPrintsTheUsage)
{
    const auto run = runRenderer (folder, { "--help" });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.out.startsWith ("Usage: morvane-render [INPUT] -o OUTPUT.wav"));
    EXPECT_TRUE (listFolder().isEmpty());
}

TEST_F (RenderCommand, VersionPrintsTheReleaseAndTheLicence)
{
    const auto run = runRenderer (folder, { "--version" });
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_EQ (run.out.upToFirstOccurrenceOf ("\n", false, false),
               juce::String ("morvane-render ") + MORVANE_VERSION_FILE_TEXT);
    EXPECT_TRUE (run.out.contains ("GPL-3.0-or-later"));
    EXPECT_TRUE (listFolder().isEmpty());
}

TEST_F (RenderCommand, TheMeasurementSetIsWrittenTheSameOnEveryRunAndAFolderInTheWayIsReported)
{
    const auto first = runRenderer (folder, { "--measurement-set", "set" });
    ASSERT_EQ (first.exitCode, 0) << first.err;
    const auto second = runRenderer (folder, { "--measurement-set", "again" });
    ASSERT_EQ (second.exitCode, 0) << second.err;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    int files = 0;
    for (const auto* item : { "voice", "pluck", "pad", "drums", "centred", "mix" })
        for (const auto& [suffix, channels] :
             { std::pair { "mono", 1 }, std::pair { "stereo", 2 }, std::pair { "lcr", 3 } })
        {
            const auto name = juce::String (item) + "-" + suffix + ".wav";
            SCOPED_TRACE (name);
            const auto file = folder.getChildFile ("set").getChildFile (name);
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (static_cast<int> (reader->numChannels), channels);
            EXPECT_EQ (reader->lengthInSamples, 120000);
            juce::AudioBuffer<float> samples (channels, static_cast<int> (reader->lengthInSamples));
            reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
            EXPECT_NEAR (samples.getMagnitude (0, samples.getNumSamples()), 0.891251f, 1.0e-5f) << "-1 dBFS peak";

            juce::MemoryBlock a, b;
            file.loadFileAsData (a);
            folder.getChildFile ("again").getChildFile (name).loadFileAsData (b);
            EXPECT_TRUE (a == b) << "the same bytes on every run";
            ++files;
        }
    EXPECT_EQ (files, 18);

    ASSERT_TRUE (folder.getChildFile ("taken").replaceWithText ("a file, not a folder"));
    const auto blocked = runRenderer (folder, { "--measurement-set", "taken" });
    EXPECT_EQ (blocked.exitCode, 1);
    EXPECT_TRUE (blocked.err.startsWith ("morvane-render: --measurement-set: ")) << blocked.err;
    EXPECT_EQ (folder.getChildFile ("taken").loadFileAsString(), "a file, not a folder");
}

TEST_F (RenderCommand, AnalyzePrintsTheSideTheBalanceTheLowsAndTheDirectCopy)
{
    const auto run = runRenderer (folder, { "-o", "out.wav", "--seconds", "1", "--analyze" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    for (const auto* line :
         { "side to mid (dry source, output): ", "balance, right against left (placed source, halo): ",
           "below 150 Hz (output against the dry source): ",
           "direct copy in the halo (zero-lag correlation with the high-passed input): " })
        EXPECT_TRUE (run.out.contains (juce::String ("\n") + line)) << line << "\n" << run.out;

    // The demo sits right of centre (Source Pan R:35): the placed source leans right.
    const auto balance = run.out.fromFirstOccurrenceOf ("(placed source, halo): ", false, false);
    EXPECT_TRUE (balance.startsWith ("+")) << balance;
}
