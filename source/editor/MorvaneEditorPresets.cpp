// The editor's preset and version-check operations. For now the window has no user presets
// and asks no one about updates: the preset button shows "Init" and its menu does nothing.

#include "MorvaneAudioProcessorEditor.h"

void MorvaneAudioProcessorEditor::loadPresets()
{
    presets.clear();
    currentPresetName.clear();
}

void MorvaneAudioProcessorEditor::updatePresetButtonText()
{
    presetButton.setButtonText (currentPresetName.isNotEmpty() ? currentPresetName : juce::String ("Init"));
}

void MorvaneAudioProcessorEditor::showPresetMenu() {}

void MorvaneAudioProcessorEditor::startUpdateCheck() {}
