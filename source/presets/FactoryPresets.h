#pragma once

#include "shell/Parameters.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>

namespace morvane::presets
{
/** The plain value of every parameter (a float in its own unit, a choice as its index, the bool as
    0 or 1), in params::registrationOrder. */
using ParameterValues = std::array<float, params::registrationOrder.size()>;

constexpr bool sameText (const char* a, const char* b) { return params::sameId (a, b); }

/** Position of `id` in params::registrationOrder; the size of that list when it is not there. */
constexpr std::size_t parameterIndex (const char* id) { return params::indexOf (id); }

/** Every parameter at its default. */
constexpr ParameterValues defaultValues()
{
    ParameterValues values {};
    for (std::size_t i = 0; i < params::count; ++i)
        values[i] = params::table[i].defaultValue;
    return values;
}

/** Builds a preset's values in the bank: the defaults, with the listed changes. */
struct Settings
{
    ParameterValues values = defaultValues();

    constexpr Settings with (const char* id, float plainValue) const
    {
        Settings changed = *this;
        changed.values[parameterIndex (id)] = plainValue;
        return changed;
    }
};

/** A figure of the measurement set that a preset's line in the manual stands on. */
enum class PromisedFigure
{
    none,
    correlation,       // the output's correlation of left and right
    sideChangeDb,      // the output's side (L - R) / 2 against the dry source's, in dB
    lowChangeDb,       // the output against the dry source below 150 Hz, in dB
    directShare,       // the halo's zero-lag correlation with the high-passed input, 0 to 1
    haloDb,            // the halo (Halo Only) against the dry source, in dB
    haloFollowsSource, // the halo's right-left balance over the placed source's (same sign, this share of it)
};

enum class Bound
{
    atMost,
    atLeast,
    within // the size of the figure at most the bound, either way
};

/** One promise: a figure, on one item of the measurement set (or on every item), within a bound. */
struct Promise
{
    PromisedFigure figure = PromisedFigure::none;
    const char* item = nullptr; // a measurement-set item's name, or nullptr for every item
    Bound bound = Bound::atMost;
    double value = 0.0;
};

/** One factory preset: a sound built for one use, the track type it was made for, and what it promises. */
struct FactoryPreset
{
    const char* name;
    const char* layout;    // the renderer's layout name: mono-stereo, stereo-stereo, mono-lcr or lcr-lcr
    const char* whenToUse; // one line for the manual and the menu
    ParameterValues values;
    std::array<Promise, 2> promises {}; // unused entries have PromisedFigure::none

