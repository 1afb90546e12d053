#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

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

namespace morvane::render
{
/** One item of the measurement set: a name for files and tables, and its samples (1 or 2 channels). */
struct MeasurementItem
{
    const char* name;
    juce::AudioBuffer<float> samples;
};

/** Length of every item of the measurement set. */
inline constexpr double measurementItemSeconds = 2.5;

/** Peak level of every item of the measurement set, -1 dBFS. */
inline constexpr float measurementPeak = 0.89125094f;

/**
    The material presets are measured on, made here so nothing is stored and every run measures the
    same samples (a fixed seed, double-precision synthesis, rounded to float once at the end):

    - voice: a synthetic spoken voice, mono: a glottal pulse train with a falling intonation through
      three formant resonators that move from vowel to vowel, with noise for the consonants;
    - pluck: a plucked string line (Karplus-Strong), mono;
    - pad: a chord of detuned sawtooth voices, stereo: two of each note's three voices the same on
      both sides, the third detuned and started differently on each, so left and right are related
      but not equal;
    - drums: a drum loop at 120 BPM, stereo: kick and snare in the middle, hats a little to the right;
    - centred: the demo phrase, mono;
    - mix: a stereo mix of them (voice in the middle, the pluck to the left, the pad and drums as
      they are).

    Every item is measurementItemSeconds long and peaks at measurementPeak.
*/
std::vector<MeasurementItem> synthesiseMeasurementSet (double sampleRate);

/**
    An item as a layout takes it: a mono layout gets a stereo item folded to (L + R) / 2; a stereo
    layout a mono item on both sides; an LCR input a mono item on the centre alone, a stereo item on
    left and right with (L + R) / 2 on the centre. The result peaks at measurementPeak again.
*/
juce::AudioBuffer<float> itemForInput (const juce::AudioBuffer<float>& item, int numInputChannels);
} // namespace morvane::render
