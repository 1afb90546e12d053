#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace morvane::render
{
/** One parameter and the plain value (own units, choice index, 0/1 for the bool) to give it. */
struct ParameterSetting
{
    juce::RangedAudioParameter* parameter = nullptr;
    float plainValue = 0.0f;
};

/** The resolved settings, or a one-line error that lists what would have been valid. */
struct ParameterSettingsResult
{
    std::vector<ParameterSetting> settings;
    juce::String error;

    bool wasOk() const noexcept { return error.isEmpty(); }
};

/**
    Resolves "ID=VALUE" texts against the processor's parameters.

    IDs are case-sensitive, as in host projects and state blobs. A float takes a number in its own
    units, optionally followed by its unit ("800", "800 Hz", "-3dB"); a choice takes its name
    (letter case, spaces, '-' and '_' ignored) or its index; the bool takes on/off, true/false,
    yes/no or 1/0. Out-of-range numbers are accepted here and clamped when applied.
*/
ParameterSettingsResult resolveParameterSettings (juce::AudioProcessor& processor, const juce::StringArray& texts);

/** Sets each parameter as a host would: normalised through its range, so clamped and snapped. */
void applyParameterSettings (const std::vector<ParameterSetting>& settings);

/** Sets one parameter by ID to a plain value as a host would; false when there is no such ID. */
bool setParameterAsHost (juce::AudioProcessor& processor, const juce::String& id, float plainValue);
} // namespace morvane::render