    constexpr float value (const char* id) const { return values[parameterIndex (id)]; }
};

/** A former name of a factory preset, still found by findFactoryPreset (scripts and sessions that name it). */
struct FormerName
{
    const char* former;
    const char* current;
};

inline constexpr std::array<FormerName, 3> formerNames { {
    { "Learn: Halo Plainly", "Learn - Halo Plainly" },
    { "Halo Only Send", "Halo Only Send, Not Mono-Safe" },
    { "Dialogue Halo Send", "Dialogue Halo Send, Not Mono-Safe" },
} };

/** The characters that hosts replace in preset file names; no preset name holds one. */
inline constexpr const char* fileNameUnsafeCharacters = ":/\\*?\"<>|";

/** The factory bank, in menu order. Read-only; never written to the user's preset file. The figures
    of each over the measurement set are in the manual (scripts/measure-presets.sh measures them);
    the renderer's tests check every promise, and that every preset that mixes the source stays
    within 1 dB of the bypass on every item, peaks below 0 dBFS from a -1 dBFS source and loses no
    more than 3 dB more in a mono fold-down than the dry source (unless its name says "Not Mono-Safe"). */
inline constexpr std::array<FactoryPreset, 12> factoryBank { {
    { "Vocal Glow",
      "stereo-stereo",
      "A faint glow behind a lead vocal that keeps it centred and clear.",
      Settings {}
          .with (params::amount, 0.5f)
          .with (params::centerBlur, 0.7f)
          .with (params::offCenterBlur, 0.3f)
          .with (params::haloHpf, 600.0f)
          .with (params::transientProtect, 0.5f)
          .values,
      { { { PromisedFigure::correlation, "voice", Bound::atLeast, 0.95 } } } },
    { "Pad Bloom",
      "stereo-stereo",
      "A wide bloom around pads and sustained keys that opens their stereo image.",
      Settings {}
          .with (params::amount, 0.8f)
          .with (params::centerBlur, 0.9f)
          .with (params::offCenterBlur, 1.0f)
          .with (params::haloHpf, 300.0f)
          .with (params::diffusion, 1.0f)
          .with (params::spread, 1.0f)
          .with (params::transientProtect, 0.5f)
          .with (params::outputGain, -0.9f)
          .values,
      { { { PromisedFigure::correlation, "pad", Bound::atMost, 0.5 } } } },
    { "Placed Mono Guitar",
      "mono-stereo",
      "A mono guitar placed a little left of centre, its halo leaning the same way.",
      Settings {}
          .with (params::amount, 0.6f)
          .with (params::sourcePan, -0.2f)
          .with (params::centerBlur, 0.0f)
          .with (params::offCenterBlur, 1.0f)
          .with (params::centerSensitivity, 0.2f)
          .with (params::haloHpf, 350.0f)
          .with (params::reflections, 0.25f)
          .with (params::spread, 0.7f)
          .with (params::outputGain, -0.8f)
          .values,
      { { { PromisedFigure::haloFollowsSource, nullptr, Bound::atLeast, 0.5 } } } },
    { "Mono Synth Widener",
      "mono-stereo",
      "A centred mono synth or keyboard opened into a wider stereo image (correlation near 0.6 on held notes).",
      Settings {}
          .with (params::amount, 0.9f)
          .with (params::centerBlur, 1.0f)
          .with (params::offCenterBlur, 1.0f)
          .with (params::diffusion, 1.0f)
          .with (params::spread, 0.6f)
          .with (params::transientProtect, 0.5f)
          .with (params::outputGain, -0.9f)
          .values,
      { { { PromisedFigure::correlation, "centred", Bound::atMost, 0.65 },
          { PromisedFigure::correlation, "pluck", Bound::atMost, 0.75 } } } },
    { "Dialogue Centre Halo",
      "mono-lcr",
      "Dialogue kept dry on the centre speaker with a soft halo on left and right.",
      Settings {}
          .with (params::amount, 0.55f)
          .with (params::centerBlur, 0.7f)
          .with (params::haloHpf, 500.0f)
          .with (params::reflections, 0.1f)
          .with (params::transientProtect, 0.6f)
          .values,
      { { { PromisedFigure::haloDb, "voice", Bound::atMost, -15.0 } } } },
    { "LCR Stage Glow",
      "lcr-lcr",
      "A glow from the centre channel spread onto the left and right of an LCR mix.",
      Settings {}
          .with (params::amount, 0.6f)
          .with (params::centerBlur, 0.85f)
          .with (params::haloHpf, 400.0f)
          .with (params::diffusion, 0.65f)
          .values,
      { { { PromisedFigure::haloDb, "centred", Bound::atLeast, -14.0 } } } },
    { "Halo Only Send, Not Mono-Safe",
      "stereo-stereo",
      "Only the halo, for an effect send whose return is mixed under the dry tracks; it cancels in mono.",
      Settings {}
          .with (params::amount, 1.0f)
          .with (params::centerBlur, 1.0f)
          .with (params::offCenterBlur, 0.6f)
          .with (params::diffusion, 1.0f)
          .with (params::spread, 0.35f)
          .with (params::outputMode, 1.0f)
          .values,
      { { { PromisedFigure::directShare, nullptr, Bound::atMost, 0.2 } } } },
    { "Dialogue Halo Send, Not Mono-Safe",
      "mono-lcr",
      "Only the left and right halo of a centre dialogue track, for a send in an LCR mix; it cancels in mono.",
      Settings {}
          .with (params::amount, 1.0f)
          .with (params::centerBlur, 1.0f)
          .with (params::haloHpf, 500.0f)
          .with (params::diffusion, 1.0f)
          .with (params::transientProtect, 0.6f)
          .with (params::outputMode, 1.0f)
          .values,
      { { { PromisedFigure::directShare, nullptr, Bound::atMost, 0.2 } } } },
    { "Mastering Width",
      "stereo-stereo",
      "A measurable widening of a finished stereo mix that leaves the low end alone.",
      Settings {}
          .with (params::amount, 0.8f)
          .with (params::centerBlur, 0.3f)
          .with (params::offCenterBlur, 1.0f)
          .with (params::centerSensitivity, 0.3f)
          .with (params::haloHpf, 900.0f)
          .with (params::diffusion, 0.7f)
          .with (params::reflections, 0.05f)
          .with (params::spread, 1.0f)
          .with (params::transientProtect, 0.6f)
          .with (params::quality, 2.0f)
          .values,
      { { { PromisedFigure::sideChangeDb, "mix", Bound::atLeast, 0.5 },
          { PromisedFigure::lowChangeDb, "mix", Bound::within, 0.2 } } } },
    { "Drum Bus Shine",
      "stereo-stereo",
      "A bright halo on cymbals and room that keeps the drum hits dry and tight.",
      Settings {}
          .with (params::amount, 0.5f)
          .with (params::centerBlur, 0.6f)
          .with (params::haloHpf, 1200.0f)
          .with (params::reflections, 0.3f)
          .with (params::transientProtect, 0.9f)
          .values,
      { { { PromisedFigure::lowChangeDb, "drums", Bound::within, 0.2 },
          { PromisedFigure::haloDb, "drums", Bound::atMost, -25.0 } } } },
    { "Backing Vocal Wash",
      "stereo-stereo",
      "A soft, airy wash that sets a stack of backing vocals behind the lead.",
      Settings {}
          .with (params::amount, 0.8f)
          .with (params::centerBlur, 0.85f)
          .with (params::offCenterBlur, 0.8f)
          .with (params::haloHpf, 800.0f)
          .with (params::diffusion, 0.85f)
          .with (params::air, 0.2f)
          .values,
      { { { PromisedFigure::lowChangeDb, "voice", Bound::within, 0.3 },
          { PromisedFigure::directShare, "voice", Bound::atMost, 0.2 } } } },
    { "Learn - Halo Plainly",
      "mono-stereo",
      "The halo loud and clear around a mono source a little right of centre, to hear what each control does.",
      Settings {}
          .with (params::amount, 0.8f)
          .with (params::sourcePan, 0.1f)
          .with (params::centerBlur, 1.0f)
          .with (params::offCenterBlur, 1.0f)
          .with (params::haloHpf, 250.0f)
          .with (params::reflections, 0.35f)
          .with (params::spread, 0.8f)
          .with (params::outputGain, -1.0f)
          .values,
      { { { PromisedFigure::haloDb, "pluck", Bound::atLeast, -13.0 },
          { PromisedFigure::haloDb, "centred", Bound::atLeast, -13.0 } } } },
} };

/** One promise in words, for the manual and --list-presets: "correlation at most 0.5 on the pad". */
inline std::string describePromise (const Promise& promise)
{
    auto number = [] (double value, int decimals)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.*f", decimals, value);
        return std::string (text);
    };
    const char* bound = promise.bound == Bound::atMost    ? "at most "
                        : promise.bound == Bound::atLeast ? "at least "
                                                          : "within ±";
    std::string text;
    switch (promise.figure)
    {
        case PromisedFigure::none: return {};
        case PromisedFigure::correlation:
            text = "correlation " + std::string (bound) + number (promise.value, 2);
            break;
        case PromisedFigure::sideChangeDb:
            text = "side level change " + std::string (bound) + number (promise.value, 1) + " dB";
            break;
        case PromisedFigure::lowChangeDb:
            text = "change below 150 Hz " + std::string (bound) + number (promise.value, 1) + " dB";
            break;
        case PromisedFigure::directShare:
            text = "direct copy in the halo " + std::string (bound) + number (promise.value * 100.0, 0) + " %";
            break;
        case PromisedFigure::haloDb:
            text = "halo vs source " + std::string (bound) + number (promise.value, 0) + " dB";
            break;
        case PromisedFigure::haloFollowsSource:
            text = "the halo leans the same way as the source by " + std::string (bound)
                   + number (promise.value * 100.0, 0) + " % of the source's balance";
            break;
    }
    return text + (promise.item != nullptr ? " on the " + std::string (promise.item) : std::string (" on every item"));
}

