#include "AudioFiles.h"

#include "RenderOptions.h"

#include <filesystem>
#include <system_error>

namespace morvane::render
{
namespace
{
std::filesystem::path toPath (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}

juce::String describe (const std::error_code& error) { return juce::String (error.message()).toLowerCase(); }
} // namespace

//==============================================================================
StagedFile::StagedFile (const juce::File& targetFile) : target (targetFile) {}

StagedFile::~StagedFile()
{
    stream.reset();
    if (! committed && temporary != juce::File())
        temporary.deleteFile();
}

juce::Result StagedFile::open()
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return juce::Result::fail ("cannot write " + target.getFullPathName() + ": the folder "
                                   + folder.getFullPathName() + " does not exist");

    if (target.isDirectory())
        return juce::Result::fail ("cannot write " + target.getFullPathName() + ": it is a folder");

    // A hidden sibling with a random suffix; created exclusively so no other file is ever reused.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto suffix = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).paddedLeft ('0', 16);
        const auto candidate = folder.getChildFile ("." + target.getFileName() + ".tmp-" + suffix.substring (0, 8));

        std::error_code error;
        if (std::filesystem::exists (toPath (candidate), error))
            continue;

        auto opened = std::make_unique<juce::FileOutputStream> (candidate);
        if (opened->failedToOpen())
            return juce::Result::fail ("cannot write in " + folder.getFullPathName() + ": "
                                       + opened->getStatus().getErrorMessage().toLowerCase());

        temporary = candidate;
        stream = std::move (opened);
        return juce::Result::ok();
    }

    return juce::Result::fail ("cannot create a temporary file in " + folder.getFullPathName());
}

juce::Result StagedFile::commit()
{
    if (stream != nullptr)
    {
        stream->flush();
        const auto status = stream->getStatus();
        stream.reset();
        if (status.failed())
            return juce::Result::fail ("writing " + target.getFullPathName() + " failed: " + status.getErrorMessage());
    }

    if (temporary == juce::File() || ! temporary.existsAsFile())
        return juce::Result::fail ("writing " + target.getFullPathName() + " failed: the temporary file is gone");

    // rename() replaces the target in one step, so the old file stays until the new one is whole.
    std::error_code error;
    std::filesystem::rename (toPath (temporary), toPath (target), error);
    if (error)
        return juce::Result::fail ("cannot replace " + target.getFullPathName() + ": " + describe (error));

    committed = true;
    return juce::Result::ok();
}

//==============================================================================
InputFile openInputFile (const juce::File& file)
{
    InputFile input;
    input.exitCode = exitStatus::usage;

    if (! file.exists())
    {
        input.error = "input file " + file.getFullPathName() + " does not exist";
        return input;
    }

    if (file.isDirectory())
    {
        input.error = "input " + file.getFullPathName() + " is a folder, not an audio file";
        return input;
    }

    input.exitCode = exitStatus::processing;

    auto stream = file.createInputStream();
    if (stream == nullptr || stream->failedToOpen())
    {
        input.error = "cannot read " + file.getFullPathName()
                      + (stream != nullptr ? ": " + stream->getStatus().getErrorMessage().toLowerCase() : juce::String());
        return input;
    }

    // Only WAV and AIFF are accepted; each format is tried on the content, whatever the file's name.
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    for (juce::AudioFormat* format : { static_cast<juce::AudioFormat*> (&wav), static_cast<juce::AudioFormat*> (&aiff) })
    {
        if (auto* reader = format->createReaderFor (stream.get(), false))
        {
            stream.release(); // now owned by the reader
            input.reader.reset (reader);
            break;
        }
        stream->setPosition (0);
    }

    if (input.reader == nullptr)
    {
        input.error = file.getFullPathName() + " is not a WAV or AIFF file this renderer can read";
        return input;
    }

    const auto numChannels = static_cast<int> (input.reader->numChannels);
    if (numChannels < 1 || numChannels > 3)
    {
        input.error = file.getFullPathName() + " has " + juce::String (numChannels)
                      + " channels; the renderer takes 1 (mono), 2 (stereo) or 3 (left, right, centre)";
        input.reader.reset();
        return input;
    }

    if (input.reader->lengthInSamples < 0 || ! (input.reader->sampleRate > 0.0))
    {
        input.error = file.getFullPathName() + " has no valid length or sample rate";
        input.reader.reset();
        return input;
    }

    input.exitCode = exitStatus::success;
    return input;
}

//==============================================================================
WavOutput::WavOutput (const juce::File& target) : staged (target) {}

WavOutput::~WavOutput() = default;

juce::Result WavOutput::open (double sampleRate, int channels, int bitsPerSample)
{
    if (const auto opened = staged.open(); opened.failed())
        return opened;

    const auto channelSet = channels == 3 ? juce::AudioChannelSet::createLCR() : juce::AudioChannelSet::stereo();
    stream = staged.getStream();

    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (stream, sampleRate, channelSet, bitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        stream = nullptr;
        return juce::Result::fail ("cannot write a " + juce::String (bitsPerSample) + "-bit WAV file at "
                                   + juce::String (sampleRate) + " Hz");
    }

    staged.releaseStream().release(); // the writer deletes the stream
    numChannels = channels;
    return juce::Result::ok();
}

bool WavOutput::write (const juce::AudioBuffer<float>& block, int numSamples)
{
    if (writer == nullptr)
        return false;

    return writer->writeFromFloatArrays (block.getArrayOfReadPointers(), numChannels, numSamples)
           && stream->getStatus().wasOk();
}

juce::Result WavOutput::commit()
{
    if (writer == nullptr)
        return juce::Result::fail ("the output was never opened");

    // flush() rewrites the header with the final length; the stream reports any failed write.
    const bool flushed = writer->flush();
    const auto status = stream->getStatus();
    writer.reset();
    stream = nullptr;

    if (! flushed || status.failed())
        return juce::Result::fail ("writing " + staged.getTarget().getFullPathName()
                                   + " failed: " + (status.failed() ? status.getErrorMessage() : juce::String ("cannot finish the header")));

    return staged.commit();
}

//==============================================================================
bool isSameFile (const juce::File& a, const juce::File& b)
{
    std::error_code error;
    if (std::filesystem::equivalent (toPath (a), toPath (b), error))
        return true;

    const auto canonicalA = std::filesystem::weakly_canonical (toPath (a), error);
    if (error)
        return a == b;
    const auto canonicalB = std::filesystem::weakly_canonical (toPath (b), error);
    if (error)
        return a == b;

    return canonicalA == canonicalB;
}
} // namespace morvane::render
