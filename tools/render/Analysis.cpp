#include "Analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace morvane::render
{
namespace
{
/** The centre's share of each side when an LCR signal is folded to stereo (-3 dB). */
constexpr double centerFoldGain = 0.70710678118654752;

double toDecibels (double ratio) { return 20.0 * std::log10 (ratio); }

/** Left and right of a signal folded to stereo (an LCR centre at -3 dB on both sides), in double. */
struct Stereo
{
    std::vector<double> left, right;
};

Stereo foldToStereo (const juce::AudioBuffer<float>& buffer, int n)
{
    Stereo out { std::vector<double> (static_cast<std::size_t> (n)),
                 std::vector<double> (static_cast<std::size_t> (n)) };
    const int numChannels = buffer.getNumChannels();
    for (int i = 0; i < n; ++i)
    {
        const double c = numChannels > 2 ? centerFoldGain * buffer.getSample (2, i) : 0.0;
        out.left[static_cast<std::size_t> (i)] = buffer.getSample (0, i) + c;
        out.right[static_cast<std::size_t> (i)] = buffer.getSample (numChannels > 1 ? 1 : 0, i) + c;
    }
    return out;
}

double energy (const std::vector<double>& x)
{
    double sum = 0.0;
    for (const double v : x)
        sum += v * v;
    return sum;
}

double dot (const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += a[i] * b[i];
    return sum;
}

/** Side and mid energies of a folded signal. */
std::pair<double, double> sideAndMid (const Stereo& s)
{
    double side = 0.0, mid = 0.0;
    for (std::size_t i = 0; i < s.left.size(); ++i)
    {
        const double m = 0.5 * (s.left[i] + s.right[i]), d = 0.5 * (s.left[i] - s.right[i]);
        mid += m * m;
        side += d * d;
    }
    return { side, mid };
}

std::optional<double> energyRatioDb (double numerator, double denominator)
{
    if (! (denominator > 0.0))
        return std::nullopt;
    if (! (numerator > 0.0))
        return -std::numeric_limits<double>::infinity();
    return 10.0 * std::log10 (numerator / denominator);
}

/** A signal through a fourth-order Butterworth low-pass (two biquads), in double. */
std::vector<double> lowPassed (const float* samples, int n, double sampleRate, double hz)
{
    std::vector<double> x (samples, samples + n);
    const double k = std::tan (3.14159265358979323846 * hz / sampleRate);
    for (const double q : { 0.54119610014619698, 1.3065629648763766 })
    {
        const double norm = 1.0 / (1.0 + k / q + k * k);
        const double b0 = k * k * norm, b1 = 2.0 * b0, b2 = b0;
        const double a1 = 2.0 * (k * k - 1.0) * norm, a2 = (1.0 - k / q + k * k) * norm;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (auto& v : x)
        {
            const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    return x;
}

/** A signal through the bilinear first-order high-pass the halo uses, in double. */
std::vector<double> highPassed (const float* samples, int n, double sampleRate, double hz)
{
    const double k = std::tan (3.14159265358979323846 * std::clamp (hz, 20.0, 0.45 * sampleRate) / sampleRate);
    const double b0 = 1.0 / (1.0 + k), a1 = (1.0 - k) / (1.0 + k);
    std::vector<double> y (static_cast<std::size_t> (n));
    double previousIn = 0.0, previousOut = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double out = b0 * (samples[i] - previousIn) + a1 * previousOut;
        previousIn = samples[i];
        previousOut = out;
        y[static_cast<std::size_t> (i)] = out;
    }
    return y;
}
} // namespace

SignalFigures analyseSignal (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    SignalFigures figures;
    const int numChannels = buffer.getNumChannels();
    const int n = numSamples < 0 ? buffer.getNumSamples() : juce::jmin (numSamples, buffer.getNumSamples());
    if (numChannels == 0 || n <= 0)
        return figures;

    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (numChannels > 1 ? 1 : 0);
    const float* center = numChannels > 2 ? buffer.getReadPointer (2) : nullptr;

    double peak = 0.0, sumSquares = 0.0;
    double sumLL = 0.0, sumRR = 0.0, sumLR = 0.0;      // the channels as they are
    double foldLL = 0.0, foldRR = 0.0, foldMono = 0.0; // the stereo fold (LCR: centre on both sides)

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* samples = buffer.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
        {
            const double x = samples[i];
            peak = std::max (peak, std::abs (x));
            sumSquares += x * x;
        }
    }

    for (int i = 0; i < n; ++i)
    {
        const double l = left[i], r = right[i];
        sumLL += l * l;
        sumRR += r * r;
        sumLR += l * r;

        const double c = center != nullptr ? centerFoldGain * center[i] : 0.0;
        const double foldL = l + c, foldR = r + c, mono = (foldL + foldR) * 0.5;
        foldLL += foldL * foldL;
        foldRR += foldR * foldR;
        foldMono += mono * mono;
    }

    figures.peak = peak;
    figures.rms = std::sqrt (sumSquares / (static_cast<double> (n) * numChannels));

    if (sumLL > 0.0 && sumRR > 0.0)
        figures.correlation = juce::jlimit (-1.0, 1.0, sumLR / std::sqrt (sumLL * sumRR));

    const double sidesRms = 0.5 * (std::sqrt (foldLL / n) + std::sqrt (foldRR / n));
    const double monoRms = std::sqrt (foldMono / n);
    if (sidesRms > 0.0)
    {
        // A fold-down more than 120 dB below its sides is cancellation (what is left is rounding), not
        // a level: silent in mono.
        figures.foldDownLossDb =
            monoRms > sidesRms * 1.0e-6 ? toDecibels (sidesRms / monoRms) : std::numeric_limits<double>::infinity();
    }

    return figures;
}

ComparisonFigures compareWithDry (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                                  const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& halo,
                                  const juce::AudioBuffer<float>& placed, int numSamples, double sampleRate,
                                  double haloHpfHz)
{
    ComparisonFigures figures;
    const int n = juce::jmin (numSamples, input.getNumSamples(), output.getNumSamples(),
                              juce::jmin (dry.getNumSamples(), halo.getNumSamples(), placed.getNumSamples()));
    if (n <= 0 || input.getNumChannels() == 0 || output.getNumChannels() == 0)
        return figures;

    const auto dryStereo = foldToStereo (dry, n), outStereo = foldToStereo (output, n);
    const auto haloStereo = foldToStereo (halo, n);

    const auto [drySide, dryMid] = sideAndMid (dryStereo);
    const auto [outSide, outMid] = sideAndMid (outStereo);
    figures.drySideToMidDb = energyRatioDb (drySide, dryMid);
    figures.outputSideToMidDb = energyRatioDb (outSide, outMid);
    if (drySide > 0.0)
        figures.sideChangeDb = energyRatioDb (outSide, drySide);

    auto balance = [] (const Stereo& s) -> std::optional<double>
    {
        const double l = energy (s.left), r = energy (s.right);
        if (! (l > 0.0 && r > 0.0))
            return std::nullopt;
        return 10.0 * std::log10 (r / l);
    };
    figures.sourceBalanceDb = balance (foldToStereo (placed, n));
    figures.haloBalanceDb = balance (haloStereo);

    double lowOut = 0.0, lowDry = 0.0;
    for (int ch = 0; ch < output.getNumChannels(); ++ch)
        lowOut += energy (lowPassed (output.getReadPointer (ch), n, sampleRate, lowBandHz));
    for (int ch = 0; ch < dry.getNumChannels(); ++ch)
        lowDry += energy (lowPassed (dry.getReadPointer (ch), n, sampleRate, lowBandHz));
    if (lowDry > 0.0)
        figures.lowChangeDb = energyRatioDb (lowOut, lowDry);

    // The high-passed input channels made orthonormal (a channel that repeats another adds nothing),
    // then the share of the halo's energy that they explain at zero lag.
    std::vector<std::vector<double>> basis;
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
    {
        auto x = highPassed (input.getReadPointer (ch), n, sampleRate, haloHpfHz);
        const double original = energy (x);
        for (const auto& q : basis)
        {
            const double projection = dot (x, q);
            for (std::size_t i = 0; i < x.size(); ++i)
                x[i] -= projection * q[i];
        }
        const double remaining = energy (x);
        if (! (remaining > original * 1.0e-9) || ! (remaining > 0.0))
            continue;
        const double scale = 1.0 / std::sqrt (remaining);
        for (auto& v : x)
            v *= scale;
        basis.push_back (std::move (x));
    }

    const double haloEnergy = energy (haloStereo.left) + energy (haloStereo.right);
    if (haloEnergy > 0.0 && ! basis.empty())
    {
        double explained = 0.0;
        for (const auto* side : { &haloStereo.left, &haloStereo.right })
            for (const auto& q : basis)
            {
                const double projection = dot (*side, q);
                explained += projection * projection;
            }
        figures.directShare = std::sqrt (juce::jlimit (0.0, 1.0, explained / haloEnergy));
    }
    return figures;
}

juce::String describeComparison (const ComparisonFigures& figures)
{
    auto db = [] (const std::optional<double>& value, const char* whenMissing)
    {
        if (! value)
            return juce::String (whenMissing);
        if (std::isinf (*value))
            return juce::String ("-inf dB");
        const auto rounded = std::round (*value * 100.0) / 100.0 + 0.0;
        return (rounded >= 0.0 ? "+" : "") + juce::String (rounded, 2) + " dB";
    };

    juce::String text;
    text << "side to mid (dry source, output): " << db (figures.drySideToMidDb, "- (silent)") << ", "
         << db (figures.outputSideToMidDb, "- (silent)") << "; side level change "
         << db (figures.sideChangeDb, "- (no side in the dry source)") << "\n";
    text << "balance, right against left (placed source, halo): "
         << db (figures.sourceBalanceDb, "- (a side is silent)") << ", "
         << db (figures.haloBalanceDb, "- (a side is silent)") << "\n";
    text << "below 150 Hz (output against the dry source): "
         << db (figures.lowChangeDb, "- (no lows in the dry source)") << "\n";
    text << "direct copy in the halo (zero-lag correlation with the high-passed input): "
         << (figures.directShare ? juce::String (*figures.directShare * 100.0, 1) + " %"
                                 : juce::String ("- (silent halo)"));
    return text;
}

juce::String formatLevel (double gain)
{
    if (! (gain > 0.0))
        return "-inf";
    return juce::String (toDecibels (gain), 2);
}

juce::String describeFigures (const SignalFigures& figures)
{
    juce::String text;
    text << "peak " << formatLevel (figures.peak) << " dBFS, RMS " << formatLevel (figures.rms) << " dBFS, correlation "
         << (figures.correlation ? juce::String (*figures.correlation, 3) : juce::String ("- (a side is silent)"))
         << ", mono fold-down loss ";

    if (! figures.foldDownLossDb)
        text << "- (silent)";
    else if (std::isinf (*figures.foldDownLossDb))
        text << "inf dB (silent in mono)";
    else
        text << juce::String (*figures.foldDownLossDb, 2) << " dB";
    return text;
}

juce::String describeLevelChange (double rms, double referenceRms)
{
    if (! (referenceRms > 0.0))
        return "- (silent dry source)";
    if (! (rms > 0.0))
        return "-inf dB";

    // Rounded first, so a change too small to show reads "+0.00", never "-0.00".
    const auto db = std::round (toDecibels (rms / referenceRms) * 100.0) / 100.0 + 0.0;
    return (db >= 0.0 ? "+" : "") + juce::String (db, 2) + " dB";
}
} // namespace morvane::render
