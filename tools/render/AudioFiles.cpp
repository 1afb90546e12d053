#include "AudioFiles.h"

#include "RenderOptions.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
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

//==============================================================================
// The size fields of WAV and AIFF headers are written when a recording starts and corrected when
// it ends, so a recorder that stops abnormally leaves them at a placeholder (0 or 0xFFFFFFFF), and a
// copy that breaks off leaves them promising more than the file holds. JUCE's readers take the
// fields at their word and pad with silence. The chunk walk below finds the format chunk, where
// the audio starts and how many bytes of it the file really holds; JUCE's reader is then given a
// plain header of the same format, written here, followed by exactly those bytes of the file.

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
    return value == 0 ? juce::String ("0")
                      : "0x" + juce::String::toHexString (static_cast<juce::int64> (value)).toUpperCase();
}

/** A header made in memory followed by a span of the input file: what JUCE's reader is given. */
class SplicedInputStream final : public juce::InputStream
{
public:
    SplicedInputStream (juce::MemoryBlock headerBytes, std::unique_ptr<juce::InputStream> file, juce::int64 start,
                        juce::int64 length)
        : header (std::move (headerBytes)), source (std::move (file)), spanStart (start), spanLength (length)
    {
    }

    juce::int64 getTotalLength() override { return headerSize() + spanLength; }
    bool isExhausted() override { return position >= getTotalLength(); }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit (juce::int64 {}, getTotalLength(), newPosition);
        return true;
    }

    int read (void* dest, int numBytes) override
    {
        auto* out = static_cast<char*> (dest);
        int done = 0;

        if (position < headerSize() && numBytes > 0)
        {
            const auto n = static_cast<int> (std::min<juce::int64> (numBytes, headerSize() - position));
            std::memcpy (out, static_cast<const char*> (header.getData()) + position, static_cast<size_t> (n));
            done += n;
            position += n;
        }

        if (done < numBytes && position < getTotalLength())
        {
            const auto wanted = static_cast<int> (std::min<juce::int64> (numBytes - done, getTotalLength() - position));
            if (! source->setPosition (spanStart + position - headerSize()))
                return done;
            const auto got = source->read (out + done, wanted);
            if (got > 0)
            {
                done += got;
                position += got;
            }
        }
        return done;
    }

private:
    juce::int64 headerSize() const noexcept { return static_cast<juce::int64> (header.getSize()); }

    juce::MemoryBlock header;
    std::unique_ptr<juce::InputStream> source;
    juce::int64 spanStart, spanLength;
    juce::int64 position = 0;
};

/** What the chunk walk found. */
struct ChunkScan
{
    enum class Container
    {
        none,
        riff,
        rf64,
        aiff
    };

    Container container = Container::none;
    bool understood = false; // a format chunk and a data chunk were found
    juce::int64 dataStart = 0;
    int bytesPerFrame = 0;
    std::optional<juce::uint64> dataBytes;  // the data chunk's size in audio bytes, when it gives one
    std::optional<juce::uint64> frameCount; // AIFF's COMM frame count, when it gives one
    juce::String openField;                 // the field that left the length open, with its value
    bool openFieldIsZero = false;

    juce::MemoryBlock formatChunk; // the body of "fmt " or "COMM", as the file has it
    char formType[4] {};           // "WAVE", "AIFF" or "AIFC"
};

/** Format chunks longer than this are not formats a PCM reader knows. */
constexpr juce::uint64 maxFormatChunkSize = 4096;

