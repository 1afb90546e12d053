// The presets hosts list in their own browsers: the built VST3 preset files load through JUCE's VST3
// hosting (Steinberg's own preset reader) into the built VST3, and every LV2 plug-in lists "Init" and
// the factory bank, each of which sets its values when a host chooses it (JUCE's LV2 hosting reads
// them with lilv, as Ardour and jalv do). The expected values come from the factory bank's table.
#include "ValidationSupport.h"

#include "presets/FactoryPresets.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

using namespace hosttest;
namespace params = morvane::params;
namespace presets = morvane::presets;

namespace
{
/** How one parameter's plain value reads as the host's 0..1 value. */
struct ParameterScale
{
    juce::String name;
    juce::NormalisableRange<float> pluginRange; // the plug-in's own (a VST3 host sees this)
    juce::NormalisableRange<float> portRange;   // linear over the plain range (an LV2 host's view)
};

/** The scale of every parameter, in registration order. */
const std::vector<ParameterScale>& parameterScales()
{
    static const std::vector<ParameterScale> scales = []
    {
        std::vector<ParameterScale> inOrder;
        for (const auto& p : params::table)
            inOrder.push_back ({ p.name, { p.minimum, p.maximum, p.interval, p.skew }, { p.minimum, p.maximum } });
        return inOrder;
    }();
    return scales;
}

float hostValue (Format format, std::size_t index, float plainValue)
{
    const auto& scale = parameterScales()[index];
    const auto snapped = scale.pluginRange.snapToLegalValue (plainValue);
    return format == Format::vst3 ? scale.pluginRange.convertTo0to1 (snapped) : scale.portRange.convertTo0to1 (snapped);
}

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

/** A hosted instance, prepared once in its own layout. */
template <typename Instance>
Instance prepared (Instance instance)
{
    if (instance != nullptr)
        instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

/** Processes one block of silence in the instance's layout (a host hands the plug-in parameter
    changes with processing calls, and an LV2 host learns the plug-in's values with them). */
void runOneBlock (juce::AudioPluginInstance& instance)
{
    const auto channels = std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}

/** Moves every own parameter far from the values of `preset`, so that loading it must move them all. */
void moveAwayFrom (Format format, juce::AudioPluginInstance& instance, const presets::ParameterValues& preset)
{
    for (std::size_t i = 0; i < params::registrationOrder.size(); ++i)
        if (auto* p = findParameter (instance, parameterScales()[i].name))
            p->setValueNotifyingHost (hostValue (format, i, preset[i]) < 0.5f ? 1.0f : 0.0f);
    runOneBlock (instance);
    for (std::size_t i = 0; i < params::registrationOrder.size(); ++i)
        if (auto* p = findParameter (instance, parameterScales()[i].name))
            ASSERT_GT (std::abs (p->getValue() - hostValue (format, i, preset[i])), 0.4f) << p->getName (100);
}

/** Every own parameter, as the host sees it, has the value of `preset`; `unseen` lists parameters
    whose change the host's view does not follow. */
void expectValues (Format format, juce::AudioPluginInstance& instance, const presets::ParameterValues& preset,
                   const std::vector<std::string>& unseen = {})
{
    for (std::size_t i = 0; i < params::registrationOrder.size(); ++i)
    {
        if (std::find (unseen.begin(), unseen.end(), params::registrationOrder[i]) != unseen.end())
            continue;
        const auto& name = parameterScales()[i].name;
        auto* p = findParameter (instance, name);
        ASSERT_NE (p, nullptr) << name;
        EXPECT_NEAR (p->getValue(), hostValue (format, i, preset[i]), 1.0e-4f)
            << name << " should be " << preset[i] << ", is " << p->getCurrentValueAsText();
    }
}

/**
    The state the hosted LV2 plug-in saves holds every value of `preset`: the host keeps the
    plug-in's own state blob under <plugin URI>:StateString, in JUCE's text encoding.
*/
void expectSavedValues (juce::AudioPluginInstance& instance, const presets::ParameterValues& preset)
{
    juce::MemoryBlock saved;
    instance.getStateInformation (saved);
    const auto encoded = saved.toString()
                             .fromFirstOccurrenceOf (":StateString>", false, false)
                             .fromFirstOccurrenceOf ("\"", false, false)
                             .upToFirstOccurrenceOf ("\"", false, false);
    juce::MemoryBlock blob;
    ASSERT_TRUE (blob.fromBase64Encoding (encoded)) << saved.toString();
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
    ASSERT_NE (xml, nullptr);
    for (std::size_t i = 0; i < params::registrationOrder.size(); ++i)
    {
        const auto* id = params::registrationOrder[i];
        const auto* param = xml->getChildByAttribute ("id", id);
        ASSERT_NE (param, nullptr) << id;
        const auto expected = parameterScales()[i].pluginRange.snapToLegalValue (preset[i]);
        const auto tolerance = 1.0e-4 * std::max (1.0f, std::abs (expected));
        EXPECT_NEAR (param->getDoubleAttribute ("value"), expected, tolerance) << id;
    }
}

/** A .vstpreset as Steinberg's format lays it out: the header's fields and the chunks by ID. */
struct VstPreset
{
    juce::String magic;
    int version = 0;
    juce::String classId;
    std::map<juce::String, juce::MemoryBlock> chunks;
};

std::optional<VstPreset> readVstPreset (const juce::MemoryBlock& data)
{
    constexpr size_t headerSize = 48;
    if (data.getSize() < headerSize)
        return std::nullopt;
    juce::MemoryInputStream in (data, false);
    VstPreset preset;
    char magic[4];
    in.read (magic, 4);
    preset.magic = juce::String (magic, 4);
    preset.version = in.readInt();
    char classId[32];
    in.read (classId, 32);
    preset.classId = juce::String (classId, 32);
    const auto listOffset = in.readInt64();
    if (listOffset < (juce::int64) headerSize || listOffset + 8 > (juce::int64) data.getSize())
        return std::nullopt;
    in.setPosition (listOffset);
    char id[5] = {};
    in.read (id, 4);
    if (juce::String (id) != "List")
        return std::nullopt;
    const auto count = in.readInt();
    for (int i = 0; i < count; ++i)
    {
        in.read (id, 4);
        const auto offset = in.readInt64(), size = in.readInt64();
        if (offset < 0 || size < 0 || offset + size > (juce::int64) data.getSize())
            return std::nullopt;
        preset.chunks[id] = juce::MemoryBlock (static_cast<const char*> (data.getData()) + offset, (size_t) size);
    }
    return preset;
}

/** Calls `use` with the hosted instance's VST3 client, if it has one. */
void withVst3Client (juce::AudioPluginInstance& instance,
                     std::function<void (const juce::ExtensionsVisitor::VST3Client&)> use)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        std::function<void (const VST3Client&)> fn;
        void visitVST3Client (const VST3Client& client) override { fn (client); }
    } visitor;
    visitor.fn = std::move (use);
    instance.getExtensions (visitor);
}

