#include "RenderCommand.h"

#include "presets/PresetFile.h"
#include "presets/PresetStore.h"

#include "Analysis.h"
#include "AudioFiles.h"
#include "Chart.h"
#include "DemoSignal.h"
#include "ParameterSettings.h"
#include "PresetLookup.h"
#include "RenderOptions.h"
#include "Renderer.h"
#include "StateFiles.h"
#include "shell/Parameters.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include <csignal>
#include <unistd.h>

namespace morvane::render
{
namespace
{
/** One line on stderr that redraws itself, shown only on a terminal and only once a render takes a while. */
class ProgressBar
{
public:
    ProgressBar (std::ostream& stream, bool enabled) : err (stream), isEnabled (enabled) {}

    ~ProgressBar() { finish(); }

    void update (double fraction)
    {
        if (! isEnabled)
            return;

        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (now - startMs < delayMs || now - lastDrawMs < intervalMs)
            return;

        lastDrawMs = now;
        constexpr int width = 30;
        const int filled = juce::jlimit (0, width, static_cast<int> (fraction * width));
        err << "\rrendering [" << std::string (static_cast<std::size_t> (filled), '#')
            << std::string (static_cast<std::size_t> (width - filled), '.') << "] "
            << juce::roundToInt (fraction * 100.0) << "%   " << std::flush;
        shown = true;
    }

    void finish()
    {
        if (shown)
            err << "\r\033[K" << std::flush;
        shown = false;
    }

private:
    static constexpr double delayMs = 500.0;
    static constexpr double intervalMs = 100.0;

    std::ostream& err;
    const bool isEnabled;
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    double lastDrawMs = 0.0;
    bool shown = false;
};

/** Set by SIGINT or SIGTERM: the render stops at the next block and removes what it had written. */
volatile std::sig_atomic_t interruptRequested = 0;

extern "C" void requestInterrupt (int) { interruptRequested = 1; }

/** Routes SIGINT and SIGTERM to the flag for its lifetime. */
class InterruptGuard
{
public:
    InterruptGuard()
    {
        interruptRequested = 0;
        previousInt = std::signal (SIGINT, requestInterrupt);
        previousTerm = std::signal (SIGTERM, requestInterrupt);

        // A signal the caller chose to ignore (nohup, a background job) stays ignored.
        if (previousInt == SIG_IGN)
            std::signal (SIGINT, SIG_IGN);
        if (previousTerm == SIG_IGN)
            std::signal (SIGTERM, SIG_IGN);
    }

