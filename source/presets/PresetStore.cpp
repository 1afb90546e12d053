#include "PresetStore.h"

#include "AtomicFile.h"

#include "shell/TextChecks.h"

#include <cmath>
#include <optional>

namespace morvane
{
namespace
{
const juce::Identifier rootType { "MorvanePresets" };
const juce::Identifier presetType { "Preset" };
const juce::Identifier currentProperty { "current" };
const juce::Identifier nameProperty { "name" };

constexpr float unchangedTolerance = 1.0e-6f;

// Another process may be changing the same file; this lock serialises the read-change-write
// sequence between processes. It is named after the file so unrelated files never wait on it.
constexpr int interProcessLockTimeoutMs = 2000;

juce::CriticalSection& userFolderOverrideLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::File& userFolderOverride()
{
    static juce::File folder;
    return folder;
}

juce::String describeNames (const std::vector<PresetEntry>& presets)
{
    if (presets.empty())
        return "The file holds no presets.";

    juce::StringArray names;

    for (const auto& entry : presets)
        names.add ("\"" + entry.name + "\"");

    return "Presets there: " + names.joinIntoString (", ") + ".";
}
} // namespace

//==============================================================================
std::unique_ptr<juce::XmlElement> parsePlainXml (juce::MemoryBlock bytes)
{
    // The bytes are checked before parsing: JUCE's XML reader steps past the end of its buffer
    // on malformed UTF-8, and such a file is not a preset document anyway.
    // JUCE decodes text behind a UTF-8 byte-order mark up to a zero byte, whatever size it is given.
    const auto size = bytes.getSize();
    bytes.append ("", 1);
    const auto* data = static_cast<const std::uint8_t*> (bytes.getData());
    const bool utf16 = size >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff));
    if (! utf16 && ! isWellFormedUtf8 (data, size))
        return nullptr;

    // JUCE's XML reader can also loop forever on some malformed documents; preset files are
    // only ever written plain, so anything else is refused.
    const auto text = juce::String::createStringFromData (data, static_cast<int> (size));
    if (! isPlainXmlDocument (text.toStdString()))
        return nullptr;

    return juce::parseXML (text);
}

juce::Result writeXmlFile (const juce::XmlElement& xml, const juce::File& file)
{
    juce::MemoryOutputStream text;
    xml.writeTo (text);

    // The file is replaced in one step: a reader sees either the old file or the new one, never half of one.
    if (const auto written = replaceFileAtomically (file, text.getData(), text.getDataSize()); written.failed())
        return juce::Result::fail ("The preset file " + file.getFullPathName()
                                   + " could not be written: " + written.getErrorMessage());

    return juce::Result::ok();
}

int findPresetIndex (const std::vector<PresetEntry>& presets, const juce::String& name)
{
    if (name.isEmpty())
        return -1;

    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == name)
            return static_cast<int> (i);

    return -1;
}

juce::String makeUniquePresetName (const std::vector<PresetEntry>& presets)
{
    for (int n = 1;; ++n)
    {
        const auto candidate = "Preset " + juce::String (n);

        if (findPresetIndex (presets, candidate) < 0)
            return candidate;
    }
}

juce::String makeUniqueNameFor (const std::vector<PresetEntry>& presets, const juce::String& requested)
{
    auto base = requested.trim();

    if (base.isEmpty())
        base = makeUniquePresetName (presets);

    auto name = base;

    for (int counter = 2; findPresetIndex (presets, name) >= 0; ++counter)
        name = base + " " + juce::String (counter);

    return name;
}

juce::ValueTree buildPresetTree (juce::AudioProcessorValueTreeState& parameterState, const juce::String& name)
{
    juce::ValueTree tree (presetType);
    tree.setProperty (nameProperty, name, nullptr);

    for (const auto* id : presetParameterOrder)
        if (const auto* value = parameterState.getRawParameterValue (id))
            tree.setProperty (id, static_cast<double> (value->load()), nullptr);

    return tree;
}

juce::ValueTree makeFactoryPresetTree (const presets::FactoryPreset& preset)
{
    juce::ValueTree tree (presetType);
    tree.setProperty (nameProperty, juce::String (preset.name), nullptr);

    for (const auto* id : presetParameterOrder)
        tree.setProperty (id, static_cast<double> (preset.value (id)), nullptr);

    return tree;
}

bool setParameterFromEditor (juce::AudioProcessorValueTreeState& parameterState, const juce::String& parameterID,
                             float normalisedValue)
{
    auto* parameter = parameterState.getParameter (parameterID);

    if (parameter == nullptr)
        return false;

    const auto value = juce::jlimit (0.0f, 1.0f, normalisedValue);

    if (std::abs (parameter->getValue() - value) <= unchangedTolerance)
        return false;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (value);
    parameter->endChangeGesture();
    return true;
}

