#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace morvane::render
{
/**
    A file written beside its target under a hidden temporary name and renamed over the target
    only on commit, so a failed or interrupted run never leaves a partial or truncated target.
    The temporary file is deleted unless committed.
*/
class StagedFile
{
public:
    explicit StagedFile (const juce::File& target);
    ~StagedFile();

    /** Creates the temporary file and opens a stream on it; fails with a one-line reason. */
    juce::Result open();

    /** The open stream, or nullptr before open() or after release. */
    juce::FileOutputStream* getStream() const noexcept { return stream.get(); }

    /** Hands the stream to an owner that will delete it (a format writer); keep a raw pointer to check it. */
    std::unique_ptr<juce::FileOutputStream> releaseStream() noexcept { return std::move (stream); }

    /** Closes any stream still held and renames the temporary file over the target. */
    juce::Result commit();

    const juce::File& getTarget() const noexcept { return target; }
    const juce::File& getTemporaryFile() const noexcept { return temporary; }

private:
    juce::File target;
    juce::File temporary;
    std::unique_ptr<juce::FileOutputStream> stream;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (StagedFile)
};

/** An open input file. */
struct InputFile
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String error; // one line when the file could not be opened
    int exitCode = 0;   // the exit status the error calls for
};

/** Opens a WAV or AIFF file. Missing files are usage errors; unreadable or undecodable ones are processing errors. */
InputFile openInputFile (const juce::File& file);

/** Writes a WAV file through a StagedFile: 16 or 24-bit integer or 32-bit float. */
class WavOutput
{
public:
    explicit WavOutput (const juce::File& target);
    ~WavOutput();

    /** Opens the temporary file and the WAV writer for 2 (stereo) or 3 (left, right, centre) channels. */
    juce::Result open (double sampleRate, int numChannels, int bitsPerSample);

    /** Appends numSamples from the first channels of block. */
    bool write (const juce::AudioBuffer<float>& block, int numSamples);

    /** Finishes the file and renames it over the target. */
    juce::Result commit();

private:
    StagedFile staged;
    juce::FileOutputStream* stream = nullptr; // owned by writer
    std::unique_ptr<juce::AudioFormatWriter> writer;
    int numChannels = 0;
};

/** True when both paths name the same file, following links; a path that does not exist only equals itself. */
bool isSameFile (const juce::File& a, const juce::File& b);
} // namespace morvane::render
