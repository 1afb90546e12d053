#pragma once

#include "presets/FactoryPresets.h"

#include <juce_core/juce_core.h>

#include <vector>

// The presets that hosts list in their own browsers, written from the factory bank: LV2 presets
// (pset:Preset descriptions in each plug-in's bundle) and VST3 preset files (.vstpreset). The
// build writes them with morvane-host-presets; nothing here runs inside the plug-in.
namespace morvane::presets
{
/** A preset as a host lists it: its name and every parameter's plain value. */
struct HostPreset
{
    juce::String name;
    ParameterValues values;
};

/** "Init" (every default, as the window's preset menu calls it) followed by the factory bank. */
std::vector<HostPreset> initAndFactoryBank();

/** The factory bank alone. */
std::vector<HostPreset> factoryBankPresets();

/** The processor's state blob for these values, made by a processor that holds them. */
juce::MemoryBlock processorStateFor (const ParameterValues& values);

/**
    The state a VST3 host keeps for the plug-in's processor part: the processor's state blob, then
    what JUCE's VST3 wrapper appends to it (a zero, its own bypass switch, off, in a value tree, the
    size of that and the text "JUCEPrivateData").
*/
juce::MemoryBlock vst3ComponentStateFor (const juce::MemoryBlock& processorState);

/** The VST3 processor's class ID as a preset file's header gives it: 32 upper-case hex digits. */
juce::String vst3ProcessorClassId();

/** What a .vstpreset's meta-information names. */
struct VstPresetInfo
{
    juce::String presetName;
    juce::String pluginName;
    juce::String pluginCategory; // the VST3 category, for example "Fx|Spatial"
};

/**
    A VST3 preset file: the header ("VST3", version 1, the class ID, the chunk list's offset), the
    component state chunk "Comp", the meta-information chunk "Info" (XML) and the chunk list.
*/
juce::MemoryBlock vstPresetFile (const juce::String& classId, const juce::MemoryBlock& componentState,
                                 const VstPresetInfo& info);

/** A preset's file name: its name with the characters \ * ? / : < > | " replaced by "_", plus ".vstpreset". */
juce::String vstPresetFileName (const juce::String& presetName);

/** The URI of an LV2 preset of the plug-in `pluginUri`: the plug-in's URI, ":preset-" and the name
    in lower case with every run of other characters than letters and digits as one "-". */
juce::String lv2PresetUri (const juce::String& pluginUri, const juce::String& presetName);

/** One preset of an LV2 bundle: its name, every parameter port's value and the state the plug-in
    restores. */
struct Lv2Preset
{
    juce::String name;
    ParameterValues values;   // the ports' values, in port (registration) order
    juce::String stateString; // the processor's state blob as stored under <plugin URI>:StateString
};

/** The bundle's presets.ttl: every preset with its label, the value of each of the
    parameter ports (for hosts that apply only port values) and its state. */
juce::String lv2PresetsTurtle (const juce::String& pluginUri, const std::vector<Lv2Preset>& presets);

/** The presets as the bundle's manifest.ttl lists them: each with its label and a pointer to
    presets.ttl, one block apiece. */
juce::String lv2ManifestPresets (const juce::String& pluginUri, const std::vector<Lv2Preset>& presets);

/** A value as a Turtle number that reads back as the same float: the shortest decimal text that
    does, always with a decimal point (so "420.0", never "420" or "4.2e2"). */
juce::String turtleFloat (float value);

/** The text of a name in a Turtle string literal between double quotes. */
juce::String turtleString (const juce::String& text);
} // namespace morvane::presets