void applyPresetState (juce::AudioProcessorValueTreeState& parameterState, const juce::ValueTree& preset)
{
    for (const auto* id : presetParameterOrder)
    {
        if (! preset.hasProperty (id))
            continue;

        auto* parameter = parameterState.getParameter (id);

        if (parameter == nullptr)
            continue;

        // Text that is not a number reads as 0; "nan" would otherwise slip through every clamp.
        auto plainValue = static_cast<double> (preset.getProperty (id));

        if (std::isnan (plainValue))
            plainValue = 0.0;

        // convertTo0to1 clamps to the parameter's range and snaps to its step.
        setParameterFromEditor (parameterState, id, parameter->convertTo0to1 (static_cast<float> (plainValue)));
    }
}

ParameterSnapshot takeParameterSnapshot (juce::AudioProcessorValueTreeState& parameterState)
{
    ParameterSnapshot snapshot {};
    for (std::size_t i = 0; i < presetParameterOrder.size(); ++i)
        if (auto* parameter = parameterState.getParameter (presetParameterOrder[i]))
            snapshot[i] = parameter->getValue();
    return snapshot;
}

namespace
{
// Normalised values a step apart differ by at least 1/3600 (Output Gain's 0.01 dB over 36 dB); the
// round trip through a plain value moves them by far less than this.
constexpr float sameValueTolerance = 1.0e-5f;

/** True when every parameter's plain value from `plainValueOf` matches the snapshot. */
template <typename PlainValueOf>
bool snapshotHolds (juce::AudioProcessorValueTreeState& parameterState, const ParameterSnapshot& snapshot,
                    PlainValueOf&& plainValueOf)
{
    for (std::size_t i = 0; i < presetParameterOrder.size(); ++i)
    {
        auto* parameter =
            dynamic_cast<juce::RangedAudioParameter*> (parameterState.getParameter (presetParameterOrder[i]));
        const std::optional<double> plain = plainValueOf (presetParameterOrder[i]);
        if (parameter == nullptr || ! plain || std::isnan (*plain))
            return false;
        if (std::abs (parameter->convertTo0to1 (static_cast<float> (*plain)) - snapshot[i]) > sameValueTolerance)
            return false;
    }
    return true;
}

bool userPresetHolds (juce::AudioProcessorValueTreeState& parameterState, const ParameterSnapshot& snapshot,
                      const PresetEntry& preset)
{
    return snapshotHolds (parameterState, snapshot,
                          [&] (const char* id) -> std::optional<double>
                          {
                              if (! preset.state.hasProperty (id))
                                  return std::nullopt;
                              return static_cast<double> (preset.state.getProperty (id));
                          });
}

bool factoryPresetHolds (juce::AudioProcessorValueTreeState& parameterState, const ParameterSnapshot& snapshot,
                         const presets::FactoryPreset& preset)
{
    return snapshotHolds (parameterState, snapshot,
                          [&] (const char* id) -> std::optional<double> { return preset.value (id); });
}
} // namespace

PresetMatch matchPreset (juce::AudioProcessorValueTreeState& parameterState, const ParameterSnapshot& snapshot,
                         const std::vector<PresetEntry>& presets, const juce::String& currentUser,
                         const juce::String& currentFactory)
{
    using Kind = PresetMatch::Kind;

    if (const auto index = findPresetIndex (presets, currentUser); index >= 0)
        if (userPresetHolds (parameterState, snapshot, presets[static_cast<std::size_t> (index)]))
            return { Kind::user, currentUser };

    if (const auto* factory = presets::findFactoryPreset (currentFactory.toRawUTF8()); factory != nullptr)
        if (factoryPresetHolds (parameterState, snapshot, *factory))
            return { Kind::factory, factory->name };

    for (const auto& preset : presets)
        if (userPresetHolds (parameterState, snapshot, preset))
            return { Kind::user, preset.name };

    for (const auto& preset : presets::factoryBank)
        if (factoryPresetHolds (parameterState, snapshot, preset))
            return { Kind::factory, preset.name };

    const bool atDefaults = snapshotHolds (parameterState, snapshot,
                                           [&] (const char* id) -> std::optional<double>
                                           {
                                               auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (
                                                   parameterState.getParameter (id));
                                               if (parameter == nullptr)
                                                   return std::nullopt;
                                               return parameter->convertFrom0to1 (parameter->getDefaultValue());
                                           });
    return atDefaults ? PresetMatch { Kind::init, {} } : PresetMatch {};
}

void resetParametersToDefaults (juce::AudioProcessorValueTreeState& parameterState)
{
    for (const auto* id : presetParameterOrder)
        if (auto* parameter = parameterState.getParameter (id))
            setParameterFromEditor (parameterState, id, parameter->getDefaultValue());
}

//==============================================================================
namespace presetChanges
{
PresetChange setCurrent (const juce::String& name)
{
    return [name] (PresetList& list) { list.currentName = name; };
}

PresetChange add (const juce::String& requestedName, std::function<juce::ValueTree (const juce::String&)> buildTree)
{
    return [requestedName, buildTree = std::move (buildTree)] (PresetList& list)
    {
        const auto name = makeUniqueNameFor (list.presets, requestedName);
        list.presets.push_back ({ name, buildTree (name) });
        list.currentName = name;
    };
}

PresetChange replace (const juce::String& name, const juce::ValueTree& state)
{
    return [name, state = state.createCopy()] (PresetList& list)
    {
        const auto index = findPresetIndex (list.presets, name);

        if (index >= 0)
            list.presets[static_cast<size_t> (index)].state = state.createCopy();
        else
            list.presets.push_back ({ name, state.createCopy() });

        list.currentName = name;
    };
}

PresetChange remove (const juce::String& name)
{
    return [name] (PresetList& list)
    {
        const auto index = findPresetIndex (list.presets, name);

        if (index >= 0)
            list.presets.erase (list.presets.begin() + index);

        list.currentName.clear();
    };
}
} // namespace presetChanges

