#include "RenderOptions.h"

#include "shell/MorvaneAudioProcessor.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace morvane::render
{
namespace
{
struct LayoutName
{
    MorvaneLayout layout;
    const char* name;
};

constexpr std::array<LayoutName, 4> layoutNames { {
    { MorvaneLayout::monoToStereo, "mono-stereo" },
    { MorvaneLayout::stereoToStereo, "stereo-stereo" },
    { MorvaneLayout::monoToLcr, "mono-lcr" },
    { MorvaneLayout::lcrToLcr, "lcr-lcr" },
} };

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

/** The options that take no value, and the switch each one turns on. */
struct Flag
{
    const char* name;
    bool Options::*field;
};

constexpr Flag flags[] = {
    { "-h", &Options::showHelp },
    { "--help", &Options::showHelp },
    { "--version", &Options::showVersion },
    { "--host-bypass", &Options::hostBypass },
    { "--accept-truncated", &Options::acceptTruncated },
    { "--analyze", &Options::analyze },
    { "--list-presets", &Options::listPresets },
};

/** Turns on the switch the argument names; false when it names none. */
bool takeFlag (const juce::String& argument, Options& options)
{
    for (const auto& flag : flags)
        if (argument == flag.name)
        {
            options.*flag.field = true;
            return true;
        }

    return false;
}

/** Stores an option's value in the options; returns the usage error, or an empty text when the value is good. */
using ValueReader = juce::String (*) (const juce::String& value, Options& options);

/** Text values: files, names and parameter settings. A path is checked when the file is opened. */
template <juce::String Options::*field>
juce::String readPath (const juce::String& value, Options& options)
{
    options.*field = value;
    return {};
}

juce::String readOutput (const juce::String& value, Options& options)
{
    if (value.isEmpty())
        return "-o needs a file name";
    options.outputPath = value;
    return {};
}

juce::String readLayout (const juce::String& value, Options& options)
{
    options.layout = layoutFromName (value);
    if (! options.layout)
        return "unknown layout '" + value + "'; valid layouts: mono-stereo, stereo-stereo, mono-lcr, lcr-lcr";
    return {};
}

juce::String readSetting (const juce::String& value, Options& options)
{
    if (value.indexOfChar ('=') <= 0)
        return "--set needs ID=VALUE, got '" + value + "'";
    options.parameterSettings.add (value);
    return {};
}

juce::String readPresetName (const juce::String& value, Options& options)
{
    if (value.trim().isEmpty())
        return "--preset needs a preset name";
    options.presetName = value;
    return {};
}

juce::String readPresetFile (const juce::String& value, Options& options)
{
    if (value.isEmpty())
        return "--preset-file needs a file name";
    options.presetFilePath = value;
    return {};
}

juce::String readMeasurementSet (const juce::String& value, Options& options)
{
    if (value.isEmpty())
        return "--measurement-set needs a folder";
    options.measurementSetPath = value;
    return {};
}

/** Numeric values, each checked against its range. */
juce::String readBlockSize (const juce::String& value, Options& options)
{
    const auto block = parseInteger (value);
    if (! block || *block < minBlockSize || *block > maxBlockSize)
        return "--block takes a whole number of samples from " + juce::String (minBlockSize) + " to "
               + juce::String (maxBlockSize) + ", got '" + value + "'";
    options.blockSize = *block;
    return {};
}

juce::String readTail (const juce::String& value, Options& options)
{
    const auto tail = parseNumber (value);
    if (! tail || *tail < 0.0 || *tail > maxTailSeconds)
        return "--tail takes seconds from 0 to " + juce::String (maxTailSeconds, 0) + ", got '" + value + "'";
    options.tailSeconds = *tail;
    return {};
}

juce::String readBits (const juce::String& value, Options& options)
{
    const auto bits = parseInteger (value);
    if (! bits || (*bits != 16 && *bits != 24 && *bits != 32))
        return "--bits takes 16, 24 or 32, got '" + value + "'";
    options.bits = *bits;
    return {};
}

juce::String readDemoRate (const juce::String& value, Options& options)
{
    const auto rate = parseNumber (value);
    if (! rate || *rate < minSampleRate || *rate > maxSampleRate || *rate != std::floor (*rate))
        return "--rate takes a whole number of Hz " + describeSampleRateRange() + ", got '" + value + "'";
    options.demoSampleRate = *rate;
    return {};
}

juce::String readDemoSeconds (const juce::String& value, Options& options)
{
    const auto seconds = parseNumber (value);
    if (! seconds || *seconds <= 0.0 || *seconds > maxDemoSeconds)
        return "--seconds takes a length above 0 and up to " + juce::String (maxDemoSeconds, 0) + " seconds, got '"
               + value + "'";
    options.demoSeconds = *seconds;
    return {};
}

/** The options that take a value, each with its reader ("--output" is read as "-o"). */
struct ValueOption
{
    const char* name;
    ValueReader read;
};

const ValueOption valueOptions[] = {
    { "-o", readOutput },
    { "--layout", readLayout },
    { "--set", readSetting },
    { "--state", readPath<&Options::statePath> },
    { "--save-state", readPath<&Options::saveStatePath> },
    { "--preset", readPresetName },
    { "--preset-file", readPresetFile },
    { "--block", readBlockSize },
    { "--tail", readTail },
    { "--bits", readBits },
    { "--rate", readDemoRate },
    { "--seconds", readDemoSeconds },
    { "--chart", readPath<&Options::chartPath> },
    { "--measurement-set", readMeasurementSet },
};

const ValueOption* findValueOption (const juce::String& name)
{
    for (const auto& option : valueOptions)
        if (name == option.name)
            return &option;

    return nullptr;
}

/** The checks that need the whole command line: what the options ask for together. Empty when it holds together. */
juce::String checkCombination (const Options& options)
{
    if (options.outputPath.isEmpty())
        return "no output file given; use -o OUTPUT.wav (see --help)";

    if (! options.outputPath.endsWithIgnoreCase (".wav"))
        return "the output is written as WAV and needs a .wav name, got '" + options.outputPath + "'";

    if (! options.isDemo() && (options.demoSampleRate || options.demoSeconds))
        return juce::String (options.demoSampleRate ? "--rate" : "--seconds")
               + " applies to the built-in demo only; an input file keeps its own rate and length";

    if (options.presetName.isNotEmpty() && options.presetFilePath.isNotEmpty())
        return "--preset and --preset-file each set a whole preset; give one of them";

    if (options.isDemo() && options.acceptTruncated)
        return "--accept-truncated applies to an input file; the built-in demo is never cut short";

    return {};
}
} // namespace

juce::String getLayoutName (MorvaneLayout layout)
{
    for (const auto& entry : layoutNames)
        if (entry.layout == layout)
            return entry.name;

    return layoutNames.front().name;
}

std::optional<MorvaneLayout> layoutFromName (const juce::String& name)
{
    for (const auto& entry : layoutNames)
        if (name.equalsIgnoreCase (entry.name))
            return entry.layout;

    return std::nullopt;
}

int getNumInputChannels (MorvaneLayout layout) { return MorvaneAudioProcessor::getInputSet (layout).size(); }
int getNumOutputChannels (MorvaneLayout layout) { return MorvaneAudioProcessor::getOutputSet (layout).size(); }

std::optional<MorvaneLayout> getDefaultLayout (int numInputChannels) noexcept
{
    switch (numInputChannels)
    {
        case 1: return MorvaneLayout::monoToStereo;
        case 2: return MorvaneLayout::stereoToStereo;
        case 3: return MorvaneLayout::lcrToLcr;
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

        if (takeFlag (argument, options))
            continue;

        const bool isOption = argument.startsWith ("-") && argument.length() > 1;
        if (! isOption)
        {
            if (options.inputPath.isNotEmpty())
                return usageError ("more than one input file given ('" + options.inputPath + "' and '" + argument
                                   + "'); run one file at a time");
            options.inputPath = argument;
            continue;
        }

        const auto name = argument == "--output" ? juce::String ("-o") : argument;
        const auto* option = findValueOption (name);
        if (option == nullptr)
            return usageError ("unknown option '" + argument + "' (see --help)");

        const auto value = reader.takeValue();
        if (! value)
            return usageError (argument + " needs a value (see --help)");

        if (name != "--set")
        {
            if (seen.contains (name))
                return usageError (argument + " is given more than once");
            seen.add (name);
        }

        if (const auto error = option->read (*value, options); error.isNotEmpty())
            return usageError (error);
    }

    if (options.showHelp || options.showVersion || options.listPresets || options.measurementSetPath.isNotEmpty())
        return result;

    if (const auto error = checkCombination (options); error.isNotEmpty())
        return usageError (error);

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
