#pragma once

#include "shell/MorvaneAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-in window. */
class MorvaneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit MorvaneAudioProcessorEditor (MorvaneAudioProcessor& processor);
    ~MorvaneAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    MorvaneAudioProcessor& audioProcessor;
};
