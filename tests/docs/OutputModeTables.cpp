// The manual's output-mode tables, measured from renders: for each channel layout and output mode,
// what each output channel carries, so the manual cannot drift from the signal path.
//
//   morvane_output_mode_tables                 prints the tables (Markdown)
//   morvane_output_mode_tables --check FILE    exit 1 when FILE's tables differ; prints the fresh ones
//   morvane_output_mode_tables --update FILE   writes the fresh tables into FILE
//
// The tables sit in FILE between the lines "<!-- output-mode-tables:begin -->" and
// "<!-- output-mode-tables:end -->".
//
// How a channel is measured: every input channel gets its own noise, and each layout and mode is
// rendered twice through the renderer's code, at Amount 0 and at Amount 1 (Mix 1, Source Pan centred,
// everything else at its default). Amount scales only the halo, so the first render is the source
// part of each output channel, which is solved as a mix of the input channels, and the difference
// is the halo part, solved as a mix of the layout's Halo Only channels (its left and right halo).
// Both solutions must explain the render to within rounding, or the program fails.

#include "Renderer.h"
#include "ParameterSettings.h"
#include "shell/MorvaneAudioProcessor.h"
#include "shell/Parameters.h"

#include <array>
#include <cmath>
#include <iostream>
#include <optional>
#include <vector>

