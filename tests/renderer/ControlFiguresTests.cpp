// The figures the controls' help lines (tooltips and the manual) give, measured on the engine: what
// Air moves, how much of the halo Diffusion leaves a plain copy, and the density and tail of each
// Quality. A change of the engine that moves a figure fails here until the words follow it.
#include "Analysis.h"
#include "DemoSignal.h"
#include "ParameterSettings.h"
#include "Renderer.h"
#include "editor/ControlHelp.h"
#include "presets/FactoryPresets.h"
#include "shell/MorvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
namespace params = morvane::params;
using morvane::help::measuredFigures;

constexpr double sampleRate = 48000.0;

/** The halo (Halo Only) of `input` in stereo-stereo, the other parameters at their defaults. */
juce::AudioBuffer<float> haloOf (const juce::AudioBuffer<float>& input,
                                 const std::vector<std::pair<const char*, float>>& settings, double tailSeconds)
{
    MorvaneAudioProcessor processor;
    morvane::render::setParameterAsHost (processor, params::outputMode, 1.0f);
    for (const auto& [id, value] : settings)
        morvane::render::setParameterAsHost (processor, id, value);

    morvane::render::RenderSetup setup;
    setup.layout = MorvaneLayout::stereoToStereo;
    setup.sampleRate = sampleRate;
    setup.tailSeconds = tailSeconds;
    return morvane::render::renderBuffer (processor, setup, input);
}

juce::AudioBuffer<float> item (const char* name)
{
    for (auto& entry : morvane::render::synthesiseMeasurementSet (sampleRate))
        if (std::string (entry.name) == name)
            return morvane::render::itemForInput (entry.samples, 2);
    ADD_FAILURE() << "no item " << name;
    return {};
}

double energyOf (const juce::AudioBuffer<float>& buffer)
{
    double sum = 0.0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += static_cast<double> (buffer.getSample (ch, i)) * buffer.getSample (ch, i);
    return sum;
}

/** How far Air moves the halo: the difference from the halo without Air, against that halo, in dB. */
double airChangeDb (float air)
{
    const auto pad = item ("pad");
    const auto steady = haloOf (pad, {}, 0.0);
    auto moved = haloOf (pad, { { params::air, air } }, 0.0);
    for (int ch = 0; ch < moved.getNumChannels(); ++ch)
        moved.addFrom (ch, 0, steady, ch, 0, moved.getNumSamples(), -1.0f);
    return 10.0 * std::log10 (energyOf (moved) / energyOf (steady));
}

/** The share of the halo of the centred item that is a plain copy of the high-passed input. */
double directShare (float diffusion)
{
    const auto input = item ("centred");
    const auto halo = haloOf (input, { { params::diffusion, diffusion } }, 0.0);
    const auto figures = morvane::render::compareWithDry (
        input, halo, input, halo, input, input.getNumSamples(), sampleRate,
        morvane::presets::defaultValues()[morvane::presets::parameterIndex (params::haloHpf)]);
    return figures.directShare.value_or (-1.0);
}

/** The halo's response to one centred impulse. */
juce::AudioBuffer<float> impulseResponse (float quality)
{
    juce::AudioBuffer<float> impulse (2, static_cast<int> (0.01 * sampleRate));
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    return haloOf (impulse, { { params::quality, quality } }, 4.0);
}

/** Echo density of the left side over 10 ms around `ms`: the share of samples beyond one standard
    deviation, against the share of a Gaussian noise (0.3173): near 0 sparse echoes, 1 noise-like. */
double echoDensity (const juce::AudioBuffer<float>& response, double ms)
{
    const int centre = static_cast<int> (ms * 0.001 * sampleRate), half = static_cast<int> (0.005 * sampleRate);
    double sum = 0.0, squares = 0.0;
    for (int i = centre - half; i < centre + half; ++i)
    {
        sum += response.getSample (0, i);
        squares += static_cast<double> (response.getSample (0, i)) * response.getSample (0, i);
    }
    const double n = 2.0 * half, mean = sum / n, deviation = std::sqrt (std::max (0.0, squares / n - mean * mean));
    int beyond = 0;
    for (int i = centre - half; i < centre + half; ++i)
        beyond += std::abs (response.getSample (0, i) - mean) > deviation ? 1 : 0;
    return beyond / n / 0.31731050786291415;
}

/** The time in ms until the response's remaining energy (both sides) is 60 dB below its total. */
double tailMs (const juce::AudioBuffer<float>& response)
{
    const double total = energyOf (response);
    double remaining = total;
    for (int i = 0; i < response.getNumSamples(); ++i)
    {
        for (int ch = 0; ch < response.getNumChannels(); ++ch)
            remaining -= static_cast<double> (response.getSample (ch, i)) * response.getSample (ch, i);
        if (remaining < total * 1.0e-6)
            return 1000.0 * i / sampleRate;
    }
    return 1000.0 * response.getNumSamples() / sampleRate;
}

double measure (const morvane::help::MeasuredFigure& figure)
{
    using Kind = morvane::help::MeasuredFigure::Kind;
    switch (figure.kind)
    {
        case Kind::airChangeDb: return airChangeDb (figure.setting);
        case Kind::directSharePercent: return 100.0 * directShare (figure.setting);
        case Kind::echoDensityAt20ms: return echoDensity (impulseResponse (figure.setting), 20.0);
        case Kind::echoDensityAt60ms: return echoDensity (impulseResponse (figure.setting), 60.0);
        case Kind::tailMs: return tailMs (impulseResponse (figure.setting));
    }
    return 0.0;
}

TEST (ControlFigures, EveryFigureTheHelpGivesIsWhatTheEngineDoes)
{
    for (const auto& figure : measuredFigures)
    {
        const auto text = morvane::help::describeFigure (figure);
        SCOPED_TRACE (text);
        const double measured = measure (figure);
        EXPECT_NEAR (measured, figure.value, figure.tolerance);

        // The help line carries the figure as the manual prints it.
        EXPECT_NE (std::string (morvane::help::helpFor (figure.key)).find (text), std::string::npos)
            << morvane::help::helpFor (figure.key);
    }
}
} // namespace
