#pragma once

#include "Analysis.h"
#include "Renderer.h"
#include "shell/MorvaneAudioProcessor.h"

#include <iosfwd>

namespace morvane::render
{
/**
    Runs morvane-render with the arguments that follow the program name: checks the command
    line and the files, sets the processor up, renders and writes the results, printing the
    summary to out and errors (one line each) and the progress bar to err. Returns the exit status.
    Needs JUCE's message manager (a ScopedJuceInitialiser_GUI) for the processor and the chart.
*/
int runRenderCommand (const juce::StringArray& arguments, std::ostream& out, std::ostream& err);

/** What --analyze measures of one render. */
struct RenderAnalysis
{
    SignalFigures input, output; // over the input's length (the output's peak over all of it)
    SignalFigures dry;           // the dry source, over the input's length
    double dryRms = 0.0, haloRms = 0.0;
    ComparisonFigures comparison;
};

/**
    Measures a render of `input` to `output` by `processor` (with the setup it was rendered with):
    renders the input again through the host's bypass path (the dry source), with the same settings
    in Halo Only (the halo) and in Normal with Amount 0 (the placed source), each in a fresh processor
    holding the same state.
*/
RenderAnalysis analyseRender (MorvaneAudioProcessor& processor, const RenderSetup& setup,
                              const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output);

/** The lines --analyze prints for it. */
juce::String describeAnalysis (const RenderAnalysis& analysis);

/** Writes the measurement set at 48 kHz as 32-bit float WAV files into `folder` (made if missing):
    NAME-mono.wav, NAME-stereo.wav and NAME-lcr.wav of every item, as each input width takes it. */
juce::Result writeMeasurementSet (const juce::File& folder);

/** Applies the preset of that name: the user preset from the user preset file, or else the factory
    preset (a user preset wins over a factory preset of the same name). */
juce::Result applyPreset (MorvaneAudioProcessor& processor, const juce::String& name);
} // namespace morvane::render