ChunkScan scanWav (FieldReader& in, bool isRF64)
{
    ChunkScan scan;
    scan.container = isRF64 ? ChunkScan::Container::rf64 : ChunkScan::Container::riff;
    if (! in.read (8, scan.formType, 4) || std::memcmp (scan.formType, "WAVE", 4) != 0)
        return {}; // some other kind of RIFF file

    std::optional<juce::uint64> ds64DataSize;
    bool hasFormat = false, hasData = false;

    for (juce::int64 position = 12; position + 8 <= in.fileSize && ! (hasFormat && hasData);)
    {
        const auto size = in.unsignedAt (position + 4, 4, false);
        const auto body = position + 8;
        auto next = body + static_cast<juce::int64> (size + (size & 1));

        if (isRF64 && in.idAt (position, "ds64") && size >= 28)
        {
            ds64DataSize = in.unsignedAt (body + 8, 8, false);
        }
        else if (in.idAt (position, "fmt ") && size >= 16 && size <= maxFormatChunkSize)
        {
            const auto channels = static_cast<int> (in.unsignedAt (body + 2, 2, false));
            const auto bits = static_cast<int> (in.unsignedAt (body + 14, 2, false));
            scan.formatChunk.setSize (static_cast<size_t> (size));
            if (! in.read (body, scan.formatChunk.getData(), static_cast<int> (size)))
                return scan;
            if (bits > 64)
            {
                // The format reader takes a sample size this large as a compressed stream's and
                // derives the frame size from the byte rate; the length is measured with the same
                // frame size, and a reader that decodes another one is refused below.
                const auto rate = static_cast<juce::int32> (in.unsignedAt (body + 4, 4, false));
                const auto bytesPerSecond = static_cast<juce::int32> (in.unsignedAt (body + 8, 4, false));
                scan.bytesPerFrame = rate > 0 && bytesPerSecond > 0 ? bytesPerSecond / rate : 0;
            }
            else
            {
                scan.bytesPerFrame = channels * bits / 8;
            }
            hasFormat = true;
        }
        else if (in.idAt (position, "data"))
        {
            if (isRF64 && ! ds64DataSize)
                return scan;

            hasData = true;
            scan.dataStart = body;

            const auto declared = isRF64 ? *ds64DataSize : size;

            // A size of 0 followed by nothing but whole chunks is an empty recording, not an open length.
            const auto allOnes = isRF64 ? ~juce::uint64 {} : maxUint32;
            if (isLengthLeftOpen (declared, allOnes) && ! (declared == 0 && in.isChunksToTheEnd (body, false)))
            {
                scan.openField =
                    juce::String (isRF64 ? "ds64 data size " : "data chunk size ") + describeSizeValue (declared);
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
    if (! in.read (8, scan.formType, 4)
        || (std::memcmp (scan.formType, "AIFF", 4) != 0 && std::memcmp (scan.formType, "AIFC", 4) != 0))
        return {}; // some other kind of IFF file

    bool hasFormat = false, hasData = false;

    for (juce::int64 position = 12; position + 8 <= in.fileSize && ! (hasFormat && hasData);)
    {
        const auto size = in.unsignedAt (position + 4, 4, true);
        const auto body = position + 8;
        auto next = body + static_cast<juce::int64> (size + (size & 1));

        if (in.idAt (position, "COMM") && size >= 18 && size <= maxFormatChunkSize)
        {
            const auto channels = static_cast<int> (in.unsignedAt (body, 2, true));
            const auto frames = in.unsignedAt (body + 2, 4, true);
            const auto bits = static_cast<int> (in.unsignedAt (body + 6, 2, true));
            // Both fields are 16-bit, so their product needs more than an int.
            scan.bytesPerFrame = static_cast<int> ((static_cast<juce::int64> (channels) * bits) >> 3);
            scan.formatChunk.setSize (static_cast<size_t> (size));
            if (! in.read (body, scan.formatChunk.getData(), static_cast<int> (size)))
                return scan;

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

            if (size == 0 && in.isChunksToTheEnd (body, true))
            {
                scan.dataStart = body;
                scan.dataBytes = 0;
            }
            else
            {
                // The chunk opens with an offset to the first sample and a block size.
                const auto prefix = 8 + in.unsignedAt (body, 4, true);
                scan.dataStart = body + static_cast<juce::int64> (prefix);
                if (isLengthLeftOpen (size, maxUint32))
                    break; // the audio runs to the end of the file

                scan.dataBytes = size > prefix ? size - prefix : 0;
                if (size > static_cast<juce::uint64> (in.fileSize - body))
                    break;
            }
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
        length.claimedFrames =
            static_cast<juce::int64> (std::min<juce::uint64> (*claimed, std::numeric_limits<juce::int64>::max()));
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

/**
    A header of the scanned file's format for exactly audioBytes of audio: its own format chunk, then
    the data chunk. Nothing when the format cannot say that many bytes.
*/
std::optional<juce::MemoryBlock> makeHeader (const ChunkScan& scan, juce::uint64 audioBytes, juce::uint64 frames)
{
    juce::MemoryOutputStream out;
    const auto formatSize = static_cast<juce::uint32> (scan.formatChunk.getSize());
    const auto formatPad = formatSize & 1;

    if (scan.container == ChunkScan::Container::aiff)
    {
        // JUCE reads the FORM size and the frame count as signed 32-bit numbers.
        const auto formSize = 4 + 8 + formatSize + formatPad + 16 + audioBytes;
        if (formSize > 0x7fffffff)
            return std::nullopt;

        auto comm = scan.formatChunk;
        for (int i = 0; i < 4; ++i)
            comm[static_cast<size_t> (2 + i)] = static_cast<char> (frames >> (8 * (3 - i)));

        out.write ("FORM", 4);
        out.writeIntBigEndian (static_cast<int> (formSize));
        out.write (scan.formType, 4);
        out.write ("COMM", 4);
        out.writeIntBigEndian (static_cast<int> (formatSize));
        out << comm;
        if (formatPad != 0)
            out.writeByte (0);
        out.write ("SSND", 4);
        out.writeIntBigEndian (static_cast<int> (8 + audioBytes));
        out.writeIntBigEndian (0); // offset
        out.writeIntBigEndian (0); // block size
        return out.getMemoryBlock();
    }

    const auto riffSize = 4 + 8 + formatSize + formatPad + 8 + audioBytes;
    if (riffSize <= maxUint32)
    {
        out.write ("RIFF", 4);
        out.writeInt (static_cast<int> (riffSize));
        out.write ("WAVE", 4);
    }
    else
    {
        // Beyond 4 GB the sizes go in a ds64 chunk, as RF64 has them.
        out.write ("RF64", 4);
        out.writeInt (-1);
        out.write ("WAVEds64", 8);
        out.writeInt (28);
        out.writeInt64 (static_cast<juce::int64> (riffSize + 36));
        out.writeInt64 (static_cast<juce::int64> (audioBytes));
        out.writeInt64 (static_cast<juce::int64> (frames));
        out.writeInt (0); // table length
    }

    out.write ("fmt ", 4);
    out.writeInt (static_cast<int> (formatSize));
    out << scan.formatChunk;
    if (formatPad != 0)
        out.writeByte (0);
    out.write ("data", 4);
    out.writeInt (riffSize <= maxUint32 ? static_cast<int> (audioBytes) : -1);
    return out.getMemoryBlock();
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
// Opening an input, step by step. Each step that fails sets the input's error (and drops its reader)
// and returns false or nullptr.
namespace
{
/** Sets the input's error and drops any reader it holds. */
bool refuse (InputFile& input, const juce::String& message)
{
    input.error = message;
    input.reader.reset();
    return false;
}

/** A missing file or a folder: what the user asked for is not there. */
bool checkInputPath (const juce::File& file, InputFile& input)
{
    if (! file.exists())
        return refuse (input, "input file " + file.getFullPathName() + " does not exist");

    if (file.isDirectory())
        return refuse (input, "input " + file.getFullPathName() + " is a folder, not an audio file");

    return true;
}

std::unique_ptr<juce::InputStream> openFileStream (const juce::File& file, InputFile& input)
{
    auto stream = file.createInputStream();
    if (stream == nullptr || stream->failedToOpen())
    {
        refuse (input, "cannot read " + file.getFullPathName()
                           + (stream != nullptr ? ": " + stream->getStatus().getErrorMessage().toLowerCase()
                                                : juce::String()));
        return nullptr;
    }
    return stream;
}

/** The chunk walk of a WAV or AIFF file; nothing understood of other content. */
ChunkScan scanChunks (juce::InputStream& stream)
{
    FieldReader fields (stream);
    if (fields.idAt (0, "RIFF") || fields.idAt (0, "RF64"))
        return scanWav (fields, fields.idAt (0, "RF64"));
    if (fields.idAt (0, "FORM"))
        return scanAiff (fields);
    return {};
}

/**
    What the format readers are given: for a file whose chunks the walk understood, a header of its
    format for the frames it holds followed by exactly those bytes of it (the length measured into
    the input); for content of no container the walk knows, the file as it is.
*/
std::unique_ptr<juce::InputStream> spliceAudio (const juce::File& file, const ChunkScan& scan,
                                                std::unique_ptr<juce::InputStream> stream, InputFile& input)
{
    std::unique_ptr<juce::InputStream> source = std::move (stream);
    if (scan.understood)
    {
        input.length = measureLength (scan, source->getTotalLength());
        const auto frames = static_cast<juce::uint64> (input.length.frames);
        const auto audioBytes = frames * static_cast<juce::uint64> (scan.bytesPerFrame);
        const auto header = makeHeader (scan, audioBytes, frames);
        if (! header)
        {
            refuse (input, file.getFullPathName() + " holds more audio than an AIFF file can address (2 GB)");
            return nullptr;
        }
        source = std::make_unique<SplicedInputStream> (*header, std::move (source), scan.dataStart,
                                                       static_cast<juce::int64> (audioBytes));
    }
    else if (scan.container != ChunkScan::Container::none)
    {
        // Without the format and the audio's place, no length could be checked against the file.
        refuse (input, file.getFullPathName() + " is damaged: its format chunk or its audio chunk cannot be found");
        return nullptr;
    }
    source->setPosition (0);
    return source;
}

/** Only WAV and AIFF are accepted; each format is tried on the content, whatever the file's name. */
bool createReader (const juce::File& file, std::unique_ptr<juce::InputStream> source, InputFile& input)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    for (juce::AudioFormat* format :
         { static_cast<juce::AudioFormat*> (&wav), static_cast<juce::AudioFormat*> (&aiff) })
    {
        if (auto* reader = format->createReaderFor (source.get(), false))
        {
            source.release(); // now owned by the reader
            input.reader.reset (reader);
            return true;
        }
        source->setPosition (0);
    }

    return refuse (input, file.getFullPathName() + " is not a WAV or AIFF file this renderer can read");
}

/** The reader's format against what the renderer takes and what the chunk walk found. */
bool checkReader (const juce::File& file, const ChunkScan& scan, InputFile& input)
{
    auto& reader = *input.reader;

    const auto numChannels = static_cast<int> (reader.numChannels);
    if (numChannels < 1 || numChannels > 3)
        return refuse (input, file.getFullPathName() + " has " + juce::String (numChannels)
                                  + " channels; the renderer takes 1 (mono), 2 (stereo) or 3 (left, right, centre)");

    // Samples that are not whole bytes are no format the readers decode.
    const auto bits = static_cast<int> (reader.bitsPerSample);
    if (bits < 8 || bits % 8 != 0)
        return refuse (input, file.getFullPathName() + " has " + juce::String (bits)
                                  + "-bit samples; the renderer reads whole-byte samples (8, 16, 24 or 32 bits)");

    if (scan.understood)
    {
        // The reader decodes frames of its own size from the data start the walk found; the two must agree.
        const auto readerFrameBytes = static_cast<int> (reader.numChannels * reader.bitsPerSample / 8);
        if (readerFrameBytes != scan.bytesPerFrame)
            return refuse (input, file.getFullPathName() + " has a header this renderer cannot make sense of");
        reader.lengthInSamples = input.length.frames;
    }
    else
    {
        input.length.frames = reader.lengthInSamples;
    }

    if (reader.lengthInSamples < 0 || ! (reader.sampleRate > 0.0))
        return refuse (input, file.getFullPathName() + " has no valid length or sample rate");

    return true;
}
} // namespace

//==============================================================================
InputFile openInputFile (const juce::File& file)
{
    InputFile input;
    input.exitCode = exitStatus::usage;
    if (! checkInputPath (file, input))
        return input;

    input.exitCode = exitStatus::processing;
    auto stream = openFileStream (file, input);
    if (stream == nullptr)
        return input;

    // The audio's true extent, found from the chunks and the file's size.
    const auto scan = scanChunks (*stream);
    auto source = spliceAudio (file, scan, std::move (stream), input);
    if (source == nullptr || ! createReader (file, std::move (source), input) || ! checkReader (file, scan, input))
        return input;

    input.exitCode = exitStatus::success;
    return input;
}

//==============================================================================
WavOutput::WavOutput (const juce::File& target) : staged (target) {}

WavOutput::~WavOutput() = default;

juce::Result WavOutput::open (double sampleRate, const juce::AudioChannelSet& channelSet, int bitsPerSample)
{
    if (const auto opened = staged.open(); opened.failed())
        return opened;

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
    numChannels = channelSet.size();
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
        return juce::Result::fail (
            "writing " + staged.getTarget().getFullPathName()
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