juce::String metaName (const juce::MemoryBlock& info, const juce::String& attributeId)
{
    const auto xml = juce::parseXML (info.toString());
    if (xml == nullptr || ! xml->hasTagName ("MetaInfo"))
        return "(no MetaInfo)";
    for (auto* attribute : xml->getChildWithTagNameIterator ("Attribute"))
        if (attribute->getStringAttribute ("id") == attributeId)
            return attribute->getStringAttribute ("value");
    return "(no " + attributeId + ")";
}
} // namespace

TEST (HostedPresets, EachVst3PresetFileLoadsItsFactoryPresetIntoTheBuiltVst3)
{
    const juce::File folder (MORVANE_VST3_PRESET_FOLDER);
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset");
    ASSERT_EQ (files.size(), static_cast<int> (presets::factoryBank.size())) << folder.getFullPathName();

    std::map<juce::String, VstPreset> byName;
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));
        const auto preset = readVstPreset (data);
        ASSERT_TRUE (preset.has_value());
        EXPECT_EQ (preset->magic, "VST3");
        EXPECT_EQ (preset->version, 1);
        ASSERT_EQ (preset->chunks.count ("Comp"), 1u);
        ASSERT_EQ (preset->chunks.count ("Info"), 1u);
        EXPECT_EQ (metaName (preset->chunks.at ("Info"), "MediaType"), "VstPreset");
        const auto name = metaName (preset->chunks.at ("Info"), "Name");
        // Named after the preset, with the characters some systems refuse in file names as "_".
        EXPECT_EQ (file.getFileNameWithoutExtension(), name.replaceCharacters ("\\*?/:<>|\"", "_________"));
        byName[name] = *preset;

        auto instance = prepared (instantiate (Format::vst3, sampleRate, blockSize));
        ASSERT_NE (instance, nullptr);
        const auto* factory = presets::findFactoryPreset (name.toRawUTF8());
        ASSERT_NE (factory, nullptr) << name << " is not in the factory bank";
        moveAwayFrom (Format::vst3, *instance, factory->values);

        withVst3Client (*instance,
                        [&] (const auto& client)
                        {
                            ASSERT_TRUE (client.setPreset (data));
                            expectValues (Format::vst3, *instance, factory->values);

                            // The plug-in now saves exactly the component state the file holds, for the class
                            // the file names.
                            const auto saved = readVstPreset (client.getPreset());
                            ASSERT_TRUE (saved.has_value());
                            EXPECT_EQ (saved->classId, preset->classId);
                            ASSERT_EQ (saved->chunks.count ("Comp"), 1u);
                            EXPECT_TRUE (saved->chunks.at ("Comp") == preset->chunks.at ("Comp"));
                        });
    }
    for (const auto& factory : presets::factoryBank)
        EXPECT_EQ (byName.count (factory.name), 1u) << factory.name << " has no preset file";
}

