#include "PresetTestSupport.h"

#include "presets/AtomicFile.h"
#include "shell/Parameters.h"

#include <filesystem>

namespace morvane::test
{
namespace
{
std::vector<PresetEntry> entriesNamed (std::initializer_list<const char*> names)
{
    std::vector<PresetEntry> entries;

    for (const auto* name : names)
        entries.push_back ({ name, juce::ValueTree ("Preset") });

    return entries;
}

class PresetStoreTest : public ::testing::Test
{
protected:
    TemporaryUserFolder user;
    MorvaneAudioProcessor processor;
    juce::AudioProcessorValueTreeState& state = processor.getParameterState();
    PresetStore store;

    std::function<juce::ValueTree (const juce::String&)> treeFromParameters()
    {
        return [this] (const juce::String& name) { return buildPresetTree (state, name); };
    }
};
} // namespace

//==============================================================================
TEST_F (PresetStoreTest, UserFileLiesInTheMakersFolderUnderTheOverride)
{
    EXPECT_EQ (store.getFile(), user.folder.getChildFile ("Velmori Audio/Morvane/UserPresets.xml"));

    PresetStore::setUserFolderOverride ({});
    EXPECT_EQ (PresetStore::getUserPresetFile(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("Velmori Audio/Morvane/UserPresets.xml"));
    PresetStore::setUserFolderOverride (user.folder);
}

TEST (PresetNames, FirstFreePresetNumber)
{
    struct Case
    {
        std::initializer_list<const char*> existing;
        const char* expected;
    };

    const Case cases[] = {
        { {}, "Preset 1" },
        { { "Preset 1" }, "Preset 2" },
        { { "Preset 1", "Preset 3" }, "Preset 2" },
        { { "Preset 2" }, "Preset 1" },
        { { "preset 1" }, "Preset 1" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (makeUniquePresetName (entriesNamed (c.existing)), c.expected) << c.expected;
}

TEST (PresetNames, RequestedNamesBecomeUnique)
{
    struct Case
    {
        std::initializer_list<const char*> existing;
        const char* requested;
        const char* expected;
    };

    const Case cases[] = {
        { {}, "Warm", "Warm" },
        { { "Warm" }, "Warm", "Warm 2" },
        { { "Warm", "Warm 2" }, "Warm", "Warm 3" },
        { { "Warm" }, "warm", "warm" },
        { { "Warm" }, "  Warm\t", "Warm 2" },
        { {}, "   ", "Preset 1" },
        { { "Preset 1", "Preset 3" }, "", "Preset 2" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (makeUniqueNameFor (entriesNamed (c.existing), c.requested), c.expected) << c.requested;
}

TEST (PresetNames, LookupIsExactAndFindsTheFirst)
{
    const auto entries = entriesNamed ({ "Warm", "Cool", "Warm" });

    EXPECT_EQ (findPresetIndex (entries, "Warm"), 0);
    EXPECT_EQ (findPresetIndex (entries, "Cool"), 1);
    EXPECT_EQ (findPresetIndex (entries, "warm"), -1);
    EXPECT_EQ (findPresetIndex (entries, "Warm "), -1);
    EXPECT_EQ (findPresetIndex (entries, ""), -1);
    EXPECT_EQ (findPresetIndex (entriesNamed ({ "" }), ""), -1);
}

//==============================================================================
TEST_F (PresetStoreTest, UnusableOrOddFilesLoadAsFarAsTheyCan)
{
    struct Case
    {
        const char* what;
        const char* content; // nullptr: no file
        PresetStore::FileState fileState;
        std::vector<juce::String> names;
        const char* current;
    };

    const Case cases[] = {
        { "no file", nullptr, PresetStore::FileState::missing, {}, "" },
        { "empty file", "", PresetStore::FileState::unusable, {}, "" },
        { "not XML", "this is not <xml", PresetStore::FileState::unusable, {}, "" },
        { "wrong root",
          R"(<PresetList current="A"><Preset name="A"/></PresetList>)",
          PresetStore::FileState::unusable,
          {},
          "" },
        { "root differs in case",
          R"(<morvanepresets current="A"><Preset name="A"/></morvanepresets>)",
          PresetStore::FileState::unusable,
          {},
          "" },
        { "stale current",
          R"(<MorvanePresets current="Gone"><Preset name="A"/></MorvanePresets>)",
          PresetStore::FileState::valid,
          { "A" },
          "" },
        { "current by exact name",
          R"(<MorvanePresets current="B"><Preset name="A"/><Preset name="B"/></MorvanePresets>)",
          PresetStore::FileState::valid,
          { "A", "B" },
          "B" },
        { "no current attribute",
          R"(<MorvanePresets><Preset name="A"/></MorvanePresets>)",
          PresetStore::FileState::valid,
          { "A" },
          "" },
        { "blank names and other elements skipped",
          R"(<MorvanePresets current="Warm"><Preset name="  Warm  "/><Preset name="   "/><Preset/><Note name="X"/><Preset name="Warm"/></MorvanePresets>)",
          PresetStore::FileState::valid,
          { "Warm", "Warm" },
          "Warm" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        user.presetFile().deleteFile();

        if (c.content != nullptr)
            user.writePresetFile (c.content);

        const auto loaded = store.load();
        EXPECT_EQ (loaded.fileState, c.fileState);
        EXPECT_EQ (namesOf (loaded.list.presets), c.names);
        EXPECT_EQ (loaded.list.currentName, c.current);
    }
}

TEST_F (PresetStoreTest, ATrimmedNameStaysUntrimmedInTheFile)
{
    user.writePresetFile (
        R"(<MorvanePresets current=""><Preset name="  Warm  " amount="0.7" custom="kept"/></MorvanePresets>)");

    const auto loaded = store.load();
    ASSERT_EQ (namesOf (loaded.list.presets), std::vector<juce::String> { "Warm" });

    PresetList result;
    ASSERT_TRUE (store.modify (presetChanges::setCurrent ("Warm"), result).wasOk());

    const auto xml = user.readPresetXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("current"), "Warm");
    ASSERT_EQ (xml->getNumChildElements(), 1);
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("name"), "  Warm  ");
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("custom"), "kept");
    EXPECT_EQ (store.load().list.currentName, "Warm");
}

TEST_F (PresetStoreTest, FileFormatListsParametersWithAirAfterHaloHpf)
{
    setPlainValue (state, params::haloHpf, 800.0f);
    setPlainValue (state, params::outputGain, -6.0f);
    setPlainValue (state, params::quality, 2.0f);
    setPlainValue (state, params::bypass, 1.0f);

    PresetList result;
    ASSERT_TRUE (store.modify (presetChanges::add ("Warm", treeFromParameters()), result).wasOk());

    const auto text = user.presetFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith (R"(<?xml version="1.0" encoding="UTF-8"?>)")) << text;

    const auto xml = user.readPresetXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "MorvanePresets");
    EXPECT_EQ (xml->getStringAttribute ("current"), "Warm");

    const auto* preset = xml->getChildByName ("Preset");
    ASSERT_NE (preset, nullptr);

    std::vector<juce::String> attributeOrder, expectedOrder { "name" };

    for (int i = 0; i < preset->getNumAttributes(); ++i)
        attributeOrder.push_back (preset->getAttributeName (i));

    for (const auto* id : presetParameterOrder)
        expectedOrder.push_back (id);

    EXPECT_EQ (attributeOrder, expectedOrder);
    EXPECT_EQ (preset->getStringAttribute ("name"), "Warm");
    EXPECT_DOUBLE_EQ (preset->getDoubleAttribute ("haloHpf"), 800.0);
    EXPECT_DOUBLE_EQ (preset->getDoubleAttribute ("outputGain"), -6.0);
    EXPECT_DOUBLE_EQ (preset->getDoubleAttribute ("quality"), 2.0);
    EXPECT_DOUBLE_EQ (preset->getDoubleAttribute ("bypass"), 1.0);
    EXPECT_DOUBLE_EQ (preset->getDoubleAttribute ("amount"), static_cast<double> (plainValue (state, params::amount)));
}

//==============================================================================
TEST_F (PresetStoreTest, AddUpdateAndRemoveKeepNamesAndPositions)
{
    PresetList list;
    ASSERT_TRUE (store.modify (presetChanges::add ("A", treeFromParameters()), list).wasOk());
    ASSERT_TRUE (store.modify (presetChanges::add ("Warm", treeFromParameters()), list).wasOk());
    ASSERT_TRUE (store.modify (presetChanges::add ("Warm", treeFromParameters()), list).wasOk());
    ASSERT_TRUE (store.modify (presetChanges::add ("  ", treeFromParameters()), list).wasOk());
    EXPECT_EQ (namesOf (list.presets), (std::vector<juce::String> { "A", "Warm", "Warm 2", "Preset 1" }));
    EXPECT_EQ (list.currentName, "Preset 1");

    setPlainValue (state, params::amount, 0.9f);
    ASSERT_TRUE (store.modify (presetChanges::replace ("Warm", buildPresetTree (state, "Warm")), list).wasOk());
    EXPECT_EQ (namesOf (list.presets), (std::vector<juce::String> { "A", "Warm", "Warm 2", "Preset 1" }));
    EXPECT_EQ (list.currentName, "Warm");
    EXPECT_NEAR (static_cast<double> (list.presets[1].state.getProperty ("amount")), 0.9, 1.0e-6);

    ASSERT_TRUE (store.modify (presetChanges::remove ("Warm"), list).wasOk());
    EXPECT_EQ (namesOf (list.presets), (std::vector<juce::String> { "A", "Warm 2", "Preset 1" }));
    EXPECT_EQ (list.currentName, "");

    // What the calls returned is what the file holds.
    const auto loaded = store.load();
    EXPECT_EQ (namesOf (loaded.list.presets), namesOf (list.presets));
    EXPECT_EQ (loaded.list.currentName, list.currentName);
}

TEST_F (PresetStoreTest, ChangesApplyToTheLatestFileNotToAnEarlierRead)
{
    const PresetStore first, second;
    PresetList firstList, secondList;

    // Both read the (empty) file, as two plug-in windows opened one after the other would.
    firstList = first.load().list;
    secondList = second.load().list;

    ASSERT_TRUE (first.modify (presetChanges::add ("From first", treeFromParameters()), firstList).wasOk());
    ASSERT_TRUE (second.modify (presetChanges::add ("From second", treeFromParameters()), secondList).wasOk());
    ASSERT_TRUE (first.modify (presetChanges::add ("From second", treeFromParameters()), firstList).wasOk());

    const auto expected = std::vector<juce::String> { "From first", "From second", "From second 2" };
    EXPECT_EQ (namesOf (store.load().list.presets), expected);
    EXPECT_EQ (namesOf (firstList.presets), expected);

    // An update of a preset another window has removed stores it again rather than dropping it.
    ASSERT_TRUE (second.modify (presetChanges::remove ("From first"), secondList).wasOk());
    ASSERT_TRUE (
        first.modify (presetChanges::replace ("From first", buildPresetTree (state, "From first")), firstList).wasOk());
    EXPECT_EQ (namesOf (store.load().list.presets),
               (std::vector<juce::String> { "From second", "From second 2", "From first" }));
}

TEST_F (PresetStoreTest, InitWritesAnEmptyRootAndResetsEverySixteenParameters)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 1.0f : 0.0f);

