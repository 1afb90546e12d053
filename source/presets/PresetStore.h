#pragma once

#include "FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace morvane
{
/** One user preset: its name with surrounding white space removed, and its "Preset" tree as stored. */
struct PresetEntry
{
    juce::String name;
    juce::ValueTree state;
};

/** The presets of the user preset file, in file order, and the name of the current one (empty for none). */
struct PresetList
{
    std::vector<PresetEntry> presets;
    juce::String currentName;
};

/** The identifiers a preset stores, in the order the file writes them (the table's preset order). */
inline constexpr std::array<const char*, params::count> presetParameterOrder = params::presetOrder;

/** Parses a preset document's bytes: well-formed UTF-8 (or UTF-16 with its byte-order mark) holding
    plain XML, the only kind preset files are written as. nullptr for anything else. */
std::unique_ptr<juce::XmlElement> parsePlainXml (juce::MemoryBlock bytes);

/** Writes an XML document in the framework's default text format to a temporary file beside `file`
    that then replaces it, so an interrupted write leaves the previous file whole. The failure names
    the file. */
juce::Result writeXmlFile (const juce::XmlElement& xml, const juce::File& file);

/** Index of the first entry named exactly `name` (case-sensitive); -1 for an empty name or no match. */
int findPresetIndex (const std::vector<PresetEntry>& presets, const juce::String& name);

/** The first of "Preset 1", "Preset 2", ... that no entry is named. */
juce::String makeUniquePresetName (const std::vector<PresetEntry>& presets);

/** The name a new preset asked for as `requested` gets: trimmed, "Preset n" when blank, then
    "base 2", "base 3", ... while the name is taken. */
juce::String makeUniqueNameFor (const std::vector<PresetEntry>& presets, const juce::String& requested);

/** A "Preset" tree holding `name` and the present plain value (as a double) of every listed parameter. */
juce::ValueTree buildPresetTree (juce::AudioProcessorValueTreeState& parameterState, const juce::String& name);

/** A factory preset as a "Preset" tree (its name and every listed parameter), to apply like a user
    preset or to write as a preset file. */
juce::ValueTree makeFactoryPresetTree (const presets::FactoryPreset& preset);

/** Sets one parameter to a normalised value as a user gesture (begin, set and notify, end).
    Values are clamped to 0..1; a change of 1e-6 or less is skipped. Returns true when a gesture was sent. */
bool setParameterFromEditor (juce::AudioProcessorValueTreeState& parameterState, const juce::String& parameterID,
                             float normalisedValue);

/** Applies the parameter values a "Preset" tree holds; parameters it lacks keep their values.
    A value that is not a number counts as 0. */
void applyPresetState (juce::AudioProcessorValueTreeState& parameterState, const juce::ValueTree& preset);

/** Every listed parameter's normalised value, in presetParameterOrder. */
using ParameterSnapshot = std::array<float, presetParameterOrder.size()>;

/** The parameters' values now (one atomic read per parameter; cheap enough for a window's timer). */
ParameterSnapshot takeParameterSnapshot (juce::AudioProcessorValueTreeState& parameterState);

/** The preset the plug-in's values equal, as the preset button names it. */
struct PresetMatch
{
    enum class Kind
    {
        none,   // no preset holds these values
        init,   // every parameter at its default
        user,   // the user preset `name`
        factory // the factory preset `name`
    };

    Kind kind = Kind::none;
    juce::String name;
};

/**
    Which preset holds exactly the values of `snapshot`: every parameter equal (as
    the parameter stores it, so to well under one step), a user preset only when it lists them all.
    The current preset of the window (`currentUser`, `currentFactory`) wins while it still matches,
    then the user presets in file order, then the factory bank, then Init.
*/
PresetMatch matchPreset (juce::AudioProcessorValueTreeState& parameterState, const ParameterSnapshot& snapshot,
                         const std::vector<PresetEntry>& presets, const juce::String& currentUser,
                         const juce::String& currentFactory);

/** Sets every listed parameter to its default, as user gestures. */
void resetParametersToDefaults (juce::AudioProcessorValueTreeState& parameterState);

/** One change to a preset list, applied to what the preset file holds at the moment of writing. */
using PresetChange = std::function<void (PresetList&)>;

/** The changes the preset menu makes. */
namespace presetChanges
{
/** Makes `name` current (empty for none). */
PresetChange setCurrent (const juce::String& name);

/** Appends a preset under the first free name for `requestedName` (see makeUniqueNameFor),
        built by `buildTree` from that name, and makes it current. */
PresetChange add (const juce::String& requestedName, std::function<juce::ValueTree (const juce::String&)> buildTree);

/** Replaces the state of the first preset named `name`, keeping its place, and makes it current.
        If another instance removed it meanwhile it is appended again: the user asked to keep it. */
PresetChange replace (const juce::String& name, const juce::ValueTree& state);

/** Removes the first preset named `name` and leaves no preset current. */
PresetChange remove (const juce::String& name);
} // namespace presetChanges

/**
    The user preset file: reading it, and changing it without losing anything.

    Several plug-in instances (and several processes) share the one file. A change never writes a
    list held in memory: it re-reads the file, applies itself to what the file holds now, and writes
    that, so one instance never erases presets another instance saved. Every write goes to a
    temporary file that then replaces the preset file, so an interrupted write leaves the previous
    file whole. A file that exists but cannot be read as presets is copied to a backup beside it
    before it is first replaced.
*/
class PresetStore
{
public:
    /** How the file looked when it was read. */
    enum class FileState
    {
        missing, // no file: an empty list
        valid,   // a "MorvanePresets" document
        unusable // a file that is not a readable preset document: treated as an empty list
    };

    struct LoadResult
    {
        PresetList list;
        FileState fileState = FileState::missing;
    };

    /** A store for the user preset file. */
    PresetStore();

    /** A store for another file (the renderer's --preset option takes the user file too). */
    explicit PresetStore (juce::File presetFile);

    /** "Velmori Audio/Morvane/UserPresets.xml" in the user's application-data folder, or in the
        folder given to setUserFolderOverride. */
    static juce::File getUserPresetFile();

    /** Makes getUserPresetFile use `folder` in place of the user's application-data folder, so tests
        never touch the real presets. An empty File restores the real folder. */
    static void setUserFolderOverride (const juce::File& folder);

    const juce::File& getFile() const noexcept { return file; }

    /** Reads the file. Entries with blank names and children of other types are skipped; a
        "current" that names no entry is dropped. */
    LoadResult load() const;

    /** Re-reads the file, applies `change` to what it holds now and writes the result.
        `result` receives the changed list even when the write fails. */
    juce::Result modify (const PresetChange& change, PresetList& result) const;

    /** The file that keeps an unusable preset file before it is replaced: "UserPresets.xml.bak",
        or a numbered variant when that name is taken. */
    juce::File chooseBackupFile() const;

private:
    juce::Result write (const PresetList& list, FileState previousState) const;

    juce::File file;
};

/** Applies the user preset named `name` (compared after trimming) to the parameters, without an
    editor and without changing the file. Fails with a message naming the file and the presets it
    holds when the file is missing or unusable or has no such preset. */
juce::Result applyUserPresetByName (juce::AudioProcessorValueTreeState& parameterState, const juce::String& name,
                                    const juce::File& presetFile = PresetStore::getUserPresetFile());
} // namespace morvane
