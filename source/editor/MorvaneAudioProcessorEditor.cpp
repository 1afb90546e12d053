#include "MorvaneAudioProcessorEditor.h"

MorvaneAudioProcessorEditor::MorvaneAudioProcessorEditor (MorvaneAudioProcessor& p)
    : AudioProcessorEditor (p), audioProcessor (p)
{
    setSize (720, 410);
}

MorvaneAudioProcessorEditor::~MorvaneAudioProcessorEditor() = default;

void MorvaneAudioProcessorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff101216)); }
