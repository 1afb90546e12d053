#pragma once

#include "presets/AtomicFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace morvane::render
{
/**
    The length of an input's audio as its header gives it, against what the file holds. The frames
    read are always the whole frames the file holds, bounded by the header's count when it has one.
*/
struct InputLength
{
    enum class Verdict
    {
        agrees,  // the header's length is there in full
        unknown, // the header leaves the length open (0 or 0xFFFFFFFF): read to the end of the file
        cutShort // the header promises more frames than the file holds: the file is damaged
    };

    Verdict verdict = Verdict::agrees;
    juce::int64 frames = 0;        // the frames read
    juce::int64 claimedFrames = 0; // the header's count, when it gives one
    juce::int64 leftoverBytes = 0; // bytes after the last whole frame, left out
    juce::String unknownField;     // the field that left the length open, with its value

    /** One line for stderr about what the header claims and what the file holds; empty when they agree. */
    juce::String describe (const juce::File& file, double sampleRate) const;
};

/** An open input file. */
struct InputFile
{
    std::unique_ptr<juce::AudioFormatReader> reader; // its lengthInSamples is length.frames
    InputLength length;
    juce::String error; // one line when the file could not be opened
    int exitCode = 0;   // the exit status the error calls for
};

/**
    Opens a WAV or AIFF file. Missing files are usage errors; unreadable or undecodable ones are processing
    errors. The audio's length comes from the file, not from the size fields alone: a header that leaves
    the length open or promises more than the file holds is read up to the file's last whole frame.
*/
InputFile openInputFile (const juce::File& file);

/** Writes a WAV file (16 or 24-bit integer or 32-bit float) through an AtomicFile: the target is replaced
    only once the new file is whole. */
class WavOutput
{
public:
    explicit WavOutput (const juce::File& target);
    ~WavOutput();

    /** Opens the temporary file and the WAV writer for the channels of a layout's output bus (stereo or
        left, right, centre). */
    juce::Result open (double sampleRate, const juce::AudioChannelSet& channels, int bitsPerSample);

    /** Appends numSamples from the first channels of block. */
    bool write (const juce::AudioBuffer<float>& block, int numSamples);

    /** Finishes the file and renames it over the target. */
    juce::Result commit();

private:
    AtomicFile staged;
    juce::FileOutputStream* stream = nullptr; // owned by writer
    std::unique_ptr<juce::AudioFormatWriter> writer;
    int numChannels = 0;
};

/** True when both paths name the same file, following links; a path that does not exist only equals itself. */
bool isSameFile (const juce::File& a, const juce::File& b);
} // namespace morvane::render
