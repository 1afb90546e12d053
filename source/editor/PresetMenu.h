#pragma once

#include "AccessibleControls.h"
#include "UpdateSwitch.h"
#include "presets/PresetStore.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct MorvaneEditorPresetsTestAccess;
struct MorvaneEditorTestAccess;

namespace morvane::ui
{
/**
    The window's preset button and its menu: Init, saving, updating and removing user presets,
    export and import of single preset files, the factory bank, the user presets, Lock Mix and the
    switch of the online version check. The button names the current preset and follows the
    parameters: when their values become a preset's (a host's preset, an undo, a restored state),
    it names that preset.

    The user preset file and every operation on it belong to source/presets (PresetStore,
    PresetFile); this component shows them. What is not the menu's own (applying a preset as an
    undoable step, the Mix lock, the version check) it asks of the window through the functions
    below, which the window sets before the first click.
*/
class PresetMenu : public PushButton
{
public:
    /** `window` is the component the menu's messages and prompts belong to (the editor). */
    PresetMenu (juce::AudioProcessorValueTreeState& parameterState, juce::Component& window);

    /** Applies a preset's values as one undoable step named `stepName` (keeping Mix when locked). */
    std::function<void (const juce::ValueTree& preset, const juce::String& stepName)> applyPreset;

    /** Returns every parameter to its default as one undoable step (keeping Mix when locked). */
    std::function<void()> resetToDefaults;

    /** Called as the menu opens, before it is drawn: the window re-reads what it keeps that the
        menu shows (the Lock Mix switch, which another window may have changed). */
    std::function<void()> onMenuOpening;

    /** The window's Lock Mix switch, and a change of it from the menu. */
    std::function<bool()> isMixLocked;
    std::function<void (bool locked)> setMixLock;

    /** A change of the version check's switch from the menu. */
    std::function<void (bool enabled)> setUpdateCheck;

    /** Reads the user presets and names the current one. */
    void loadPresets();

    /** Names the preset the values equal, when they changed since the last look (the window's timer). */
    void followPresetOfValues();

    /** The version check's switch as last read (at opening, and each time the menu opens). */
    const update::UpdateSwitch& getUpdateSwitch() const noexcept { return updateSwitch; }
    void setUpdateSwitch (const update::UpdateSwitch& newSwitch) { updateSwitch = newSwitch; }

private:
    void savePresetsToFile (const PresetChange& change);
    juce::ValueTree buildPresetTree (const juce::String& name);
    int findPresetIndex (const juce::String& name) const;
    void updatePresetButtonText();
    juce::PopupMenu createPresetMenu() const;
    void showPresetMenu();
    void handlePresetMenuResult (int result);
    void showSavePresetPrompt();
    void savePresetAs (const juce::String& name);
    void reportPresetFileProblem (const juce::Result& result);
    void chooseFactoryPreset (size_t index);
    void applyPresetNamed (const juce::ValueTree& preset, const juce::String& stepName);
    void showExportChooser();
    void showImportChooser();
    juce::Result exportCurrentPresetTo (const juce::File& file);
    juce::Result importPresetFrom (const juce::File& file);

    juce::AudioProcessorValueTreeState& parameterState;
    juce::Component& window;

    std::vector<PresetEntry> presets;
    juce::String currentPresetName;
    update::UpdateSwitch updateSwitch; // as read when the window opened or the menu last opened

    // The factory preset last chosen in this window (empty for none). Kept here, never in the user
    // preset file: that file's "current" names a user preset and is shared by every instance.
    juce::String currentFactoryPresetName;

    // The values the button was last matched against (nothing before the first check).
    std::optional<ParameterSnapshot> followedValues;

    // The open export or import chooser, if any (it reports back asynchronously).
    std::unique_ptr<juce::FileChooser> presetFileChooser;

    friend struct ::MorvaneEditorPresetsTestAccess;
    friend struct ::MorvaneEditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMenu)
};
} // namespace morvane::ui