namespace
{
const juce::String beginMarker = "<!-- output-mode-tables:begin -->";
const juce::String endMarker = "<!-- output-mode-tables:end -->";

constexpr double sampleRate = 48000.0;
constexpr int numSamples = 12000;

struct LayoutCase
{
    MorvaneLayout layout;
    const char* title;
    std::vector<const char*> inputNames;
    int numOutputs;
};

const std::array<const char*, 4> modeNames { "Normal", "Halo Only", "Dry Only", "Mono Check" };
const std::array<const char*, 3> outputNames { "Left", "Right", "Centre" };

/** Thrown at a measurement the tables cannot describe; the program then fails with its text. */
struct Unexplained
{
    juce::String what;
};

juce::AudioBuffer<float> makeInput (int numChannels)
{
    juce::Random random (2024);
    juce::AudioBuffer<float> input (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            input.setSample (ch, i, (random.nextFloat() - 0.5f) * 0.5f);
    return input;
}

juce::AudioBuffer<float> render (const LayoutCase& c, const juce::AudioBuffer<float>& input, int mode, float amount)
{
    MorvaneAudioProcessor processor;
    morvane::render::setParameterAsHost (processor, morvane::params::outputMode, static_cast<float> (mode));
    morvane::render::setParameterAsHost (processor, morvane::params::amount, amount);
    morvane::render::setParameterAsHost (processor, morvane::params::mix, 1.0f);
    morvane::render::setParameterAsHost (processor, morvane::params::sourcePan, 0.0f);

    morvane::render::RenderSetup setup;
    setup.layout = c.layout;
    setup.sampleRate = sampleRate;
    setup.tailSeconds = 0.0;
    return morvane::render::renderBuffer (processor, setup, input);
}

double dot (const float* a, const float* b)
{
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += static_cast<double> (a[i]) * static_cast<double> (b[i]);
    return sum;
}

/** The gains g that make sum g[k] * bases[k] closest to target; fails when they do not explain it. */
std::vector<double> solveMix (const std::vector<const float*>& bases, const float* target, const juce::String& what)
{
    const auto n = bases.size();
    std::vector<std::vector<double>> a (n, std::vector<double> (n + 1));
    for (size_t r = 0; r < n; ++r)
    {
        for (size_t k = 0; k < n; ++k)
            a[r][k] = dot (bases[r], bases[k]);
        a[r][n] = dot (bases[r], target);
    }

    // Gaussian elimination with partial pivoting on the normal equations (at most three unknowns).
    for (size_t col = 0; col < n; ++col)
    {
        size_t pivot = col;
        for (size_t r = col + 1; r < n; ++r)
            if (std::abs (a[r][col]) > std::abs (a[pivot][col]))
                pivot = r;
        std::swap (a[col], a[pivot]);
        for (size_t r = 0; r < n; ++r)
        {
            if (r == col || a[col][col] == 0.0)
                continue;
            const auto f = a[r][col] / a[col][col];
            for (size_t k = col; k <= n; ++k)
                a[r][k] -= f * a[col][k];
        }
    }

    std::vector<double> gains (n);
    for (size_t k = 0; k < n; ++k)
        gains[k] = a[k][k] != 0.0 ? a[k][n] / a[k][k] : 0.0;

    double residual = 0.0, energy = 1.0e-30;
    for (int i = 0; i < numSamples; ++i)
    {
        double predicted = 0.0;
        for (size_t k = 0; k < n; ++k)
            predicted += gains[k] * bases[k][i];
        residual += (target[i] - predicted) * (target[i] - predicted);
        energy += static_cast<double> (target[i]) * target[i];
    }

    if (residual > 1.0e-8 * energy && energy > 1.0e-20)
        throw Unexplained { what + " is not a fixed mix of " + juce::String (static_cast<int> (n)) + " signals" };

    return gains;
}

/** "left input + right input", "(left + right input) / 2", "0.71 × source" and so on; empty for none. */
juce::String describeMix (const std::vector<double>& gains, const std::vector<const char*>& names, const char* noun)
{
    std::vector<size_t> used;
    for (size_t k = 0; k < gains.size(); ++k)
        if (std::abs (gains[k]) >= 0.005)
            used.push_back (k);

    if (used.empty())
        return {};

    const auto rounded = [] (double g) { return std::round (g * 100.0) / 100.0; };
    bool allSame = true;
    for (auto k : used)
        allSame = allSame && rounded (gains[k]) == rounded (gains[used.front()]);

    juce::StringArray words;
    for (auto k : used)
        words.add (names[k]);

    const auto g = rounded (gains[used.front()]);
    if (allSame && g == 1.0)
    {
        juce::StringArray full;
        for (auto k : used)
            full.add (juce::String (names[k]) + (juce::String (noun).isEmpty() ? "" : " " + juce::String (noun)));
        return full.joinIntoString (" + ");
    }

    if (allSame && used.size() > 1 && rounded (g * static_cast<double> (used.size())) == 1.0)
        return "(" + words.joinIntoString (" + ") + (juce::String (noun).isEmpty() ? "" : " " + juce::String (noun))
               + ") / " + juce::String (static_cast<int> (used.size()));

    juce::StringArray terms;
    for (auto k : used)
        terms.add (juce::String (rounded (gains[k]), 2) + " × " + names[k]
                   + (juce::String (noun).isEmpty() ? "" : " " + juce::String (noun)));
    return terms.joinIntoString (" + ");
}

juce::String makeTables()
{
    const std::array<LayoutCase, 4> layouts { {
        { MorvaneLayout::monoToStereo, "Mono to stereo", { "source" }, 2 },
        { MorvaneLayout::stereoToStereo, "Stereo to stereo", { "left", "right" }, 2 },
        { MorvaneLayout::monoToLcr, "Mono to LCR", { "source" }, 3 },
        { MorvaneLayout::lcrToLcr, "LCR to LCR", { "left", "right", "centre" }, 3 },
    } };
    const std::vector<const char*> haloNames { "left", "right" };

    juce::String text;
    for (const auto& c : layouts)
    {
        const auto inputNoun = c.inputNames.size() == 1 ? "" : "input";
        const auto input = makeInput (static_cast<int> (c.inputNames.size()));
        const auto halo = render (c, input, 1, 1.0f);

        std::vector<const float*> inputs;
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            inputs.push_back (input.getReadPointer (ch));
        const std::vector<const float*> halos { halo.getReadPointer (0), halo.getReadPointer (1) };

        text << "**" << c.title << "**\n\n| Mode |";
        for (int out = 0; out < c.numOutputs; ++out)
            text << " " << outputNames[static_cast<size_t> (out)] << " |";
        text << "\n|---|";
        for (int out = 0; out < c.numOutputs; ++out)
            text << "---|";
        text << "\n";

        for (int mode = 0; mode < static_cast<int> (modeNames.size()); ++mode)
        {
            const auto sourceOnly = render (c, input, mode, 0.0f);
            auto withHalo = render (c, input, mode, 1.0f);
            text << "| " << modeNames[static_cast<size_t> (mode)] << " |";

            for (int out = 0; out < c.numOutputs; ++out)
            {
                const auto where = juce::String (c.title) + ", " + modeNames[static_cast<size_t> (mode)] + ", "
                                   + outputNames[static_cast<size_t> (out)];
                const auto sourceGains = solveMix (inputs, sourceOnly.getReadPointer (out), where + " at Amount 0");

                // The halo part: what Amount 1 adds.
                auto* haloPart = withHalo.getWritePointer (out);
                for (int i = 0; i < numSamples; ++i)
                    haloPart[i] -= sourceOnly.getSample (out, i);
                const auto haloGains = solveMix (halos, haloPart, where + ", the halo part");

                juce::StringArray parts;
                parts.add (describeMix (sourceGains, c.inputNames, inputNoun));
                parts.add (describeMix (haloGains, haloNames, "halo"));
                parts.removeEmptyStrings();
                text << " " << (parts.isEmpty() ? juce::String ("silent") : parts.joinIntoString (" + ")) << " |";
            }
            text << "\n";
        }
        text << "\n";
    }
    return text.trimEnd() + "\n";
}

/** The file's text split around the tables: before (up to the begin marker's line), the tables, after. */
struct Split
{
    juce::String before, tables, after;
};

std::optional<Split> splitAtMarkers (const juce::String& text)
{
    const int begin = text.indexOf (beginMarker);
    const int end = text.indexOf (endMarker);
    if (begin < 0 || end < begin)
        return std::nullopt;

    const int tablesStart = text.indexOfChar (begin, '\n') + 1;
    return Split { text.substring (0, tablesStart), text.substring (tablesStart, end), text.substring (end) };
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::String fresh;

    try
    {
        fresh = makeTables();
    }
    catch (const Unexplained& e)
    {
        std::cerr << "the output modes cannot be described as mixes: " << e.what << std::endl;
        return 1;
    }

    if (argc == 1)
    {
        std::cout << fresh;
        return 0;
    }

    const juce::String mode (argv[1]);
    if (argc != 3 || (mode != "--check" && mode != "--update"))
    {
        std::cerr << "usage: morvane_output_mode_tables [--check FILE | --update FILE]" << std::endl;
        return 2;
    }

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const auto text = file.loadFileAsString();
    const auto split = splitAtMarkers (text);
    if (! split)
    {
        std::cerr << file.getFullPathName() << ": no tables between " << beginMarker << " and " << endMarker
                  << std::endl;
        return 1;
    }

    if (mode == "--update")
    {
        if (split->tables == fresh)
            return 0;
        if (! file.replaceWithText (split->before + fresh + split->after, false, false, "\n"))
        {
            std::cerr << "cannot write " << file.getFullPathName() << std::endl;
            return 1;
        }
        std::cout << "updated the output-mode tables in " << file.getFullPathName() << std::endl;
        return 0;
    }

    if (split->tables != fresh)
    {
        std::cerr << file.getFullPathName() << ": the output-mode tables differ from what the renderer does.\n"
                  << "Run scripts/make-pictures.sh (it refreshes the tables) or paste these between the markers:\n\n"
                  << fresh << std::endl;
        return 1;
    }

    std::cout << "the output-mode tables match the renderer in every layout and mode" << std::endl;
    return 0;
}
