#pragma once

#include "shell/MorvaneLayout.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace morvane::render
{
/** Exit statuses of morvane-render. */
namespace exitStatus
{
inline constexpr int success = 0;
inline constexpr int processing = 1; // a file could not be read, decoded or written
inline constexpr int usage = 2;      // the command line asks for something impossible
} // namespace exitStatus

/** The processor's layout as the command line names it: "mono-stereo", "stereo-stereo", "mono-lcr" or "lcr-lcr". */
juce::String getLayoutName (MorvaneLayout layout);

/** The layout with that name, or nothing. */
std::optional<MorvaneLayout> layoutFromName (const juce::String& name);

/** Input channels of a layout (the processor's input bus): 1, 2 or 3. */
int getNumInputChannels (MorvaneLayout layout);

/** Output channels of a layout (the processor's output bus): 2 or 3. */
int getNumOutputChannels (MorvaneLayout layout);

/** The layout used when none is given: 1 channel mono-stereo, 2 stereo-stereo, 3 lcr-lcr. */
std::optional<MorvaneLayout> getDefaultLayout (int numInputChannels) noexcept;

/** Everything the command line asks for. Empty paths mean "not given". */
struct Options
{
    static constexpr int defaultBlockSize = 512;
    static constexpr int defaultBits = 32;
    static constexpr double defaultDemoSampleRate = 48000.0;
    static constexpr double defaultDemoSeconds = 6.0;

    juce::String inputPath;  // empty: render the built-in demo
    juce::String outputPath; // required, a .wav file
    std::optional<MorvaneLayout> layout;
    juce::StringArray parameterSettings; // "ID=VALUE" in the order given
    juce::String statePath;
    juce::String saveStatePath;
    juce::String presetName;
    juce::String presetFilePath; // a single preset file (--preset-file)
    juce::String chartPath;
    int blockSize = defaultBlockSize;
    std::optional<double> tailSeconds; // nothing: until the output has rung out
    int bits = defaultBits;            // 16 or 24 integer, 32 float
    std::optional<double> demoSampleRate;
    std::optional<double> demoSeconds;
    bool hostBypass = false;
    bool acceptTruncated = false;    // render an input cut short instead of refusing it
    bool analyze = false;            // print level and image figures of the input and the output
    bool listPresets = false;        // print the factory and user presets instead of rendering
    juce::String measurementSetPath; // write the measurement set into this folder instead of rendering
    bool showHelp = false;
    bool showVersion = false;

    bool isDemo() const noexcept { return inputPath.isEmpty(); }
};

/** The parsed options, or a one-line error with the exit status it calls for. */
struct ParseResult
{
    Options options;
    juce::String error;
    int exitCode = exitStatus::success;

    bool wasOk() const noexcept { return error.isEmpty(); }
};

/** Parses the arguments that follow the program name. Checks syntax and ranges, not files. */
ParseResult parseCommandLine (const juce::StringArray& arguments);

/** "from 8000 to 768000 Hz": the range of sample rates, as messages state it. */
juce::String describeSampleRateRange();

/** The text printed by --help. */
juce::String getUsageText();

/** The text printed by --version: the program, its version and its licence. */
juce::String getVersionText();

/** Limits of the numeric options. */
inline constexpr int minBlockSize = 1;
inline constexpr int maxBlockSize = 65536;
inline constexpr double maxTailSeconds = 600.0;
/** The sample rates the renderer takes, for the demo (--rate) and for input files alike. */
inline constexpr double minSampleRate = 8000.0;
inline constexpr double maxSampleRate = 768000.0;
inline constexpr double maxDemoSeconds = 60.0;
} // namespace morvane::render