    ~InterruptGuard()
    {
        std::signal (SIGINT, previousInt);
        std::signal (SIGTERM, previousTerm);
    }

private:
    void (*previousInt) (int) = SIG_DFL;
    void (*previousTerm) (int) = SIG_DFL;
};

/** Exit status after an interrupt, as shells report a process ended by SIGINT. */
constexpr int interruptedExitCode = 130;

juce::File resolvePath (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::String formatDecibels (float gain)
{
    if (! (gain > 0.0f))
        return "-inf dBFS";
    return juce::String (juce::Decibels::gainToDecibels (gain, -200.0f), 1) + " dBFS";
}

juce::String describeFormat (int bits) { return bits == 32 ? "32-bit float" : juce::String (bits) + "-bit"; }

/** A failed run: the message is printed as one line, the status returned. */
struct Failure
{
    juce::String message;
    int exitCode;
};

/** A staged side file (state or chart) with its content ready to be committed after the output. */
struct SideFile
{
    std::unique_ptr<AtomicFile> staged;
    juce::String what;
};

std::optional<Failure> openSideFile (SideFile& side, const juce::String& path, const juce::String& what)
{
    side.what = what;
    side.staged = std::make_unique<AtomicFile> (resolvePath (path));
    if (const auto opened = side.staged->open(); opened.failed())
        return Failure { what + ": " + opened.getErrorMessage(), exitStatus::processing };
    return std::nullopt;
}

std::optional<Failure> writeSideFile (SideFile& side, const void* data, size_t size)
{
    auto* stream = side.staged->getStream();
    if (! stream->write (data, size) || (stream->flush(), stream->getStatus().failed()))
        return Failure { side.what + ": writing " + side.staged->getTarget().getFullPathName() + " failed",
                         exitStatus::processing };
    return std::nullopt;
}

/** A copy of the processor's settings in a fresh processor, to render the same input again. */
std::unique_ptr<MorvaneAudioProcessor> makeCopy (MorvaneAudioProcessor& processor)
{
    const auto blob = getStateBlob (processor);
    auto copy = std::make_unique<MorvaneAudioProcessor>();
    copy->setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    return copy;
}

/** Paths that would overwrite each other: the output over the input, a side file over either, or two side files. */
std::optional<Failure> checkPaths (const Options& options, const juce::File& outputFile,
                                   const std::optional<juce::File>& inputFile)
{
    if (inputFile && isSameFile (*inputFile, outputFile))
        return Failure { "the output " + outputFile.getFullPathName() + " is the input file; choose another name",
                         exitStatus::usage };

    for (const auto& [path, option] :
         { std::pair { options.saveStatePath, "--save-state" }, std::pair { options.chartPath, "--chart" } })
    {
        if (path.isEmpty())
            continue;
        const auto file = resolvePath (path);
        if (isSameFile (file, outputFile) || (inputFile && isSameFile (file, *inputFile)))
            return Failure { juce::String (option) + " " + file.getFullPathName()
                                 + " would overwrite the input or the output; choose another name",
                             exitStatus::usage };
    }

    if (options.saveStatePath.isNotEmpty() && options.chartPath.isNotEmpty()
        && isSameFile (resolvePath (options.saveStatePath), resolvePath (options.chartPath)))
        return Failure { "--save-state and --chart name the same file", exitStatus::usage };

    return std::nullopt;
}

/** What is rendered: an input file, or the built-in demo (synthesised once the outputs are open). */
struct Source
{
    InputFile file; // no reader for the demo
    juce::AudioBuffer<float> demo;
    double sampleRate = Options::defaultDemoSampleRate;
    juce::int64 length = 0;
    int numChannels = 1;
    juce::String lengthNote; // what the header claims against what the file holds; empty when they agree

    bool isDemo() const noexcept { return file.reader == nullptr; }
};

/** Opens the input file, if there is one, and checks its rate and its length against the options. */
std::optional<Failure> openSource (Source& source, const Options& options, const std::optional<juce::File>& inputFile)
{
    source.sampleRate = options.demoSampleRate.value_or (Options::defaultDemoSampleRate);
    if (! inputFile)
        return std::nullopt;

    source.file = openInputFile (*inputFile);
    if (source.file.reader == nullptr)
        return Failure { source.file.error, source.file.exitCode };

    const auto& reader = *source.file.reader;
    source.sampleRate = reader.sampleRate;
    if (! (source.sampleRate >= minSampleRate && source.sampleRate <= maxSampleRate))
    {
        const auto rateText =
            juce::String (source.sampleRate, source.sampleRate == std::floor (source.sampleRate) ? 0 : 3);
        return Failure { inputFile->getFullPathName() + " has a sample rate of " + rateText
                             + " Hz; the renderer takes sample rates " + describeSampleRateRange()
                             + ", so nothing was written",
                         exitStatus::processing };
    }

    source.length = reader.lengthInSamples;
    source.numChannels = static_cast<int> (reader.numChannels);

    // A header that disagrees with the file: the frames the file holds are rendered, with a note.
    // A file cut short is damaged and refused unless the user asks for what is there.
    source.lengthNote = source.file.length.describe (*inputFile, source.sampleRate);
    if (source.file.length.verdict == InputLength::Verdict::cutShort && ! options.acceptTruncated)
        return Failure { source.lengthNote + "; nothing was written (--accept-truncated renders what is there)",
                         exitStatus::processing };

    return std::nullopt;
}

/** The layout asked for, or the one the source's channels call for; it must take the source's channels. */
std::variant<MorvaneLayout, Failure> chooseLayout (const Options& options, const Source& source)
{
    const auto numChannels = source.numChannels;
    const auto layout = options.layout ? *options.layout : *getDefaultLayout (numChannels);
    if (getNumInputChannels (layout) == numChannels)
        return layout;

    return Failure { "layout " + getLayoutName (layout) + " takes " + juce::String (getNumInputChannels (layout))
                         + "-channel input, but " + (source.isDemo() ? "the demo has " : "the input has ")
                         + juce::String (numChannels) + "; "
                         + (numChannels == 1 ? "use mono-stereo or mono-lcr"
                                             : "use " + getLayoutName (*getDefaultLayout (numChannels))),
                     exitStatus::usage };
}

/** The processor's settings, in the order a session would give them: demo placement, the saved
    state, the preset, then single parameters. */
std::optional<Failure> applySettings (MorvaneAudioProcessor& processor, const Options& options)
{
    const auto settings = resolveParameterSettings (processor, options.parameterSettings);
    if (! settings.wasOk())
        return Failure { settings.error, exitStatus::usage };

    if (options.isDemo())
        setParameterAsHost (processor, morvane::params::sourcePan, demoSourcePan);

    if (options.statePath.isNotEmpty())
        if (const auto loaded = loadStateFile (processor, resolvePath (options.statePath)); ! loaded.wasOk())
            return Failure { "--state: " + loaded.error, loaded.exitCode };

    if (options.presetName.isNotEmpty())
        if (const auto applied = applyPreset (processor, options.presetName); applied.failed())
            return Failure { "--preset: " + applied.getErrorMessage(), exitStatus::processing };

    if (options.presetFilePath.isNotEmpty())
        if (const auto applied =
                morvane::presetFile::apply (processor.getParameterState(), resolvePath (options.presetFilePath));
            applied.failed())
            return Failure { "--preset-file: " + applied.getErrorMessage(), exitStatus::processing };

    applyParameterSettings (settings.settings);
    return std::nullopt;
}

/** Every file a run writes. All are opened before the render, so a bad folder costs no rendering
    time, and each replaces its target only once the output is whole. */
struct Outputs
{
    explicit Outputs (const juce::File& outputFile) : wav (outputFile) {}

    std::optional<Failure> open (const Options& options, double sampleRate, MorvaneLayout layout)
    {
        if (const auto opened = wav.open (sampleRate, MorvaneAudioProcessor::getOutputSet (layout), options.bits);
            opened.failed())
            return Failure { opened.getErrorMessage(), exitStatus::processing };

        if (options.saveStatePath.isNotEmpty())
            if (auto failure = openSideFile (stateFile, options.saveStatePath, "--save-state"))
                return failure;
        if (options.chartPath.isNotEmpty())
            if (auto failure = openSideFile (chartFile, options.chartPath, "--chart"))
                return failure;
        return std::nullopt;
    }

    /** The final state and the output's chart, written to their staged files after the render. */
    std::optional<Failure> writeSideFiles (MorvaneAudioProcessor& processor)
    {
        if (stateFile.staged != nullptr)
        {
            const auto blob = getStateBlob (processor);
            if (auto failure = writeSideFile (stateFile, blob.getData(), blob.getSize()))
                return failure;
        }

        if (chartFile.staged != nullptr)
        {
            const auto image = renderOutputChart (processor);
            juce::MemoryOutputStream png;
            if (! image.isValid() || ! juce::PNGImageFormat().writeImageToStream (image, png))
                return Failure { "--chart: cannot draw the chart", exitStatus::processing };
            if (auto failure = writeSideFile (chartFile, png.getData(), png.getDataSize()))
                return failure;
        }
        return std::nullopt;
    }

    /** The output first, then the side files, each put in its target's place. */
    std::optional<Failure> commit()
    {
        if (const auto committed = wav.commit(); committed.failed())
            return Failure { committed.getErrorMessage(), exitStatus::processing };

        for (auto* side : { &stateFile, &chartFile })
            if (side->staged != nullptr)
                if (const auto committed = side->staged->commit(); committed.failed())
                    return Failure { side->what + ": " + committed.getErrorMessage(), exitStatus::processing };
        return std::nullopt;
    }

    WavOutput wav;
    SideFile stateFile, chartFile;
};

/** What --analyze keeps of a render: the input and the output in memory, to measure them and render
    the input again. Keeps nothing unless started. */
class AnalysisCapture
{
public:
    std::optional<Failure> start (int numIn, int numOut, juce::int64 inputLength)
    {
        if (inputLength > std::numeric_limits<int>::max() / 2)
            return Failure { "--analyze: the input is too long to analyse", exitStatus::processing };
        input.setSize (numIn, static_cast<int> (inputLength));
        output.resize (static_cast<std::size_t> (numOut));
        active = true;
        return std::nullopt;
    }

    void keepInput (const juce::AudioBuffer<float>& block, juce::int64 position, int numSamples)
    {
        if (active)
            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                input.copyFrom (ch, static_cast<int> (position), block, ch, 0, numSamples);
    }

    void keepOutput (const juce::AudioBuffer<float>& block, int numSamples)
    {
        if (active)
            for (std::size_t ch = 0; ch < output.size(); ++ch)
            {
                const auto* samples = block.getReadPointer (static_cast<int> (ch));
                output[ch].insert (output[ch].end(), samples, samples + numSamples);
            }
    }

    const juce::AudioBuffer<float>& getInput() const noexcept { return input; }

    juce::AudioBuffer<float> getOutput() const
    {
        const auto numOut = static_cast<int> (output.size());
        juce::AudioBuffer<float> buffer (numOut, static_cast<int> (output.front().size()));
        for (int ch = 0; ch < numOut; ++ch)
            buffer.copyFrom (ch, 0, output[static_cast<std::size_t> (ch)].data(), buffer.getNumSamples());
        return buffer;
    }

private:
    juce::AudioBuffer<float> input;
    std::vector<std::vector<float>> output;
    bool active = false;
};

/** How long a render took, besides what it produced. */
struct RenderOutcome
{
    RenderStats stats;
    double elapsedSeconds = 0.0;
};

/** Streams the source through the prepared processor into the output, with the progress bar and the
    interrupt flag; the processor's resources are released afterwards. */
std::variant<RenderOutcome, Failure> renderSource (MorvaneAudioProcessor& processor, const RenderSetup& setup,
                                                   const Source& source, Outputs& outputs, AnalysisCapture& capture,
                                                   std::ostream& err, bool errIsTerminal)
{
    const int numIn = getNumInputChannels (setup.layout);

    InputReader readInput = [&] (juce::AudioBuffer<float>& block, juce::int64 position, int numSamples)
    {
        bool read = true;
        if (source.isDemo())
            block.copyFrom (0, 0, source.demo, 0, static_cast<int> (position), numSamples);
        else
            read = source.file.reader->read (block.getArrayOfWritePointers(), numIn, position, numSamples);

        if (read)
            capture.keepInput (block, position, numSamples);
        return read;
    };

    OutputWriter writeOutput = [&] (const juce::AudioBuffer<float>& block, int numSamples)
    {
        capture.keepOutput (block, numSamples);
        return outputs.wav.write (block, numSamples);
    };

    ProgressBar progressBar (err, errIsTerminal);
    RenderOutcome outcome;
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    const auto rendered = renderStream (
        processor, setup, source.length, readInput, writeOutput,
        [&] (double fraction)
        {
            progressBar.update (fraction);
            return interruptRequested == 0;
        },
        outcome.stats);
    outcome.elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    progressBar.finish();
    processor.releaseResources();

    if (rendered.failed())
        return Failure { rendered.getErrorMessage() + (interruptRequested != 0 ? "; nothing was written" : ""),
                         interruptRequested != 0 ? interruptedExitCode : exitStatus::processing };
    return outcome;
}

/** The summary line: what was written, how long it is, its format and peak, and the speed. */
juce::String describeRender (const juce::File& outputFile, const Options& options, const RenderSetup& setup,
                             const RenderOutcome& outcome)
{
    const auto& stats = outcome.stats;
    const auto sampleRate = setup.sampleRate;
    const auto totalSamples = stats.inputSamples + stats.tailSamples;
    const double seconds = static_cast<double> (totalSamples) / sampleRate;
    const double speed = outcome.elapsedSeconds > 0.0 ? seconds / outcome.elapsedSeconds : 0.0;

    juce::String summary;
    summary << "Rendered " << outputFile.getFullPathName() << ": " << juce::String (seconds, 2) << " s ("
            << juce::String (static_cast<double> (stats.inputSamples) / sampleRate, 2) << " s "
            << (options.isDemo() ? "demo" : "input") << " + "
            << juce::String (static_cast<double> (stats.tailSamples) / sampleRate, 2) << " s tail"
            << (stats.tailReachedLimit ? ", cut at the limit" : "") << "), " << getLayoutName (setup.layout) << ", "
            << juce::String (juce::roundToInt (sampleRate)) << " Hz, " << describeFormat (options.bits) << ", peak "
            << formatDecibels (stats.peak) << ", "
            << (speed > 0.0 ? juce::String (juce::roundToInt (speed)) + "x real time" : "instant");
    return summary;
}

/** The whole run; returns the summary line or a failure. */
std::variant<juce::String, Failure> run (const Options& options, std::ostream& err, bool errIsTerminal)
{
    // From here on an interrupt ends the run cleanly: staged files are removed on the way out.
    const InterruptGuard interruptGuard;

    const auto outputFile = resolvePath (options.outputPath);
    const std::optional<juce::File> inputFile =
        options.isDemo() ? std::nullopt : std::optional<juce::File> (resolvePath (options.inputPath));
    if (auto failure = checkPaths (options, outputFile, inputFile))
        return *failure;

    Source source;
    if (auto failure = openSource (source, options, inputFile))
        return *failure;

    const auto chosen = chooseLayout (options, source);
    if (const auto* failure = std::get_if<Failure> (&chosen))
        return *failure;
    const auto layout = std::get<MorvaneLayout> (chosen);

    MorvaneAudioProcessor processor;
    if (auto failure = applySettings (processor, options))
        return *failure;

    Outputs outputs (outputFile);
    if (auto failure = outputs.open (options, source.sampleRate, layout))
        return *failure;

    if (options.isDemo())
    {
        source.demo = synthesiseDemo (source.sampleRate, options.demoSeconds.value_or (Options::defaultDemoSeconds));
        source.length = source.demo.getNumSamples();
    }

    RenderSetup setup;
    setup.layout = layout;
    setup.sampleRate = source.sampleRate;
    setup.blockSize = options.blockSize;
    setup.hostBypass = options.hostBypass;
    setup.tailSeconds = options.tailSeconds;

    if (const auto prepared = prepareProcessor (processor, setup); prepared.failed())
        return Failure { prepared.getErrorMessage(), exitStatus::processing };

    AnalysisCapture capture;
    if (options.analyze)
        if (auto failure = capture.start (getNumInputChannels (layout), getNumOutputChannels (layout), source.length))
            return *failure;

    if (source.lengthNote.isNotEmpty())
        err << "morvane-render: note: " << source.lengthNote << std::endl;

    const auto rendered = renderSource (processor, setup, source, outputs, capture, err, errIsTerminal);
    if (const auto* failure = std::get_if<Failure> (&rendered))
        return *failure;

    if (auto failure = outputs.writeSideFiles (processor))
        return *failure;
    if (auto failure = outputs.commit())
        return *failure;

    auto summary = describeRender (outputFile, options, setup, std::get<RenderOutcome> (rendered));
    if (options.analyze)
        summary << "\n" << describeAnalysis (analyseRender (processor, setup, capture.getInput(), capture.getOutput()));
    return summary;
}
} // namespace

RenderAnalysis analyseRender (MorvaneAudioProcessor& processor, const RenderSetup& setup,
                              const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)
{
    const int span = input.getNumSamples();

    auto dryProcessor = makeCopy (processor);
    auto drySetup = setup;
    drySetup.hostBypass = true;
    const auto dry = renderBuffer (*dryProcessor, drySetup, input);

    auto haloProcessor = makeCopy (processor);
    setParameterAsHost (*haloProcessor, params::outputMode, 1.0f);
    auto haloSetup = setup;
    haloSetup.hostBypass = false;
    const auto halo = renderBuffer (*haloProcessor, haloSetup, input);

    // The source as the settings place it (Source Pan moves a mono source; the bypass does not).
    auto placedProcessor = makeCopy (processor);
    setParameterAsHost (*placedProcessor, params::amount, 0.0f);
    setParameterAsHost (*placedProcessor, params::outputMode, 0.0f);
    const auto placed = renderBuffer (*placedProcessor, haloSetup, input);

    RenderAnalysis analysis;
    analysis.input = analyseSignal (input);
    analysis.output = analyseSignal (output, span);
    analysis.output.peak = analyseSignal (output).peak;
    analysis.dry = analyseSignal (dry, span);
    analysis.dryRms = analysis.dry.rms;
    analysis.haloRms = analyseSignal (halo, span).rms;

    const auto haloHpf = processor.getParameterState().getRawParameterValue (params::haloHpf)->load();
    analysis.comparison = compareWithDry (input, output, dry, halo, placed, span, setup.sampleRate, haloHpf);
    return analysis;
}

juce::String describeAnalysis (const RenderAnalysis& analysis)
{
    juce::String text;
    text << "input:  " << describeFigures (analysis.input) << "\n";
    text << "output: " << describeFigures (analysis.output) << "\n";
    text << "level change (output against the dry source): "
         << describeLevelChange (analysis.output.rms, analysis.dryRms) << "\n";
    text << "halo (Halo Only against the dry source): " << describeLevelChange (analysis.haloRms, analysis.dryRms)
         << "\n";
    text << describeComparison (analysis.comparison);
    return text;
}

juce::Result writeMeasurementSet (const juce::File& folder)
{
    if (! folder.isDirectory() && ! folder.createDirectory())
        return juce::Result::fail ("cannot make the folder " + folder.getFullPathName());

    constexpr double sampleRate = 48000.0;
    for (const auto& item : synthesiseMeasurementSet (sampleRate))
        for (const auto& [suffix, channels] :
             { std::pair { "mono", 1 }, std::pair { "stereo", 2 }, std::pair { "lcr", 3 } })
        {
            const auto samples = itemForInput (item.samples, channels);
            WavOutput file (folder.getChildFile (juce::String (item.name) + "-" + suffix + ".wav"));
            const auto channelSet = channels == 3   ? juce::AudioChannelSet::createLCR()
                                    : channels == 1 ? juce::AudioChannelSet::mono()
                                                    : juce::AudioChannelSet::stereo();
            if (const auto opened = file.open (sampleRate, channelSet, 32); opened.failed())
                return opened;
            if (! file.write (samples, samples.getNumSamples()))
                return juce::Result::fail ("writing into " + folder.getFullPathName() + " failed");
            if (const auto committed = file.commit(); committed.failed())
                return committed;
        }
    return juce::Result::ok();
}

juce::Result applyPreset (MorvaneAudioProcessor& processor, const juce::String& name)
{
    return applyPresetByName (processor, processor.getParameterState(), name, PresetStore::getUserPresetFile());
}

int runRenderCommand (const juce::StringArray& arguments, std::ostream& out, std::ostream& err)
{
    const auto parsed = parseCommandLine (arguments);
    if (! parsed.wasOk())
    {
        err << "morvane-render: " << parsed.error << std::endl;
        return parsed.exitCode;
    }

    if (parsed.options.showHelp)
    {
        out << getUsageText();
        return exitStatus::success;
    }

    if (parsed.options.showVersion)
    {
        out << getVersionText();
        return exitStatus::success;
    }

    if (parsed.options.measurementSetPath.isNotEmpty())
    {
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (parsed.options.measurementSetPath);
        if (const auto written = writeMeasurementSet (folder); written.failed())
        {
            err << "morvane-render: --measurement-set: " << written.getErrorMessage() << std::endl;
            return exitStatus::processing;
        }
        out << "Wrote the measurement set into " << folder.getFullPathName() << std::endl;
        return exitStatus::success;
    }

    if (parsed.options.listPresets)
    {
        out << describePresetLists (PresetStore::getUserPresetFile());
        return exitStatus::success;
    }

    const bool errIsTerminal = &err == &std::cerr && isatty (STDERR_FILENO) != 0;
    const auto result = run (parsed.options, err, errIsTerminal);

    if (const auto* failure = std::get_if<Failure> (&result))
    {
        err << "morvane-render: " << failure->message << std::endl;
        return failure->exitCode;
    }

    out << std::get<juce::String> (result) << std::endl;
    return exitStatus::success;
}
} // namespace morvane::render