/** Every promise of a preset in words, joined by "; ". */
inline std::string describePromises (const FactoryPreset& preset)
{
    std::string text;
    for (const auto& promise : preset.promises)
        if (promise.figure != PromisedFigure::none)
            text += (text.empty() ? "" : "; ") + describePromise (promise);
    return text;
}

/** The preset named exactly `name` (or formerly so named), or nullptr. */
constexpr const FactoryPreset* findFactoryPreset (const char* name)
{
    for (const auto& preset : factoryBank)
        if (sameText (preset.name, name))
            return &preset;
    for (const auto& renamed : formerNames)
        if (sameText (renamed.former, name))
            return findFactoryPreset (renamed.current);
    return nullptr;
}

constexpr bool hasFileNameUnsafeCharacter (const char* name)
{
    for (; *name != 0; ++name)
        for (const char* unsafe = fileNameUnsafeCharacters; *unsafe != 0; ++unsafe)
            if (*name == *unsafe)
                return true;
    return false;
}

constexpr bool everyNameIsSafeInFileNames()
{
    for (const auto& preset : factoryBank)
        if (hasFileNameUnsafeCharacter (preset.name))
            return false;
    return true;
}

static_assert (everyNameIsSafeInFileNames(), "hosts name preset files after the presets");
} // namespace morvane::presets
