#include "AudioFiles.h"

#include "RenderOptions.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace morvane::render
{
namespace
{
std::filesystem::path toPath (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}

juce::String describe (const std::error_code& error) { return juce::String (error.message()).toLowerCase(); }

//==============================================================================
// The size fields of WAV and AIFF headers are written when a recording starts and corrected when
// it ends, so a recorder that stops abnormally leaves them at a placeholder (0 or 0xFFFFFFFF), and a
// copy that breaks off leaves them promising more than the file holds. JUCE's readers take the
// fields at their word and pad with silence. The chunk walk below finds where the audio starts and
// how many bytes of it the file really holds; JUCE's parser is then shown a header corrected to that
// length, and decodes as usual.

/** Reads fixed-size fields at absolute offsets of the input. */
class FieldReader
{
public:
    explicit FieldReader (juce::InputStream& s) : stream (s), fileSize (s.getTotalLength()) {}

    bool read (juce::int64 offset, void* dest, int numBytes)
    {
        return offset >= 0 && offset + numBytes <= fileSize && stream.setPosition (offset)
               && stream.read (dest, numBytes) == numBytes;
    }

    juce::uint64 unsignedAt (juce::int64 offset, int numBytes, bool bigEndian)
    {
        juce::uint8 bytes[8] {};
        if (! read (offset, bytes, numBytes))
            return 0;

        juce::uint64 value = 0;
        for (int i = 0; i < numBytes; ++i)
            value |= static_cast<juce::uint64> (bytes[bigEndian ? numBytes - 1 - i : i]) << (8 * i);
        return value;
    }

    bool idAt (juce::int64 offset, const char* id)
    {
        char bytes[4] {};
        return read (offset, bytes, 4) && std::memcmp (bytes, id, 4) == 0;
    }

    /** True when the bytes from offset to the end are whole chunks with printable names and nothing else. */
    bool isChunksToTheEnd (juce::int64 offset, bool bigEndian)
    {
        while (offset < fileSize)
        {
            juce::uint8 id[4] {};
            if (! read (offset, id, 4))
                return false;
            for (const auto c : id)
                if (c < 0x20 || c > 0x7e)
                    return false;

            const auto size = static_cast<juce::int64> (unsignedAt (offset + 4, 4, bigEndian));
            const auto end = offset + 8 + size;
            if (offset + 8 > fileSize || end > fileSize)
                return false;
            offset = end + ((size & 1) != 0 && end < fileSize ? 1 : 0);
        }
        return true;
    }

    juce::InputStream& stream;
    const juce::int64 fileSize;
};

constexpr juce::uint64 maxUint32 = 0xffffffffu;

bool isLengthLeftOpen (juce::uint64 value, juce::uint64 allOnes) { return value == 0 || value == allOnes; }

juce::String describeSizeValue (juce::uint64 value)
{
    return value == 0 ? juce::String ("0") : "0x" + juce::String::toHexString (static_cast<juce::int64> (value)).toUpperCase();
}

/** Bytes shown to JUCE's parser in place of a header field. */
struct HeaderPatch
{
    juce::int64 offset = 0;
    juce::uint8 bytes[8] {};
    int size = 0;
};

HeaderPatch makePatch (juce::int64 offset, juce::uint64 value, int size, bool bigEndian)
{
    HeaderPatch patch;
    patch.offset = offset;
    patch.size = size;
    for (int i = 0; i < size; ++i)
        patch.bytes[bigEndian ? size - 1 - i : i] = static_cast<juce::uint8> (value >> (8 * i));
    return patch;
}

/** A stream over the input file that shows a few header fields replaced. */
class PatchedInputStream final : public juce::InputStream
{
public:
    PatchedInputStream (std::unique_ptr<juce::InputStream> sourceStream, std::vector<HeaderPatch> headerPatches)
        : source (std::move (sourceStream)), patches (std::move (headerPatches))
    {
        for (const auto& patch : patches)
            patchesEnd = std::max (patchesEnd, patch.offset + patch.size);
    }

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

    int read (void* dest, int numBytes) override
    {
        const auto start = source->getPosition();
        const int numRead = source->read (dest, numBytes);
        if (start >= patchesEnd)
            return numRead;

        auto* bytes = static_cast<juce::uint8*> (dest);
        for (const auto& patch : patches)
            for (int i = 0; i < patch.size; ++i)
                if (const auto at = patch.offset + i - start; at >= 0 && at < numRead)
                    bytes[at] = patch.bytes[i];
        return numRead;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    std::vector<HeaderPatch> patches;
    juce::int64 patchesEnd = 0;
};

/** What the chunk walk found, and the header fields that hold sizes. */
struct ChunkScan
{
    enum class Container
    {
        riff,
        rf64,
        aiff
    };

    Container container = Container::riff;
    bool understood = false; // a format chunk and a data chunk were found
    juce::int64 dataStart = 0;
    int bytesPerFrame = 0;
    std::optional<juce::uint64> dataBytes;  // the data chunk's size in audio bytes, when it gives one
    std::optional<juce::uint64> frameCount; // AIFF's COMM frame count, when it gives one
    juce::String openField;                 // the field that left the length open, with its value
    bool openFieldIsZero = false;

    juce::int64 containerSizeOffset = 4; // RIFF or FORM size, or the ds64 chunk's RIFF size
    juce::uint64 containerSize = 0;
    juce::int64 dataSizeOffset = -1; // data size (the ds64 one in RF64), or SSND size
    juce::int64 frameCountOffset = -1;
    juce::uint64 ssndPrefix = 0;     // SSND bytes before the audio: offset and block size fields, then the offset
    juce::int64 headerEnd = 0;       // where the format chunk and the data chunk's header end
};

ChunkScan scanWav (FieldReader& in, bool isRF64)
{
    ChunkScan scan;
    scan.container = isRF64 ? ChunkScan::Container::rf64 : ChunkScan::Container::riff;
    scan.containerSize = in.unsignedAt (4, 4, false);
    if (! in.idAt (8, "WAVE"))
        return scan;

    std::optional<juce::uint64> ds64DataSize;
    bool hasFormat = false, hasData = false;

    for (juce::int64 position = 12; position + 8 <= in.fileSize && ! (hasFormat && hasData);)
    {
        const auto size = in.unsignedAt (position + 4, 4, false);
        const auto body = position + 8;
        auto next = body + static_cast<juce::int64> (size + (size & 1));

        if (isRF64 && in.idAt (position, "ds64") && size >= 28)
        {
            scan.containerSizeOffset = body;
            scan.containerSize = in.unsignedAt (body, 8, false);
            scan.dataSizeOffset = body + 8;
            ds64DataSize = in.unsignedAt (body + 8, 8, false);
        }
        else if (in.idAt (position, "fmt ") && size >= 16)
        {
            const auto channels = static_cast<int> (in.unsignedAt (body + 2, 2, false));
            const auto bits = static_cast<int> (in.unsignedAt (body + 14, 2, false));
            if (bits == 0 || bits > 64) // a compressed stream: left to the format reader as it is
                return scan;
            scan.bytesPerFrame = channels * bits / 8;
            scan.headerEnd = std::max (scan.headerEnd, body + static_cast<juce::int64> (size));
            hasFormat = true;
        }
        else if (in.idAt (position, "data"))
        {
            if (isRF64 && ! ds64DataSize)
                return scan;

            hasData = true;
            scan.dataStart = body;
            scan.headerEnd = std::max (scan.headerEnd, body);

            const auto declared = isRF64 ? *ds64DataSize : size;
            if (! isRF64)
                scan.dataSizeOffset = position + 4;

            // A size of 0 followed by nothing but whole chunks is an empty recording, not an open length.
            const auto allOnes = isRF64 ? ~juce::uint64 {} : maxUint32;
            if (isLengthLeftOpen (declared, allOnes) && ! (declared == 0 && in.isChunksToTheEnd (body, false)))
            {
                scan.openField = juce::String (isRF64 ? "ds64 data size " : "data chunk size ") + describeSizeValue (declared);
                scan.openFieldIsZero = declared == 0;
                break; // the audio runs to the end of the file
            }

            scan.dataBytes = declared;
            if (declared > static_cast<juce::uint64> (in.fileSize - body))
                break;
            next = body + static_cast<juce::int64> (declared + (declared & 1));
        }

        position = next;
    }

    scan.understood = hasFormat && hasData && scan.bytesPerFrame > 0;
    return scan;
}

ChunkScan scanAiff (FieldReader& in)
{
    ChunkScan scan;
    scan.container = ChunkScan::Container::aiff;
    scan.containerSize = in.unsignedAt (4, 4, true);
    if (! in.idAt (8, "AIFF") && ! in.idAt (8, "AIFC"))
        return scan;

    bool hasFormat = false, hasData = false;

    for (juce::int64 position = 12; position + 8 <= in.fileSize && ! (hasFormat && hasData);)
    {
        const auto size = in.unsignedAt (position + 4, 4, true);
        const auto body = position + 8;
        auto next = body + static_cast<juce::int64> (size + (size & 1));

        if (in.idAt (position, "COMM") && size >= 18)
        {
            const auto channels = static_cast<int> (in.unsignedAt (body, 2, true));
            const auto frames = in.unsignedAt (body + 2, 4, true);
            const auto bits = static_cast<int> (in.unsignedAt (body + 6, 2, true));
            scan.bytesPerFrame = (channels * bits) >> 3;
            scan.frameCountOffset = body + 2;
            scan.headerEnd = std::max (scan.headerEnd, body + static_cast<juce::int64> (size));

            if (isLengthLeftOpen (frames, maxUint32))
            {
                scan.openField = "COMM frame count " + describeSizeValue (frames);
                scan.openFieldIsZero = frames == 0;
            }
            else
            {
                scan.frameCount = frames;
            }
            hasFormat = true;
        }
        else if (in.idAt (position, "SSND"))
        {
            hasData = true;
            scan.dataSizeOffset = position + 4;

            if (size == 0 && in.isChunksToTheEnd (body, true))
            {
                scan.dataStart = body;
                scan.dataBytes = 0;
            }
            else
            {
                // The chunk opens with an offset to the first sample and a block size.
                scan.ssndPrefix = 8 + in.unsignedAt (body, 4, true);
                scan.dataStart = body + static_cast<juce::int64> (scan.ssndPrefix);
                if (isLengthLeftOpen (size, maxUint32))
                    break; // the audio runs to the end of the file

                scan.dataBytes = size > scan.ssndPrefix ? size - scan.ssndPrefix : 0;
                if (size > static_cast<juce::uint64> (in.fileSize - body))
                    break;
            }
            scan.headerEnd = std::max (scan.headerEnd, body + 8);
        }

        position = next;
    }

    scan.understood = hasFormat && hasData && scan.bytesPerFrame > 0;
    return scan;
}

/** The frames the file holds against the header's claim. */
InputLength measureLength (const ChunkScan& scan, juce::int64 fileSize)
{
    InputLength length;
    const auto bytesPerFrame = static_cast<juce::uint64> (scan.bytesPerFrame);
    const auto available = static_cast<juce::uint64> (std::max<juce::int64> (0, fileSize - scan.dataStart));
    const auto usable = scan.dataBytes ? std::min (*scan.dataBytes, available) : available;
    const auto present = usable / bytesPerFrame;

    // WAV counts its audio in the data chunk's size; AIFF in the COMM chunk, within the SSND chunk.
    std::optional<juce::uint64> claimed;
    if (scan.container == ChunkScan::Container::aiff)
        claimed = scan.frameCount;
    else if (scan.dataBytes)
        claimed = *scan.dataBytes / bytesPerFrame;

    if (claimed)
    {
        length.frames = static_cast<juce::int64> (std::min (*claimed, present));
        length.claimedFrames = static_cast<juce::int64> (*claimed);
        length.verdict = *claimed > present ? InputLength::Verdict::cutShort : InputLength::Verdict::agrees;
    }
    else
    {
        length.frames = static_cast<juce::int64> (present);
        const bool emptyAsSaid = present == 0 && usable == 0 && scan.openFieldIsZero;
        length.verdict = emptyAsSaid ? InputLength::Verdict::agrees : InputLength::Verdict::unknown;
        length.unknownField = scan.openField;
    }

    if (static_cast<juce::uint64> (length.frames) == present)
        length.leftoverBytes = static_cast<juce::int64> (usable - present * bytesPerFrame);

    return length;
}

/** The header fields JUCE's parser needs corrected to find the audio and read exactly length.frames. */
std::vector<HeaderPatch> correctionsFor (const ChunkScan& scan, const InputLength& length, juce::int64 fileSize)
{
    std::vector<HeaderPatch> patches;
    const bool isAiff = scan.container == ChunkScan::Container::aiff;
    const bool is64 = scan.container == ChunkScan::Container::rf64;
    const auto audioBytes = static_cast<juce::uint64> (length.frames) * static_cast<juce::uint64> (scan.bytesPerFrame);
    const auto wholeFile = static_cast<juce::uint64> (std::max<juce::int64> (0, fileSize - 8));

    // The parser walks chunks up to the container's end, so that end must cover the header.
    // JUCE reads AIFF's FORM size as a signed 32-bit number.
    const auto containerLimit = isAiff ? juce::uint64 { 0x7fffffff } : (is64 ? ~juce::uint64 {} : maxUint32);
    const auto neededSize = static_cast<juce::uint64> (std::max<juce::int64> (0, scan.headerEnd - 8));
    if (scan.containerSize < neededSize || scan.containerSize > containerLimit)
        patches.push_back (makePatch (scan.containerSizeOffset, std::min (wholeFile, containerLimit), is64 ? 8 : 4, isAiff));

    const auto available = static_cast<juce::uint64> (std::max<juce::int64> (0, fileSize - scan.dataStart));
    const bool dataSizeFits = scan.dataBytes && *scan.dataBytes <= available;
    if (! dataSizeFits && scan.dataSizeOffset >= 0)
    {
        if (isAiff)
            patches.push_back (makePatch (scan.dataSizeOffset, std::min (scan.ssndPrefix + audioBytes, maxUint32), 4, true));
        else
            patches.push_back (makePatch (scan.dataSizeOffset, is64 ? audioBytes : std::min (audioBytes, maxUint32), is64 ? 8 : 4, false));
    }

    if (isAiff && scan.frameCountOffset >= 0
        && (length.verdict != InputLength::Verdict::agrees || static_cast<juce::uint64> (length.frames) > 0x7fffffff))
        patches.push_back (makePatch (scan.frameCountOffset, std::min<juce::uint64> (static_cast<juce::uint64> (length.frames), 0x7fffffff), 4, true));

    return patches;
}
} // namespace

juce::String InputLength::describe (const juce::File& file, double sampleRate) const
{
    const auto frameText = [sampleRate] (juce::int64 count)
    {
        return juce::String (count) + (count == 1 ? " frame (" : " frames (")
               + juce::String (static_cast<double> (count) / sampleRate, 3) + " s)";
    };

    juce::String text;
    if (verdict == Verdict::cutShort)
        text << file.getFullPathName() << " is cut short: its header claims " << frameText (claimedFrames)
             << ", the file holds " << frameText (frames);
    else if (verdict == Verdict::unknown)
        text << file.getFullPathName() << ": the header leaves the length open (" << unknownField
             << "); the file holds " << frameText (frames);

    if (leftoverBytes > 0)
        text << (text.isEmpty() ? file.getFullPathName() + ": its" : juce::String ("; its")) << " last "
             << juce::String (leftoverBytes) << (leftoverBytes == 1 ? " byte is" : " bytes are")
             << " less than a whole frame and left out";

    return text;
}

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

    // The audio's true extent, found from the chunks and the file's size.
    const auto fileSize = stream->getTotalLength();
    ChunkScan scan;
    {
        FieldReader fields (*stream);
        if (fields.idAt (0, "RIFF") || fields.idAt (0, "RF64"))
            scan = scanWav (fields, fields.idAt (0, "RF64"));
        else if (fields.idAt (0, "FORM"))
            scan = scanAiff (fields);
    }

    std::unique_ptr<juce::InputStream> source = std::move (stream);
    if (scan.understood)
    {
        input.length = measureLength (scan, fileSize);
        source = std::make_unique<PatchedInputStream> (std::move (source), correctionsFor (scan, input.length, fileSize));
    }
    source->setPosition (0);

    // Only WAV and AIFF are accepted; each format is tried on the content, whatever the file's name.
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    for (juce::AudioFormat* format : { static_cast<juce::AudioFormat*> (&wav), static_cast<juce::AudioFormat*> (&aiff) })
    {
        if (auto* reader = format->createReaderFor (source.get(), false))
        {
            source.release(); // now owned by the reader
            input.reader.reset (reader);
            break;
        }
        source->setPosition (0);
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

    if (scan.understood)
    {
        // The reader decodes frames of its own size from the data start the walk found; the two must agree.
        const auto readerFrameBytes = static_cast<int> (input.reader->numChannels * input.reader->bitsPerSample / 8);
        if (readerFrameBytes != scan.bytesPerFrame)
        {
            input.error = file.getFullPathName() + " has a header this renderer cannot make sense of";
            input.reader.reset();
            return input;
        }
        input.reader->lengthInSamples = input.length.frames;
    }
    else
    {
        input.length.frames = input.reader->lengthInSamples;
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
