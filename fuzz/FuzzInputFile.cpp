// Arbitrary bytes as an input audio file for morvane-render: opening must either refuse the file
// with a one-line reason and an error status, or give a reader whose length is the whole frames
// the file holds (never more than its bytes can carry) and that reads every one of them.
#include "AudioFiles.h"
#include "FuzzSupport.h"
#include "RenderOptions.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const juce::TemporaryFile scratch (".wav");
    const auto& file = scratch.getFile();
    // replaceWithData deletes the file for an empty input; an empty file is what is meant.
    const bool written = size > 0 ? file.replaceWithData (data, size) : (file.deleteFile() && file.create().wasOk());
    if (! written)
        morvane::fuzz::fail ("the scratch input file could not be written");

    auto input = morvane::render::openInputFile (file);
    if (input.reader == nullptr)
    {
        if (input.error.isEmpty() || input.error.containsAnyOf ("\r\n"))
            morvane::fuzz::fail ("a refused input has no reason, or one that spans lines");
        if (input.exitCode != morvane::render::exitStatus::processing)
            morvane::fuzz::fail ("a refused existing file does not exit with the processing status");
        return 0;
    }

    auto& reader = *input.reader;
    if (reader.lengthInSamples != input.length.frames || reader.lengthInSamples < 0)
        morvane::fuzz::fail ("the reader's length is not the measured length");
    // Every frame takes at least one byte per channel of the file's audio.
    if (reader.lengthInSamples * static_cast<juce::int64> (reader.numChannels) > static_cast<juce::int64> (size))
        morvane::fuzz::fail ("the reader promises more frames than the file's bytes can hold");

    juce::AudioBuffer<float> block (static_cast<int> (reader.numChannels), 256);
    for (juce::int64 start = 0; start < reader.lengthInSamples; start += block.getNumSamples())
    {
        const auto n = static_cast<int> (std::min<juce::int64> (block.getNumSamples(), reader.lengthInSamples - start));
        reader.read (&block, 0, n, start, true, true);
    }
    return 0;
}
