#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace morvane::render
{
/**
    Level and image figures of one signal (1, 2 or 3 channels: mono, left/right, or left/right/centre),
    as --analyze prints them.

    - peak: the largest absolute sample of any channel.
    - rms: the RMS of all samples of all channels taken together (as `sox --stats` gives it overall).
    - correlation: the phase correlation of the left and right channels (an LCR signal's centre is
      not counted), sum(L·R) / sqrt(sum(L²) · sum(R²)), from +1 (the same signal on both sides)
      through 0 (unrelated) to -1 (opposite polarity); a mono signal is +1. Nothing when a side is
      silent.
    - foldDownLossDb: how much quieter the mono fold-down is than the stereo signal:
      20·log10 (((RMS of L) + (RMS of R)) / 2 / (RMS of (L + R) / 2)). A centred source loses 0 dB,
      two unrelated sides of equal level about 3 dB, opposite polarity everything (+infinity:
      silent in mono, a fold-down more than 120 dB below its sides). An LCR signal is first folded
      to stereo with the centre at -3 dB on both sides (L + 0.7071·C, R + 0.7071·C). Nothing when
      the signal is silent.
*/
struct SignalFigures
{
    double peak = 0.0;
    double rms = 0.0;
    std::optional<double> correlation;
    std::optional<double> foldDownLossDb;
};

/**
    What a render does against the dry source (the input through the bypass, routed by the layout)
    and its halo (the same settings in Halo Only), as --analyze prints it. An LCR signal is folded
    to stereo first, as for the fold-down loss. Nothing where a reference is silent.

    - sideToMidDb: the RMS of the side (L - R) / 2 against the RMS of the mid (L + R) / 2, in dB, of
      the dry source and of the output (-infinity for a signal with no side); sideChangeDb: the
      output's side RMS against the dry source's.
    - sourceBalanceDb, haloBalanceDb: the RMS of the right side against the left, in dB, of the
      placed source (the same settings in Normal with Amount 0: the source where Source Pan puts it)
      and of the halo: positive leans right, negative left, 0 in the middle.
    - lowChangeDb: the output against the dry source below 150 Hz (both through a fourth-order
      Butterworth low-pass at 150 Hz, the RMS over every channel), in dB.
    - directShare: how much of the halo is a plain copy of the high-passed input: the zero-lag
      correlation (0 to 1) of the halo's left and right with the best mix of the input's channels,
      each through the halo's first-order high-pass at the Halo HPF frequency. 1 is a scaled copy,
      0 nothing in common at zero lag (diffused, delayed sound).
*/
struct ComparisonFigures
{
    std::optional<double> drySideToMidDb, outputSideToMidDb, sideChangeDb;
    std::optional<double> sourceBalanceDb, haloBalanceDb;
    std::optional<double> lowChangeDb;
    std::optional<double> directShare;
};

/** The cut-off of the low band lowChangeDb measures. */
inline constexpr double lowBandHz = 150.0;

/** The comparison figures over the first numSamples samples of each buffer. */
ComparisonFigures compareWithDry (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                                  const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& halo,
                                  const juce::AudioBuffer<float>& placed, int numSamples, double sampleRate,
                                  double haloHpfHz);

/** The lines --analyze prints for them. */
juce::String describeComparison (const ComparisonFigures& figures);

/** The figures of the first numSamples samples of every channel of buffer (all of them when numSamples < 0). */
SignalFigures analyseSignal (const juce::AudioBuffer<float>& buffer, int numSamples = -1);

/** Gain as dB, with "-inf" for silence: "-6.02". */
juce::String formatLevel (double gain);

/** One line: "peak -6.02 dBFS, RMS -18.20 dBFS, correlation 1.000, mono fold-down loss 0.00 dB". */
juce::String describeFigures (const SignalFigures& figures);

/** The ratio of two RMS levels in dB with its sign ("+1.20 dB"), or "- (silent dry source)" when
    the reference is silent. */
juce::String describeLevelChange (double rms, double referenceRms);
} // namespace morvane::render
