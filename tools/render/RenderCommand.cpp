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
    std::unique_ptr<StagedFile> staged;
    juce::String what;
};

std::optional<Failure> openSideFile (SideFile& side, const juce::String& path, const juce::String& what)
{
    side.what = what;
    side.staged = std::make_unique<StagedFile> (resolvePath (path));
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

/** The whole run; returns the summary line or a failure. */
std::variant<juce::String, Failure> run (const Options& options, std::ostream& err, bool errIsTerminal)
{
    // From here on an interrupt ends the run cleanly: staged files are removed on the way out.
    const InterruptGuard interruptGuard;

    const auto outputFile = resolvePath (options.outputPath);
    const std::optional<juce::File> inputFile =
        options.isDemo() ? std::nullopt : std::optional<juce::File> (resolvePath (options.inputPath));

    // Paths that would overwrite each other.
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

    // The input and the layout.
    InputFile input;
    juce::AudioBuffer<float> demo;
    double sampleRate = options.demoSampleRate.value_or (Options::defaultDemoSampleRate);
    juce::int64 inputLength = 0;
    int inputChannels = 1;
    juce::String lengthNote;

    if (inputFile)
    {
        input = openInputFile (*inputFile);
        if (input.reader == nullptr)
            return Failure { input.error, input.exitCode };

        sampleRate = input.reader->sampleRate;
        if (! (sampleRate >= minSampleRate && sampleRate <= maxSampleRate))
        {
            const auto rateText = juce::String (sampleRate, sampleRate == std::floor (sampleRate) ? 0 : 3);
            return Failure { inputFile->getFullPathName() + " has a sample rate of " + rateText
                                 + " Hz; the renderer takes sample rates " + describeSampleRateRange()
                                 + ", so nothing was written",
                             exitStatus::processing };
        }

        inputLength = input.reader->lengthInSamples;
        inputChannels = static_cast<int> (input.reader->numChannels);

        // A header that disagrees with the file: the frames the file holds are rendered, with a note.
        // A file cut short is damaged and refused unless the user asks for what is there.
        lengthNote = input.length.describe (*inputFile, sampleRate);
        if (input.length.verdict == InputLength::Verdict::cutShort && ! options.acceptTruncated)
            return Failure { lengthNote + "; nothing was written (--accept-truncated renders what is there)",
                             exitStatus::processing };
    }

    const auto layout = options.layout ? *options.layout : *getDefaultLayout (inputChannels);
    if (getNumInputChannels (layout) != inputChannels)
        return Failure { "layout " + getLayoutName (layout) + " takes " + juce::String (getNumInputChannels (layout))
                             + "-channel input, but " + (inputFile ? "the input has " : "the demo has ")
                             + juce::String (inputChannels) + "; "
                             + (inputChannels == 1 ? "use mono-stereo or mono-lcr"
                                                   : "use " + getLayoutName (*getDefaultLayout (inputChannels))),
                         exitStatus::usage };

    // The processor's settings, in the order a session would give them: demo placement, the
    // saved state, the preset, then single parameters.
    MorvaneAudioProcessor processor;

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

    // Every file to write is opened before the render, so a bad folder costs no rendering time.
    WavOutput output (outputFile);
    if (const auto opened = output.open (sampleRate, getNumOutputChannels (layout), options.bits); opened.failed())
        return Failure { opened.getErrorMessage(), exitStatus::processing };

    SideFile stateFile, chartFile;
    if (options.saveStatePath.isNotEmpty())
        if (auto failure = openSideFile (stateFile, options.saveStatePath, "--save-state"))
            return *failure;
    if (options.chartPath.isNotEmpty())
        if (auto failure = openSideFile (chartFile, options.chartPath, "--chart"))
            return *failure;

    if (options.isDemo())
    {
        demo = synthesiseDemo (sampleRate, options.demoSeconds.value_or (Options::defaultDemoSeconds));
        inputLength = demo.getNumSamples();
    }

    RenderSetup setup;
    setup.layout = layout;
    setup.sampleRate = sampleRate;
    setup.blockSize = options.blockSize;
    setup.hostBypass = options.hostBypass;
    setup.tailSeconds = options.tailSeconds;

    if (const auto prepared = prepareProcessor (processor, setup); prepared.failed())
        return Failure { prepared.getErrorMessage(), exitStatus::processing };

    const int numIn = getNumInputChannels (layout);
    const int numOut = getNumOutputChannels (layout);

    // --analyze keeps the input and the output in memory, to measure them and render the input again.
    juce::AudioBuffer<float> analysedInput;
    std::vector<std::vector<float>> analysedOutput (static_cast<std::size_t> (numOut));
    if (options.analyze)
    {
        if (inputLength > std::numeric_limits<int>::max() / 2)
            return Failure { "--analyze: the input is too long to analyse", exitStatus::processing };
        analysedInput.setSize (numIn, static_cast<int> (inputLength));
    }

    InputReader readInput = [&] (juce::AudioBuffer<float>& block, juce::int64 position, int numSamples)
    {
        bool read = true;
        if (options.isDemo())
            block.copyFrom (0, 0, demo, 0, static_cast<int> (position), numSamples);
        else
            read = input.reader->read (block.getArrayOfWritePointers(), numIn, position, numSamples);

        if (read && options.analyze)
            for (int ch = 0; ch < numIn; ++ch)
                analysedInput.copyFrom (ch, static_cast<int> (position), block, ch, 0, numSamples);
        return read;
    };

    OutputWriter writeOutput = [&] (const juce::AudioBuffer<float>& block, int numSamples)
    {
        if (options.analyze)
            for (int ch = 0; ch < numOut; ++ch)
            {
                const auto* samples = block.getReadPointer (ch);
                auto& kept = analysedOutput[static_cast<std::size_t> (ch)];
                kept.insert (kept.end(), samples, samples + numSamples);
            }
        return output.write (block, numSamples);
    };

    if (lengthNote.isNotEmpty())
        err << "morvane-render: note: " << lengthNote << std::endl;

    ProgressBar progressBar (err, errIsTerminal);
    RenderStats stats;
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    const auto rendered = renderStream (
        processor, setup, inputLength, readInput, writeOutput,
        [&] (double fraction)
        {
            progressBar.update (fraction);
            return interruptRequested == 0;
        },
        stats);
    const auto elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    progressBar.finish();
    processor.releaseResources();

    if (rendered.failed())
        return Failure { rendered.getErrorMessage() + (interruptRequested != 0 ? "; nothing was written" : ""),
                         interruptRequested != 0 ? interruptedExitCode : exitStatus::processing };

    if (stateFile.staged != nullptr)
    {
        const auto blob = getStateBlob (processor);
        if (auto failure = writeSideFile (stateFile, blob.getData(), blob.getSize()))
            return *failure;
    }

    if (chartFile.staged != nullptr)
    {
        const auto image = renderOutputChart (processor);
        juce::MemoryOutputStream png;
        if (! image.isValid() || ! juce::PNGImageFormat().writeImageToStream (image, png))
            return Failure { "--chart: cannot draw the chart", exitStatus::processing };
        if (auto failure = writeSideFile (chartFile, png.getData(), png.getDataSize()))
            return *failure;
    }

    if (const auto committed = output.commit(); committed.failed())
        return Failure { committed.getErrorMessage(), exitStatus::processing };

    for (auto* side : { &stateFile, &chartFile })
        if (side->staged != nullptr)
            if (const auto committed = side->staged->commit(); committed.failed())
                return Failure { side->what + ": " + committed.getErrorMessage(), exitStatus::processing };

    const auto totalSamples = stats.inputSamples + stats.tailSamples;
    const double seconds = static_cast<double> (totalSamples) / sampleRate;
    const double speed = elapsedSeconds > 0.0 ? seconds / elapsedSeconds : 0.0;

    juce::String summary;
    summary << "Rendered " << outputFile.getFullPathName() << ": " << juce::String (seconds, 2) << " s ("
            << juce::String (static_cast<double> (stats.inputSamples) / sampleRate, 2) << " s "
            << (options.isDemo() ? "demo" : "input") << " + "
            << juce::String (static_cast<double> (stats.tailSamples) / sampleRate, 2) << " s tail"
            << (stats.tailReachedLimit ? ", cut at the limit" : "") << "), " << getLayoutName (layout) << ", "
            << juce::String (juce::roundToInt (sampleRate)) << " Hz, " << describeFormat (options.bits) << ", peak "
            << formatDecibels (stats.peak) << ", "
            << (speed > 0.0 ? juce::String (juce::roundToInt (speed)) + "x real time" : "instant");

    if (options.analyze)
    {
        juce::AudioBuffer<float> outputBuffer (numOut, static_cast<int> (analysedOutput.front().size()));
        for (int ch = 0; ch < numOut; ++ch)
        {
            const auto& kept = analysedOutput[static_cast<std::size_t> (ch)];
            outputBuffer.copyFrom (ch, 0, kept.data(), outputBuffer.getNumSamples());
        }
        summary << "\n" << describeAnalysis (analyseRender (processor, setup, analysedInput, outputBuffer));
    }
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
            if (const auto opened = file.open (sampleRate, channels, 32); opened.failed())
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
