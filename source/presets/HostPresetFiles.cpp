#include "presets/HostPresetFiles.h"

#include "shell/MorvaneAudioProcessor.h"

#include <cstdlib>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>

namespace morvane::presets
{
namespace
{
constexpr const char* stateStringSuffix = ":StateString";
constexpr const char* presetsFile = "presets.ttl";

juce::String presetDescription (const juce::String& pluginUri, const Lv2Preset& preset)
{
    return "<" + lv2PresetUri (pluginUri, preset.name) + ">\n" + "\ta pset:Preset ;\n" + "\tlv2:appliesTo <" + pluginUri
           + "> ;\n" + "\trdfs:label " + turtleString (preset.name) + " ;\n";
}
} // namespace

std::vector<HostPreset> factoryBankPresets()
{
    std::vector<HostPreset> presets;
    for (const auto& preset : factoryBank)
        presets.push_back ({ preset.name, preset.values });
    return presets;
}

std::vector<HostPreset> initAndFactoryBank()
{
    auto presets = factoryBankPresets();
    presets.insert (presets.begin(), HostPreset { MorvaneAudioProcessor::programName, defaultValues() });
    return presets;
}

juce::MemoryBlock processorStateFor (const ParameterValues& values)
{
    MorvaneAudioProcessor processor;
    auto& state = processor.getParameterState();
    for (std::size_t i = 0; i < params::registrationOrder.size(); ++i)
    {
        auto* parameter = state.getParameter (params::registrationOrder[i]);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[i]));
    }
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

juce::MemoryBlock vst3ComponentStateFor (const juce::MemoryBlock& processorState)
{
    // The wrapper's own bypass travels behind the processor's state (the processor offers the host
    // no bypass parameter of its own); a preset leaves it off.
    juce::MemoryOutputStream extra;
    extra.writeInt64 (0);
    juce::ValueTree privateData ("JUCEPrivateData");
    privateData.setProperty ("Bypass", juce::var (false), nullptr);
    privateData.writeToStream (extra);
    extra.writeInt64 (static_cast<juce::int64> (extra.getDataSize() - sizeof (juce::int64)));
    extra << "JUCEPrivateData";

    juce::MemoryBlock state (processorState);
    state.append (extra.getData(), extra.getDataSize());
    return state;
}

juce::String vst3ProcessorClassId()
{
    // JUCE's VST3 wrapper names its processor class by four numbers: two of its own, then the
    // manufacturer and plug-in codes. The file gives them as hex digits in that order.
    const juce::uint32 parts[] { 0xABCDEF01u, 0x9182FAEBu, (juce::uint32) JucePlugin_ManufacturerCode,
                                 (juce::uint32) JucePlugin_PluginCode };
    juce::String id;
    for (const auto part : parts)
        id << juce::String::toHexString ((juce::int64) part).paddedLeft ('0', 8).toUpperCase();
    return id;
}

juce::MemoryBlock vstPresetFile (const juce::String& classId, const juce::MemoryBlock& componentState,
                                 const VstPresetInfo& info)
{
    jassert (classId.length() == 32);

    juce::XmlElement metaInfo ("MetaInfo");
    const auto addAttribute = [&metaInfo] (const char* id, const juce::String& value)
    {
        auto* attribute = metaInfo.createNewChildElement ("Attribute");
        attribute->setAttribute ("id", id);
        attribute->setAttribute ("value", value);
        attribute->setAttribute ("type", "string");
        attribute->setAttribute ("flags", "writeProtected");
    };
    addAttribute ("MediaType", "VstPreset");
    addAttribute ("PlugInName", info.pluginName);
    addAttribute ("PlugInCategory", info.pluginCategory);
    addAttribute ("Name", info.presetName);
    const auto metaText = metaInfo.toString();

    constexpr juce::int64 headerSize = 4 + 4 + 32 + 8;
    juce::MemoryOutputStream file;
    file.write ("VST3", 4);
    file.writeInt (1);
    file.write (classId.toRawUTF8(), 32);
    const auto listOffset = headerSize + (juce::int64) componentState.getSize() + metaText.getNumBytesAsUTF8();
    file.writeInt64 (listOffset);

    const auto compOffset = (juce::int64) file.getPosition();
    file.write (componentState.getData(), componentState.getSize());
    const auto infoOffset = (juce::int64) file.getPosition();
    file.write (metaText.toRawUTF8(), metaText.getNumBytesAsUTF8());
    jassert ((juce::int64) file.getPosition() == listOffset);

    file.write ("List", 4);
    file.writeInt (2);
    file.write ("Comp", 4);
    file.writeInt64 (compOffset);
    file.writeInt64 ((juce::int64) componentState.getSize());
    file.write ("Info", 4);
    file.writeInt64 (infoOffset);
    file.writeInt64 ((juce::int64) metaText.getNumBytesAsUTF8());
    return file.getMemoryBlock();
}

