#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace morvane::render
{
/** Source Pan of the demo: slightly right of centre, so the halo is heard following it. */
inline constexpr float demoSourcePan = 0.35f;

/** Peak level of the demo phrase, 0.5 (-6 dBFS). */
inline constexpr float demoPeak = 0.5f;

/**
    The built-in demo: a mono phrase of plucked strings (Karplus-Strong) and struck bars (a few
    inharmonic partials over a noise click), with rests between the figures so the halo can be
    heard on its own. Deterministic: the same rate and length always give the same samples.

    The four-second figure repeats until the requested length; no note starts in the last half
    second (the last quarter of a shorter demo) and the last 20 ms fade out, so the input never ends on a click.
*/
juce::AudioBuffer<float> synthesiseDemo (double sampleRate, double seconds);
} // namespace morvane::render