#if JUCE_PLUGINHOST_LV2
TEST (HostedPresets, EachLv2PluginListsInitAndTheBankAndEachSetsItsValues)
{
    std::map<juce::String, presets::ParameterValues> expected { { "Init", presets::defaultValues() } };
    for (const auto& factory : presets::factoryBank)
        expected.emplace (factory.name, factory.values);

    for (const auto& plugin : builtLv2Plugins())
    {
        SCOPED_TRACE (plugin.layout);
        auto instance = prepared (instantiateLv2 (plugin.uri, sampleRate, blockSize));
        ASSERT_NE (instance, nullptr);
        // Hosts order the presets as they like; each name is listed once.
        std::set<juce::String> listed;
        for (int program = 0; program < instance->getNumPrograms(); ++program)
        {
            const auto name = instance->getProgramName (program);
            EXPECT_TRUE (listed.insert (name).second) << name << " is listed twice";
        }
        std::set<juce::String> names;
        for (const auto& entry : expected)
            names.insert (entry.first);
        EXPECT_EQ (listed, names);

        for (int program = 0; program < instance->getNumPrograms(); ++program)
        {
            const auto name = instance->getProgramName (program);
            SCOPED_TRACE (name);
            const auto found = expected.find (name);
            ASSERT_NE (found, expected.end());
            moveAwayFrom (Format::lv2, *instance, found->second);
            instance->setCurrentProgram (program);
            runOneBlock (*instance);
            // JUCE's LV2 host keeps showing the plug-in's own Bypass switch as the host last set
            // it, although the plug-in holds the preset's value (the saved state below shows it).
            expectValues (Format::lv2, *instance, found->second, { params::bypass });
            expectSavedValues (*instance, found->second);
        }
    }
}
#endif