    resetParametersToDefaults (state);
    PresetList list;
    ASSERT_TRUE (store.modify (presetChanges::setCurrent ({}), list).wasOk());

    for (const auto* id : params::registrationOrder)
    {
        auto* parameter = state.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << id;
    }

    EXPECT_EQ (plainValue (state, params::bypass), 0.0f);
    EXPECT_EQ (plainValue (state, params::outputGain), 0.0f);

    const auto xml = user.readPresetXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "MorvanePresets");
    EXPECT_TRUE (xml->hasAttribute ("current"));
    EXPECT_EQ (xml->getStringAttribute ("current"), "");
    EXPECT_EQ (xml->getNumChildElements(), 0);
}

//==============================================================================
TEST_F (PresetStoreTest, AnUnusableFileIsBackedUpBeforeItIsFirstReplaced)
{
    struct Case
    {
        const char* what;
        const char* content;
    };

    const Case cases[] = {
        { "not XML", "<MorvanePresets current=\"A\"><Preset name=\"A\" amount=\"0.5\"" },
        { "wrong root", "<SomethingElse><Preset name=\"A\"/></SomethingElse>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        user.presetFile().getParentDirectory().deleteRecursively();
        user.writePresetFile (c.content);
        const auto backup = user.presetFile().getSiblingFile ("UserPresets.xml.bak");

        PresetList list;
        ASSERT_TRUE (store.modify (presetChanges::add ("New", treeFromParameters()), list).wasOk());
        EXPECT_EQ (backup.loadFileAsString(), c.content);
        EXPECT_EQ (namesOf (store.load().list.presets), std::vector<juce::String> { "New" });

        // The next change finds a good file and leaves the backup alone.
        ASSERT_TRUE (store.modify (presetChanges::add ("Newer", treeFromParameters()), list).wasOk());
        EXPECT_EQ (backup.loadFileAsString(), c.content);
        EXPECT_EQ (user.presetFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 2);
    }
}

TEST_F (PresetStoreTest, AnEarlierBackupIsNeverOverwritten)
{
    user.writePresetFile ("first damage");
    PresetList list;
    ASSERT_TRUE (store.modify (presetChanges::setCurrent ({}), list).wasOk());

    user.writePresetFile ("second damage");
    ASSERT_TRUE (store.modify (presetChanges::setCurrent ({}), list).wasOk());

    juce::StringArray backups;

    for (const auto& file :
         user.presetFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.bak"))
        backups.add (file.loadFileAsString());

    backups.sort (false);
    EXPECT_EQ (backups, juce::StringArray ("first damage", "second damage"));
}

TEST_F (PresetStoreTest, AFailedWriteReportsThePathAndKeepsTheChangeInMemory)
{
    // A plain file where the maker's folder should be: the preset folder cannot be created.
    user.folder.getChildFile ("Velmori Audio").replaceWithText ("in the way");

    PresetList list;
    const auto written = store.modify (presetChanges::add ("Warm", treeFromParameters()), list);

    EXPECT_TRUE (written.failed());
    EXPECT_TRUE (written.getErrorMessage().contains (user.presetFile().getParentDirectory().getFullPathName()))
        << written.getErrorMessage();
    EXPECT_EQ (namesOf (list.presets), std::vector<juce::String> { "Warm" });
    EXPECT_EQ (list.currentName, "Warm");
}

//==============================================================================
TEST_F (PresetStoreTest, ApplyingAPresetSetsOnlyWhatItHolds)
{
    setPlainValue (state, params::air, 0.33f);
    setPlainValue (state, params::mix, 0.5f);

    juce::ValueTree preset ("Preset");
    preset.setProperty ("name", "Warm", nullptr);
    preset.setProperty ("amount", 0.8, nullptr);
    preset.setProperty ("haloHpf", 5000.0, nullptr); // clamps to the range's top
    preset.setProperty ("outputGain", "-6", nullptr);
    preset.setProperty ("quality", 2.0, nullptr);
    preset.setProperty ("bypass", 1.0, nullptr);
    preset.setProperty ("spread", "not a number", nullptr);
    preset.setProperty ("diffusion", "nan", nullptr);

    applyPresetState (state, preset);

    EXPECT_NEAR (plainValue (state, params::amount), 0.8f, 1.0e-6f);
    EXPECT_EQ (plainValue (state, params::haloHpf), 1600.0f);
    EXPECT_NEAR (plainValue (state, params::outputGain), -6.0f, 1.0e-4f);
    EXPECT_EQ (plainValue (state, params::quality), 2.0f);
    EXPECT_EQ (plainValue (state, params::bypass), 1.0f);
    EXPECT_EQ (plainValue (state, params::spread), 0.0f);
    EXPECT_EQ (plainValue (state, params::diffusion), 0.0f);
    EXPECT_NEAR (plainValue (state, params::air), 0.33f, 1.0e-6f); // no "air" in the preset
    EXPECT_NEAR (plainValue (state, params::mix), 0.5f, 1.0e-6f);
}

TEST_F (PresetStoreTest, OnlyChangedValuesSendGestures)
{
    const auto snapshot = buildPresetTree (state, "Now");

    {
        ParameterActivity activity (processor);
        applyPresetState (state, snapshot);
        EXPECT_EQ (activity.gestureBegins, 0);
        EXPECT_EQ (activity.valueChanges, 0);
    }

    auto oneChanged = snapshot.createCopy();
    oneChanged.setProperty ("reflections", 0.9, nullptr);

    {
        ParameterActivity activity (processor);
        applyPresetState (state, oneChanged);
        EXPECT_EQ (activity.gestureBegins, 1);
        EXPECT_EQ (activity.gestureEnds, 1);
        EXPECT_EQ (activity.valueChanges, 1);
    }

    {
        ParameterActivity activity (processor);
        auto* amount = state.getParameter (params::amount);
        EXPECT_FALSE (setParameterFromEditor (state, params::amount, amount->getValue() + 1.0e-7f));
        EXPECT_FALSE (setParameterFromEditor (state, "noSuchParameter", 0.5f));
        EXPECT_TRUE (setParameterFromEditor (state, params::amount, 7.0f)); // clamped to 1
        EXPECT_EQ (amount->getValue(), 1.0f);
        EXPECT_EQ (activity.gestureBegins, 1);
    }
}

//==============================================================================
TEST_F (PresetStoreTest, PresetsApplyByNameWithoutAnEditor)
{
    auto failure = applyUserPresetByName (state, "Warm");
    EXPECT_TRUE (failure.failed());
    EXPECT_TRUE (failure.getErrorMessage().contains (user.presetFile().getFullPathName())) << failure.getErrorMessage();

    user.writePresetFile ("garbage");
    failure = applyUserPresetByName (state, "Warm");
    EXPECT_TRUE (failure.failed());
    EXPECT_TRUE (failure.getErrorMessage().contains ("not a readable")) << failure.getErrorMessage();

    user.writePresetFile (
        R"(<MorvanePresets current=""><Preset name=" Warm " amount="0.9"/><Preset name="Cool"/></MorvanePresets>)");
    failure = applyUserPresetByName (state, "warm");
    EXPECT_TRUE (failure.failed());
    EXPECT_TRUE (failure.getErrorMessage().contains ("\"Warm\", \"Cool\"")) << failure.getErrorMessage();

    const auto before = user.presetFile().loadFileAsString();
    EXPECT_TRUE (applyUserPresetByName (state, "  Warm").wasOk());
    EXPECT_NEAR (plainValue (state, params::amount), 0.9f, 1.0e-6f);
    EXPECT_EQ (user.presetFile().loadFileAsString(), before);
}
//==============================================================================
// The writer under every file the project writes: the user presets, exported presets, the host
// preset files and the renderer's outputs.
TEST (AtomicFile, AWriteReplacesTheWholeFileOrLeavesTheOldOneAndNoTemporaryFile)
{
    const TemporaryUserFolder scratch;
    const auto target = scratch.folder.getChildFile ("file.txt");

    const auto writeNew = [] (AtomicFile& file)
    {
        ASSERT_TRUE (file.open().wasOk());
        ASSERT_TRUE (file.getStream()->writeText ("new", false, false, nullptr));
    };

    struct Case
    {
        const char* what;
        std::function<juce::Result (AtomicFile&)> write;
        const char* contentAfter;  // nullptr: the target is no file any more
        const char* errorContains; // nullptr: the write succeeds (or is never committed)
    };

    const Case cases[] = {
        { "committed",
          [&] (AtomicFile& file)
          {
              writeNew (file);
              return file.commit();
          },
          "new", nullptr },
        { "never committed (a failed or interrupted run)",
          [&] (AtomicFile& file)
          {
              writeNew (file);
              return juce::Result::ok();
          },
          "old", nullptr },
        { "the temporary file removed before the commit",
          [&] (AtomicFile& file)
          {
              writeNew (file);
              file.getTemporaryFile().deleteFile();
              return file.commit();
          },
          "old", "the temporary file is gone" },
        { "a folder in the target's place at the commit",
          [&] (AtomicFile& file)
          {
              writeNew (file);
              target.deleteFile();
              target.getChildFile ("inside").create();
              return file.commit();
          },
          nullptr, "cannot replace" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        target.deleteRecursively();
        ASSERT_TRUE (target.replaceWithText ("old"));

        juce::Result result = juce::Result::ok();
        {
            AtomicFile file (target);
            result = c.write (file);
        }

        if (c.errorContains == nullptr)
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        }
        else
        {
            EXPECT_TRUE (result.getErrorMessage().contains (c.errorContains)) << result.getErrorMessage();
            EXPECT_TRUE (result.getErrorMessage().contains (target.getFullPathName())) << result.getErrorMessage();
        }

        if (c.contentAfter != nullptr)
        {
            EXPECT_EQ (target.loadFileAsString(), c.contentAfter);
        }

        // Nothing but the target is left in the folder, hidden temporary files included.
        const auto left = scratch.folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
        ASSERT_EQ (left.size(), 1);
        EXPECT_EQ (left[0], target);
    }

    // A folder that does not exist is named, and not created.
    const auto elsewhere = scratch.folder.getChildFile ("missing").getChildFile ("file.txt");
    const auto written = replaceFileAtomically (elsewhere, "x", 1);
    EXPECT_TRUE (
        written.getErrorMessage().contains (elsewhere.getParentDirectory().getFullPathName() + " does not exist"))
        << written.getErrorMessage();
    EXPECT_FALSE (elsewhere.getParentDirectory().exists());
}

#if ! JUCE_WINDOWS
TEST (AtomicFile, AReplacedFileKeepsItsPermissions)
{
    namespace fs = std::filesystem;
    const TemporaryUserFolder scratch;
    const auto target = scratch.folder.getChildFile ("file.txt");
    const auto path = fs::u8path (target.getFullPathName().toStdString());

    for (const auto permissions : { fs::perms (0600), fs::perms (0640), fs::perms (0444) })
    {
        SCOPED_TRACE (static_cast<int> (permissions));
        ASSERT_TRUE (target.replaceWithText ("old"));
        fs::permissions (path, permissions);

        const auto written = replaceFileAtomically (target, "new", 3);
        ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();
        EXPECT_EQ (target.loadFileAsString(), "new");
        EXPECT_EQ (static_cast<int> (fs::status (path).permissions() & fs::perms::mask),
                   static_cast<int> (permissions));
        fs::permissions (path, fs::perms::owner_read | fs::perms::owner_write);
    }
}
#endif
} // namespace morvane::test
