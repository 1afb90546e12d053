#pragma once

#include "shell/MorvaneAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace morvane
{
/** The parameters that a locked Mix keeps through presets: Mix and Output Mode. */
bool isKeptByMixLock (const char* parameterId);

/**
    The window's edits as steps in the processor's undo history, and its A|B slots.

    An edit is what happens between the start and the end of one gesture on a parameter (a slider
    drag or a typed value from press to release, a choice, the bypass switch), or between
    beginEdit and endEdit, however many gestures happen inside (a preset, Init, an import). The
    values of every parameter are read before and after, and the step remembers the parameters the edit's
    gestures touched. Changes that come with no gesture (host automation, the host's own controls,
    a restored state) are no edits, and undoing an edit sets only the parameters it touched, so
    they are never undone either.

    Undo, Redo and the slot switch apply their values as gestures, one per changed parameter, as a
    preset does. Message thread only. The window owns a session for as long as it is open; the
    history and the slots belong to the processor.
*/
class EditSession : private juce::AudioProcessorParameter::Listener
{
public:
    explicit EditSession (MorvaneAudioProcessor& processor);
    ~EditSession() override;

    /** Opens an edit named `name` (a preset's name, "Init", "Import ..."): every gesture until
        the matching endEdit belongs to one step. Brackets nest; the outermost names the step. */
    void beginEdit (const juce::String& name);
    void endEdit();

    /** Applies a "Preset" tree as one step. With `lockMix`, Mix and Output Mode keep their values. */
    void applyPreset (const juce::ValueTree& preset, const juce::String& stepName, bool lockMix);

    /** Sets every parameter to its default as one step ("Init"); `lockMix` as for applyPreset. */
    void resetToDefaults (bool lockMix);

    bool canUndo() const noexcept;
    bool canRedo() const noexcept;
    void undo();
    void redo();

    /** "Undo Amount 0.250 → 0.610", "Undo Warm Vocal", or "" when there is nothing to undo. */
    juce::String describeUndo() const;
    juce::String describeRedo() const;

    /** The slot the parameters show now. */
    Slot getCurrentSlot() const;

    /** Makes `slot` current: the slot left keeps the present values, the parameters take the
        other slot's (the first switch starts the other slot as a copy). One step; nothing when
        `slot` is current already. */
    void switchTo (Slot slot);

    /** Copies the current slot's values into the slot not shown. The parameters do not change, so
        this is not a step. */
    void copyToOtherSlot();

    /** Called after every change to the history or the current slot (to refresh buttons). */
    std::function<void()> onChange;

    /** The normalised values the parameters hold now. */
    static NormalisedValues readValues (juce::AudioProcessorValueTreeState& parameterState);

private:
    void parameterValueChanged (int, float) override {} // any thread; changes alone are no edits
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    void openStep (const juce::String& name);
    void closeStep();
    void applyValues (const NormalisedValues& values, const ParameterMask& which);

    /** Undo's and redo's common part: shows `slot` if the step switched slots, then applies
        `values` to the parameters the step set. */
    void replay (const EditStep& step, Slot slot, const NormalisedValues& values);
    juce::String describe (const EditStep& step) const;
    void changed();

    MorvaneAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameterState;
    EditHistory& history;
    juce::Array<juce::AudioProcessorParameter*> parameters; // in registration order

    // The step being recorded: open while editDepth or gestureDepth is above zero.
    EditStep pending;
    int editDepth = 0;
    int gestureDepth = 0;
    bool applying = false; // Undo, Redo or a switch sets the values: no step of its own

    JUCE_DECLARE_NON_COPYABLE (EditSession)
};
} // namespace morvane
