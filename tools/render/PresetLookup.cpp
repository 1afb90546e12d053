#include "PresetLookup.h"

#include "ParameterSettings.h"
#include "presets/PresetStore.h"
#include "shell/MorvaneAudioProcessor.h"

namespace morvane::render
{
namespace
{
juce::String listFactoryNames()
{
    juce::StringArray names;
    for (const auto& preset : presets::factoryBank)
        names.add ("\"" + juce::String (preset.name) + "\"");
    return names.joinIntoString (", ");
}

/** Shortest text that reads back to the same float: 0.2, 600, -3. */
juce::String formatNumber (float value)
{
    auto text = juce::String (value, 6);
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text == "-0" ? juce::String ("0") : text;
}

juce::String formatValue (const char* id, float value)
{
    const int index = juce::roundToInt (value);
    if (juce::String (id) == params::quality)
        return MorvaneAudioProcessor::getQualityNames()[index];
    if (juce::String (id) == params::outputMode)
        return MorvaneAudioProcessor::getOutputModeNames()[index];
    if (juce::String (id) == params::bypass)
        return value >= 0.5f ? "on" : "off";
    return formatNumber (value);
}
} // namespace

juce::String describeChangedSettings (const presets::FactoryPreset& preset)
{
    const auto defaults = presets::defaultValues();
    juce::StringArray changes;
    for (std::size_t i = 0; i < params::registrationOrder.size(); ++i)
        if (preset.values[i] != defaults[i])
            changes.add (juce::String (params::registrationOrder[i]) + "="
                         + formatValue (params::registrationOrder[i], preset.values[i]));
    return changes.isEmpty() ? juce::String ("the defaults") : changes.joinIntoString (", ");
}

void applyFactoryPreset (juce::AudioProcessor& processor, const presets::FactoryPreset& preset)
{
    for (std::size_t i = 0; i < params::registrationOrder.size(); ++i)
        setParameterAsHost (processor, params::registrationOrder[i], preset.values[i]);
}

juce::Result applyPresetByName (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameterState,
                                const juce::String& name, const juce::File& userPresetFile)
{
    const auto fromUser = applyUserPresetByName (parameterState, name, userPresetFile);
    if (fromUser.wasOk())
        return fromUser;

    if (const auto* factory = presets::findFactoryPreset (name.trim().toRawUTF8()))
    {
        applyFactoryPreset (processor, *factory);
        return juce::Result::ok();
    }

    return juce::Result::fail (fromUser.getErrorMessage() + " No factory preset has that name either; factory presets: "
                               + listFactoryNames() + ".");
}

juce::String describePresetLists (const juce::File& userPresetFile)
{
    juce::String text;
    text << "Factory presets (name (layout): when to use; then what it changes from the defaults and what it "
            "promises on the measurement set):\n";
    for (const auto& preset : presets::factoryBank)
        text << "  " << preset.name << " (" << preset.layout << "): " << preset.whenToUse << "\n"
             << "      " << describeChangedSettings (preset) << "\n"
             << "      promised: " << presets::describePromises (preset) << "\n";

    text << "User presets (" << userPresetFile.getFullPathName()
         << "; a user preset wins over a factory preset of the same name):\n";
    const auto loaded = PresetStore (userPresetFile).load();
    switch (loaded.fileState)
    {
        case PresetStore::FileState::missing: text << "  none (no user preset file yet)\n"; break;
        case PresetStore::FileState::unusable:
            text << "  none (the file is not a readable Morvane preset file)\n";
            break;
        case PresetStore::FileState::valid:
            if (loaded.list.presets.empty())
                text << "  none\n";
            for (const auto& entry : loaded.list.presets)
                text << "  " << entry.name << "\n";
            break;
    }
    return text;
}
} // namespace morvane::render
