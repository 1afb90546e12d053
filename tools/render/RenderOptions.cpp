#include "RenderOptions.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace morvane::render
{
namespace
{
struct LayoutEntry
{
    Layout layout;
    const char* name;
    int numIn;
    int numOut;
};

constexpr std::array<LayoutEntry, 4> layouts { {
    { Layout::monoStereo, "mono-stereo", 1, 2 },
    { Layout::stereoStereo, "stereo-stereo", 2, 2 },
    { Layout::monoLcr, "mono-lcr", 1, 3 },
    { Layout::lcrLcr, "lcr-lcr", 3, 3 },
} };

const LayoutEntry& entryFor (Layout layout) noexcept
{
    for (const auto& entry : layouts)
        if (entry.layout == layout)
            return entry;

    return layouts.front();
}

/** Reads a whole argument as a finite number; "12abc", "" and "nan" are not numbers. */
std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod (utf8.c_str(), &end);
    if (end != utf8.c_str() + utf8.size() || errno == ERANGE || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

std::optional<int> parseInteger (const juce::String& text)
{
    const auto number = parseNumber (text);
    if (! number || *number != std::floor (*number) || std::abs (*number) > 1.0e9)
        return std::nullopt;

    return static_cast<int> (*number);
}

/** Walks the arguments; every option that takes a value reads it through takeValue. */
class ArgumentReader
{
public:
    explicit ArgumentReader (const juce::StringArray& args) : arguments (args) {}

    bool hasMore() const noexcept { return index < arguments.size(); }
    juce::String next() { return arguments[index++]; }

    /** The value after an option, or nothing when the option is last. */
    std::optional<juce::String> takeValue()
    {
        if (! hasMore())
            return std::nullopt;
        return next();
    }

private:
    const juce::StringArray& arguments;
    int index = 0;
};

ParseResult usageError (const juce::String& message)
{
    ParseResult result;
    result.error = message;
    result.exitCode = exitStatus::usage;
    return result;
}
} // namespace

juce::String getLayoutName (Layout layout) { return entryFor (layout).name; }

std::optional<Layout> layoutFromName (const juce::String& name)
{
    for (const auto& entry : layouts)
        if (name.equalsIgnoreCase (entry.name))
            return entry.layout;

    return std::nullopt;
}

int getNumInputChannels (Layout layout) noexcept { return entryFor (layout).numIn; }
int getNumOutputChannels (Layout layout) noexcept { return entryFor (layout).numOut; }

std::optional<Layout> getDefaultLayout (int numInputChannels) noexcept
{
    switch (numInputChannels)
    {
        case 1: return Layout::monoStereo;
        case 2: return Layout::stereoStereo;
        case 3: return Layout::lcrLcr;
        default: return std::nullopt;
    }
}

ParseResult parseCommandLine (const juce::StringArray& arguments)
{
    ParseResult result;
    auto& options = result.options;
    ArgumentReader reader (arguments);

    // Options that may be given once only; a second one is more likely a typo than an intent.
    juce::StringArray seen;

    while (reader.hasMore())
    {
        const auto argument = reader.next();

        if (argument == "-h" || argument == "--help")
        {
            options.showHelp = true;
            continue;
        }

        if (argument == "--version")
        {
            options.showVersion = true;
            continue;
        }

        if (argument == "--host-bypass")
        {
            options.hostBypass = true;
            continue;
        }

        if (argument == "--accept-truncated")
        {
            options.acceptTruncated = true;
            continue;
        }

        if (argument == "--analyze")
        {
            options.analyze = true;
            continue;
        }

        if (argument == "--list-presets")
        {
            options.listPresets = true;
            continue;
        }

        const bool isOption = argument.startsWith ("-") && argument.length() > 1;
        if (! isOption)
        {
            if (options.inputPath.isNotEmpty())
                return usageError ("more than one input file given ('" + options.inputPath + "' and '" + argument
                                   + "'); run one file at a time");
            options.inputPath = argument;
            continue;
        }

        static const juce::StringArray optionsWithValue { "-o",        "--output",      "--layout",
                                                          "--set",     "--state",       "--save-state",
                                                          "--preset",  "--preset-file", "--block",
                                                          "--tail",    "--bits",        "--rate",
                                                          "--seconds", "--chart",       "--measurement-set" };
        if (! optionsWithValue.contains (argument))
            return usageError ("unknown option '" + argument + "' (see --help)");

        const auto value = reader.takeValue();
        if (! value)
            return usageError (argument + " needs a value (see --help)");

        const auto name = argument == "--output" ? juce::String ("-o") : argument;
        if (name != "--set")
        {
            if (seen.contains (name))
                return usageError (argument + " is given more than once");
            seen.add (name);
        }

        if (name == "-o")
        {
            if (value->isEmpty())
                return usageError ("-o needs a file name");
            options.outputPath = *value;
        }
        else if (name == "--layout")
        {
            options.layout = layoutFromName (*value);
            if (! options.layout)
                return usageError ("unknown layout '" + *value
                                   + "'; valid layouts: mono-stereo, stereo-stereo, mono-lcr, lcr-lcr");
        }
        else if (name == "--set")
        {
            const int equals = value->indexOfChar ('=');
            if (equals <= 0)
                return usageError ("--set needs ID=VALUE, got '" + *value + "'");
            options.parameterSettings.add (*value);
        }
        else if (name == "--state")
            options.statePath = *value;
        else if (name == "--save-state")
            options.saveStatePath = *value;
        else if (name == "--preset")
        {
            if (value->trim().isEmpty())
                return usageError ("--preset needs a preset name");
            options.presetName = *value;
        }
        else if (name == "--preset-file")
        {
            if (value->isEmpty())
                return usageError ("--preset-file needs a file name");
            options.presetFilePath = *value;
        }
        else if (name == "--chart")
            options.chartPath = *value;
        else if (name == "--block")
        {
            const auto block = parseInteger (*value);
            if (! block || *block < minBlockSize || *block > maxBlockSize)
                return usageError ("--block takes a whole number of samples from " + juce::String (minBlockSize)
                                   + " to " + juce::String (maxBlockSize) + ", got '" + *value + "'");
            options.blockSize = *block;
        }
        else if (name == "--tail")
        {
            const auto tail = parseNumber (*value);
            if (! tail || *tail < 0.0 || *tail > maxTailSeconds)
                return usageError ("--tail takes seconds from 0 to " + juce::String (maxTailSeconds, 0) + ", got '"
                                   + *value + "'");
            options.tailSeconds = *tail;
        }
        else if (name == "--bits")
        {
            const auto bits = parseInteger (*value);
            if (! bits || (*bits != 16 && *bits != 24 && *bits != 32))
                return usageError ("--bits takes 16, 24 or 32, got '" + *value + "'");
            options.bits = *bits;
        }
        else if (name == "--rate")
        {
            const auto rate = parseNumber (*value);
            if (! rate || *rate < minSampleRate || *rate > maxSampleRate || *rate != std::floor (*rate))
                return usageError ("--rate takes a whole number of Hz " + describeSampleRateRange() + ", got '" + *value
                                   + "'");
            options.demoSampleRate = *rate;
        }
        else if (name == "--measurement-set")
        {
            if (value->isEmpty())
                return usageError ("--measurement-set needs a folder");
            options.measurementSetPath = *value;
        }
        else if (name == "--seconds")
        {
            const auto seconds = parseNumber (*value);
            if (! seconds || *seconds <= 0.0 || *seconds > maxDemoSeconds)
                return usageError ("--seconds takes a length above 0 and up to " + juce::String (maxDemoSeconds, 0)
                                   + " seconds, got '" + *value + "'");
            options.demoSeconds = *seconds;
        }
    }

    if (options.showHelp || options.showVersion || options.listPresets || options.measurementSetPath.isNotEmpty())
        return result;

    if (options.outputPath.isEmpty())
        return usageError ("no output file given; use -o OUTPUT.wav (see --help)");

    if (! options.outputPath.endsWithIgnoreCase (".wav"))
        return usageError ("the output is written as WAV and needs a .wav name, got '" + options.outputPath + "'");

    if (! options.isDemo() && (options.demoSampleRate || options.demoSeconds))
        return usageError (juce::String (options.demoSampleRate ? "--rate" : "--seconds")
                           + " applies to the built-in demo only; an input file keeps its own rate and length");

    if (options.presetName.isNotEmpty() && options.presetFilePath.isNotEmpty())
        return usageError ("--preset and --preset-file each set a whole preset; give one of them");

    if (options.isDemo() && options.acceptTruncated)
        return usageError ("--accept-truncated applies to an input file; the built-in demo is never cut short");

    return result;
}

juce::String describeSampleRateRange()
{
    return "from " + juce::String (minSampleRate, 0) + " to " + juce::String (maxSampleRate, 0) + " Hz";
}

juce::String getUsageText()
{
    return R"(Usage: morvane-render [INPUT] -o OUTPUT.wav [options]

Runs the Morvane effect over a WAV or AIFF file with 1, 2 or 3 channels. Without INPUT it
renders the built-in demo, a short plucked phrase synthesised in code (mono, placed with
Source Pan).

Options:
  -o, --output FILE     the WAV file to write (required)
  --layout NAME         mono-stereo, stereo-stereo, mono-lcr or lcr-lcr; by default 1 channel
                        is mono-stereo, 2 stereo-stereo and 3 lcr-lcr
  --set ID=VALUE        set a parameter (repeatable): a number in the parameter's own units
                        ("haloHpf=800", "outputGain=-3"), a choice by name or index
                        ("quality=High", "outputMode=Halo Only"), the bypass as on/off
  --state FILE          load a saved state before --set
  --save-state FILE     write the final state
  --preset NAME         apply a preset: a user preset of that name, or else the factory
                        preset of that name (a user preset wins over a factory preset)
  --list-presets        list the factory presets and the user presets, and render nothing
  --preset-file FILE    apply the preset of a .morvanepreset file (as --preset, which it
                        cannot be combined with)
  --block N             block size in samples (default 512)
  --tail SECONDS        length rendered after the input ends (default: until the halo has
                        rung out below -90 dBFS, at most 10 s)
  --bits 16|24|32       output sample format (default 32-bit float)
  --rate HZ             demo sample rate (default 48000)
  --seconds S           demo length (default 6)
  --host-bypass         render through the host's bypass path
  --accept-truncated    render an input file that is cut short (its header promises more
                        audio than the file holds) as far as it goes, instead of refusing it
  --chart PNG           write the output's sound-field chart
  --analyze             print, for the input and the output: peak and RMS level (dBFS, over
                        the input's length; the tail counts for the output's peak only), the
                        correlation of left and right (+1 the same on both sides, 0 unrelated,
                        -1 opposite polarity) and the mono fold-down loss: how much quieter
                        (L+R)/2 is than the mean of the RMS levels of L and R, in dB (0 for a
                        centred source, about 3 for unrelated sides of equal level; an LCR
                        signal is first folded to L+0.707C, R+0.707C). Then the output's level
                        and the halo's level (the same settings in Halo Only) against the dry
                        source (the same input through the host's bypass path); the side
                        (L-R)/2 against the mid (L+R)/2 of the dry source and the output, and
                        how the side level changed; the balance of right against left of the
                        dry source and of the halo (+ leans right); the change below 150 Hz;
                        and how much of the halo is a plain copy of the high-passed input (its
                        zero-lag correlation with it, in %)
  --measurement-set DIR write the measurement set (voice, pluck, pad, drums, centred, mix; each
                        2.5 s at 48 kHz, -1 dBFS peak) as NAME-mono/-stereo/-lcr.wav into DIR,
                        and render nothing
  --version             show the version and the licence
  -h, --help            show this text

Exit status: 0 done, 1 a file could not be read or written, 2 a usage error, 130 interrupted.
Nothing is left behind by a run that fails or is interrupted.
)";
}

juce::String getVersionText()
{
    return juce::String ("morvane-render ") + MORVANE_VERSION_STRING + R"(
Licence: GPL-3.0-or-later (GNU General Public License, version 3 or any later version).
Built on the GPL-3 edition of the JUCE framework; the source is available under the same licence.
This program comes with NO WARRANTY, to the extent permitted by law.
)";
}
} // namespace morvane::render
