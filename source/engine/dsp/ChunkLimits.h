#pragma once

// The limits and small helpers every part of the engine shares: the qualities, the longest chunk,
// the unit clamp, and the conversions of times in ms to coefficients and delays.

namespace morvane
{

/** Number of halo quality settings: 0 Low, 1 Standard, 2 High. */
inline constexpr int numHaloQualities = 3;

/** Longest run of samples that the block-wise code processes in one go (the size of its scratch arrays). */
inline constexpr int maxChunkSamples = 128;

/** Maps any quality value to 0 (Low), 1 (Standard) or 2 (High); unknown values count as Standard. */
constexpr int haloQualityIndex (int quality) noexcept { return (quality == 0 || quality == 2) ? quality : 1; }

/** Clamps to 0..1; NaN becomes 0 so a bad host value cannot poison the audio path. */
constexpr float clampUnit (float x) noexcept
{
    // Two flat selections rather than nested ones, so that loops using it vectorise.
    const float positive = x > 0.0f ? x : 0.0f;
    return positive < 1.0f ? positive : 1.0f;
}

/** One-pole smoothing coefficient k for a time constant in ms: y <- (1 - k) * target + k * y per sample. */
float onePoleCoefficient (double timeMs, double sampleRate) noexcept;

/** A time in ms rounded to whole samples (halves away from zero), before the max (1, n) of a delay line. */
int delaySamplesFromMs (float timeMs, double sampleRate) noexcept;

} // namespace morvane