juce::String vstPresetFileName (const juce::String& presetName)
{
    const juce::String notAllowed ("\\*?/:<>|\"");
    juce::String name;
    for (const auto c : presetName)
        name << juce::String::charToString (notAllowed.containsChar (c) || c < 32 ? juce::juce_wchar ('_') : c);
    return name + ".vstpreset";
}

juce::String lv2PresetUri (const juce::String& pluginUri, const juce::String& presetName)
{
    juce::String slug;
    for (const auto c : presetName.toLowerCase())
    {
        if (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128)
            slug << juce::String::charToString (c);
        else if (slug.isNotEmpty() && ! slug.endsWithChar ('-'))
            slug << "-";
    }
    return pluginUri + ":preset-" + slug.trimCharactersAtEnd ("-");
}

juce::String turtleString (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("\n", "\\n").replace ("\r", "\\r") + "\"";
}

juce::String turtleFloat (float value)
{
    // The fewest significant digits (of 1 to 9, which always suffice) that read back as the same
    // float, in plain decimal notation.
    const auto format = [value] (int digits, bool fixed)
    {
        std::ostringstream stream;
        stream.imbue (std::locale::classic());
        if (fixed)
            stream << std::fixed;
        stream << std::setprecision (digits) << value;
        return stream.str();
    };

    std::string text = format (9, true);
    for (int digits = 1; digits <= 9; ++digits)
    {
        const auto candidate = format (digits, false);
        if (candidate.find_first_of ("eE") == std::string::npos && std::strtof (candidate.c_str(), nullptr) == value)
        {
            text = candidate;
            break;
        }
    }
    if (text.find ('.') == std::string::npos)
        text += ".0";
    return text;
}

juce::String lv2PresetsTurtle (const juce::String& pluginUri, const std::vector<Lv2Preset>& presets)
{
    juce::String text = "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                        "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                        "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                        "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";
    for (const auto& preset : presets)
    {
        text << "\n" << presetDescription (pluginUri, preset) << "\tlv2:port ";
        for (std::size_t i = 0; i < params::registrationOrder.size(); ++i)
            text << (i == 0 ? "[\n" : " , [\n") << "\t\tlv2:symbol \"" << params::registrationOrder[i] << "\" ;\n"
                 << "\t\tpset:value " << turtleFloat (preset.values[i]) << "\n\t]";
        text << " ;\n\tstate:state [\n"
             << "\t\t<" << pluginUri << stateStringSuffix << "> " << turtleString (preset.stateString) << "\n"
             << "\t] .\n";
    }
    return text;
}

juce::String lv2ManifestPresets (const juce::String& pluginUri, const std::vector<Lv2Preset>& presets)
{
    juce::String text;
    for (const auto& preset : presets)
        text << "\n" << presetDescription (pluginUri, preset) << "\trdfs:seeAlso <" << presetsFile << "> .\n";
    return text;
}
} // namespace morvane::presets
