#pragma once

#include "shell/MorvaneAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace morvane::test
{
/** Sets a parameter the way a host does: through its normalised value, clamped and snapped. */
inline void setPlain (MorvaneAudioProcessor& p, const juce::String& id, float plainValue)
{
    auto* param = p.getParameterState().getParameter (id);
    jassert (param != nullptr);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

/** The plain (raw) value of a parameter. */
inline float plain (const MorvaneAudioProcessor& p, const juce::String& id)
{
    return const_cast<MorvaneAudioProcessor&> (p).getParameterState().getRawParameterValue (id)->load();
}

/** Applies one of the four accepted layouts; returns false if the processor refused it. */
inline bool setLayout (MorvaneAudioProcessor& p, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return p.setBusesLayout (layout);
}
} // namespace morvane::test
