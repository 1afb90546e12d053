#include "EditSession.h"

#include "PresetStore.h"
#include "shell/Parameters.h"

namespace morvane
{
namespace
{
constexpr size_t parameterCount = params::registrationOrder.size();

/** A normalised value as the parameter's own text, with its unit. */
juce::String valueText (const juce::AudioProcessorParameter& parameter, float normalised)
{
    const auto text = parameter.getText (normalised, 0);
    const auto unit = parameter.getLabel();
    return unit.isEmpty() ? text : text + " " + unit;
}
} // namespace

bool isKeptByMixLock (const char* parameterId)
{
    const juce::String id (parameterId);
    return id == params::mix || id == params::outputMode;
}

EditSession::EditSession (MorvaneAudioProcessor& p)
    : processor (p), parameterState (p.getParameterState()), history (p.getEditHistory())
{
    for (const auto* id : params::registrationOrder)
    {
        auto* parameter = parameterState.getParameter (id);
        jassert (parameter != nullptr);
        parameters.add (parameter);
        if (parameter != nullptr)
            parameter->addListener (this);
    }
}

EditSession::~EditSession()
{
    for (auto* parameter : parameters)
        if (parameter != nullptr)
            parameter->removeListener (this);
}

NormalisedValues EditSession::readValues (juce::AudioProcessorValueTreeState& state)
{
    NormalisedValues values {};
    for (size_t i = 0; i < parameterCount; ++i)
        if (auto* parameter = state.getParameter (params::registrationOrder[i]))
            values[i] = parameter->getValue();
    return values;
}

//==============================================================================
void EditSession::openStep (const juce::String& name)
{
    pending = {};
    pending.name = name.toStdString();
    pending.before = readValues (parameterState);
    pending.slotBefore = getCurrentSlot();
}

void EditSession::closeStep()
{
    pending.after = readValues (parameterState);
    pending.slotAfter = getCurrentSlot();

    // Only what the edit's own gestures touched, and only where the value moved.
    for (size_t i = 0; i < parameterCount; ++i)
        pending.changed[i] = pending.changed[i] && pending.before[i] != pending.after[i];

    if (history.record (std::move (pending)))
        changed();
    pending = {};
}

void EditSession::beginEdit (const juce::String& name)
{
    if (applying)
        return;

    // An edit that opens inside a gesture (a preset chosen while a drag is held) joins it.
    if (editDepth++ == 0 && gestureDepth == 0)
        openStep (name);
}

void EditSession::endEdit()
{
    if (applying || editDepth == 0)
        return;

    if (--editDepth == 0 && gestureDepth == 0)
        closeStep();
}

void EditSession::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    // Only the window's own controls and this session make gestures while a window is open; the
    // host's automation and its controls change values without them.
    if (applying)
        return;

    const auto index = parameters.indexOf (processor.getParameters()[parameterIndex]);
    if (index < 0)
        return;

    if (gestureIsStarting)
    {
        if (gestureDepth++ == 0 && editDepth == 0)
            openStep ({});
        pending.changed[static_cast<size_t> (index)] = true;
        return;
    }

    if (gestureDepth == 0)
        return; // an end without a start: nothing was opened

    if (--gestureDepth == 0 && editDepth == 0)
        closeStep();
}

//==============================================================================
void EditSession::applyPreset (const juce::ValueTree& preset, const juce::String& stepName, bool lockMix)
{
    auto applied = preset.createCopy();
    if (lockMix)
        for (const auto* id : presetParameterOrder)
            if (isKeptByMixLock (id))
                applied.removeProperty (id, nullptr);

    beginEdit (stepName);
    applyPresetState (parameterState, applied);
    endEdit();
}

void EditSession::resetToDefaults (bool lockMix)
{
    beginEdit ("Init");
    for (const auto* id : presetParameterOrder)
        if (auto* parameter = parameterState.getParameter (id);
            parameter != nullptr && ! (lockMix && isKeptByMixLock (id)))
            setParameterFromEditor (parameterState, id, parameter->getDefaultValue());
    endEdit();
}

//==============================================================================
void EditSession::applyValues (const NormalisedValues& values, const ParameterMask& which)
{
    const juce::ScopedValueSetter<bool> quiet (applying, true);
    for (size_t i = 0; i < parameterCount; ++i)
        if (which[i])
            setParameterFromEditor (parameterState, params::registrationOrder[i], values[i]);
}

bool EditSession::canUndo() const noexcept { return history.canUndo(); }
bool EditSession::canRedo() const noexcept { return history.canRedo(); }

void EditSession::undo()
{
    // Not in the middle of a drag: the step being recorded would start from undone values.
    if (gestureDepth > 0 || editDepth > 0)
        return;

    if (const auto step = history.stepBack())
        replay (*step, step->slotBefore, step->before);
}

void EditSession::redo()
{
    if (gestureDepth > 0 || editDepth > 0)
        return;

    if (const auto step = history.stepForward())
        replay (*step, step->slotAfter, step->after);
}

void EditSession::replay (const EditStep& step, Slot slot, const NormalisedValues& values)
{
    if (step.slotBefore != step.slotAfter && getCurrentSlot() != slot)
    {
        // Back to the slot the step left or went to: the slot left keeps what it holds now.
        auto slots = processor.getCompareSlots();
        slots.other = readValues (parameterState);
        slots.current = slot;
        processor.setCompareSlots (slots);
    }

    applyValues (values, step.changed);
    changed();
}

juce::String EditSession::describe (const EditStep& step) const
{
    if (! step.name.empty())
        return juce::String (step.name);

    if (const auto index = step.onlyChangedIndex(); index >= 0)
    {
        const auto& parameter = *parameters[index];
        const auto i = static_cast<size_t> (index);
        const auto arrow = juce::String::charToString (static_cast<juce::juce_wchar> (0x2192));
        return parameter.getName (64) + " " + valueText (parameter, step.before[i]) + " " + arrow + " "
               + valueText (parameter, step.after[i]);
    }

    return juce::String (step.changedCount()) + " changes";
}

juce::String EditSession::describeUndo() const
{
    const auto* step = history.nextUndo();
    return step != nullptr ? "Undo " + describe (*step) : juce::String();
}

juce::String EditSession::describeRedo() const
{
    const auto* step = history.nextRedo();
    return step != nullptr ? "Redo " + describe (*step) : juce::String();
}

//==============================================================================
Slot EditSession::getCurrentSlot() const { return processor.getCompareSlots().current; }

void EditSession::switchTo (Slot slot)
{
    auto slots = processor.getCompareSlots();
    if (slots.current == slot || gestureDepth > 0 || editDepth > 0)
        return;

    const auto present = readValues (parameterState);
    const auto target = slots.other.value_or (present);

    openStep (juce::String ("Switch to ") + slotName (slot));
    slots.other = present;
    slots.current = slot;
    processor.setCompareSlots (slots);

    // The slot's own values, Mix and Output Mode included: a lock on Mix is for presets only.
    ParameterMask all {};
    all.fill (true);
    applyValues (target, all);
    pending.changed = all;
    closeStep();
}

void EditSession::copyToOtherSlot()
{
    auto slots = processor.getCompareSlots();
    slots.other = readValues (parameterState);
    processor.setCompareSlots (slots);
    changed();
}

void EditSession::changed()
{
    if (onChange != nullptr)
        onChange();
}
} // namespace morvane