//==============================================================================
PresetStore::PresetStore() : PresetStore (getUserPresetFile()) {}

PresetStore::PresetStore (juce::File presetFile) : file (std::move (presetFile)) {}

juce::File PresetStore::getUserPresetFile()
{
    juce::File base;

    {
        const juce::ScopedLock lock (userFolderOverrideLock());
        base = userFolderOverride();
    }

    if (base == juce::File())
        base = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

    return base.getChildFile ("Velmori Audio").getChildFile ("Morvane").getChildFile ("UserPresets.xml");
}

void PresetStore::setUserFolderOverride (const juce::File& folder)
{
    const juce::ScopedLock lock (userFolderOverrideLock());
    userFolderOverride() = folder;
}

PresetStore::LoadResult PresetStore::load() const
{
    LoadResult result;

    if (! file.existsAsFile())
        return result;

    result.fileState = FileState::unusable;

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return result;

    const auto xml = parsePlainXml (bytes);

    if (xml == nullptr)
        return result;

    const auto root = juce::ValueTree::fromXml (*xml);

    if (! root.isValid() || root.getType() != rootType)
        return result;

    result.fileState = FileState::valid;
    auto& list = result.list;
    list.currentName = root.getProperty (currentProperty).toString();

    for (const auto& child : root)
    {
        if (child.getType() != presetType)
            continue;

        const auto name = child.getProperty (nameProperty).toString().trim();

        if (name.isNotEmpty())
            list.presets.push_back ({ name, child.createCopy() });
    }

    if (findPresetIndex (list.presets, list.currentName) < 0)
        list.currentName.clear();

    return result;
}

juce::Result PresetStore::modify (const PresetChange& change, PresetList& result) const
{
    juce::InterProcessLock processLock ("MorvanePresets_"
                                        + juce::String::toHexString (file.getFullPathName().hashCode64()));

    // Without the lock (another process holding it far too long) the change still goes ahead:
    // writing is atomic either way, and dropping the user's change would lose more.
    const auto locked = processLock.enter (interProcessLockTimeoutMs);

    auto latest = load();
    change (latest.list);
    result = latest.list;
    auto written = write (latest.list, latest.fileState);

    if (locked)
        processLock.exit();

    return written;
}

juce::File PresetStore::chooseBackupFile() const
{
    const auto backup = file.getSiblingFile (file.getFileName() + ".bak");
    return backup.exists() ? backup.getNonexistentSibling() : backup;
}

juce::Result PresetStore::write (const PresetList& list, FileState previousState) const
{
    juce::ValueTree root (rootType);
    root.setProperty (currentProperty, list.currentName, nullptr);

    for (const auto& entry : list.presets)
        if (entry.state.isValid())
            root.appendChild (entry.state.createCopy(), nullptr);

    const auto xml = root.createXml();

    if (xml == nullptr)
        return juce::Result::fail ("The presets could not be converted to XML.");

    const auto folder = file.getParentDirectory();

    if (const auto created = folder.createDirectory(); created.failed())
        return juce::Result::fail ("The preset folder " + folder.getFullPathName()
                                   + " could not be created: " + created.getErrorMessage());

    // What the user had must survive even when it is not a preset document we understand.
    if (previousState == FileState::unusable)
    {
        const auto backup = chooseBackupFile();

        if (! file.copyFileTo (backup))
            return juce::Result::fail ("The preset file " + file.getFullPathName()
                                       + " could not be read and could not be backed up to " + backup.getFullPathName()
                                       + ", so it was left as it is.");
    }

    return writeXmlFile (*xml, file);
}

//==============================================================================
juce::Result applyUserPresetByName (juce::AudioProcessorValueTreeState& parameterState, const juce::String& name,
                                    const juce::File& presetFile)
{
    const auto loaded = PresetStore (presetFile).load();

    switch (loaded.fileState)
    {
        case PresetStore::FileState::missing:
            return juce::Result::fail ("No user preset file at " + presetFile.getFullPathName() + ".");

        case PresetStore::FileState::unusable:
            return juce::Result::fail (presetFile.getFullPathName() + " is not a readable Morvane preset file.");

        case PresetStore::FileState::valid: break;
    }

    const auto index = findPresetIndex (loaded.list.presets, name.trim());

    if (index < 0)
        return juce::Result::fail ("No user preset named \"" + name.trim() + "\" in " + presetFile.getFullPathName()
                                   + ". " + describeNames (loaded.list.presets));

    applyPresetState (parameterState, loaded.list.presets[static_cast<size_t> (index)].state);
    return juce::Result::ok();
}
} // namespace morvane
