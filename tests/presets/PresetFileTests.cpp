#include "PresetTestSupport.h"

#include "presets/PresetFile.h"
#include "shell/Parameters.h"

#include <map>
#include <string>

namespace morvane::test
{
namespace
{
class PresetFileTest : public ::testing::Test
{
protected:
    TemporaryUserFolder user;
    MorvaneAudioProcessor processor;
    juce::AudioProcessorValueTreeState& state = processor.getParameterState();

    /** A file in the test's folder (outside the user preset folder). */
    juce::File fileNamed (const juce::String& name) const { return user.folder.getChildFile (name); }

    juce::File writeBytes (const juce::String& name, const void* data, size_t size) const
    {
        const auto file = fileNamed (name);
        file.replaceWithData (data, size);
        if (size == 0)
            file.create(); // writing no bytes removes the file
        return file;
    }

    juce::File writeText (const juce::String& name, const juce::String& text) const
    {
        const auto file = fileNamed (name);
        file.replaceWithText (text, false, false, "\n");
        return file;
    }
};

/** The attribute names of an element, in order. */
juce::StringArray attributeNames (const juce::XmlElement& element)
{
    juce::StringArray names;

    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.add (element.getAttributeName (i));

    return names;
}
} // namespace

//==============================================================================
TEST_F (PresetFileTest, ExportWritesTheElementTheUserFileHoldsAndReadsBackTheSameValues)
{
    setPlainValue (state, params::amount, 0.8f);
    setPlainValue (state, params::haloHpf, 900.0f);
    setPlainValue (state, params::outputGain, -3.5f);
    setPlainValue (state, params::outputMode, 1.0f);
    setPlainValue (state, params::air, 0.3f);

    const auto tree = buildPresetTree (state, "Shared Glow");
    const auto file = presetFile::withExtension (fileNamed ("Shared Glow"));
    EXPECT_EQ (file.getFileName(), "Shared Glow.morvanepreset");
    EXPECT_EQ (presetFile::withExtension (file), file);
    ASSERT_TRUE (presetFile::write (tree, file).wasOk());

    // The same element, attribute for attribute, that saving the preset puts in the user file.
    PresetList saved;
    ASSERT_TRUE (PresetStore()
                     .modify (presetChanges::add ("Shared Glow", [&] (const juce::String&) { return tree; }), saved)
                     .wasOk());
    const auto single = juce::XmlDocument::parse (file);
    const auto list = user.readPresetXml();
    ASSERT_NE (single, nullptr);
    ASSERT_NE (list, nullptr);
    ASSERT_NE (list->getFirstChildElement(), nullptr);
    EXPECT_TRUE (single->isEquivalentTo (list->getFirstChildElement(), false));
    EXPECT_EQ (attributeNames (*single)[0], "name");
    EXPECT_EQ (attributeNames (*single).size(),
               1 + static_cast<int> (morvane::params::count)); // the name, then every parameter
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    // Read into a fresh instance, it gives every value back.
    MorvaneAudioProcessor other;
    ASSERT_TRUE (presetFile::apply (other.getParameterState(), file).wasOk());
    for (const auto* id : presetParameterOrder)
        EXPECT_EQ (plainValue (other.getParameterState(), id), plainValue (state, id)) << id;
}

TEST_F (PresetFileTest, GoodFilesAreReadAndDamagedOrForeignOnesRefusedWithAMessage)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* message; // nullptr: the file is read
        const char* name;
        std::map<juce::String, double> values;
    };

    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const Case cases[] = {
        { "a whole preset",
          declaration
              + R"(<Preset name="Warm" amount="0.8" sourcePan="-0.25" haloHpf="900" )"
                R"(air="0.5" outputGain="-3" quality="2" outputMode="1" bypass="0"/>)",
          nullptr,
          "Warm",
          { { "amount", 0.8 },
            { "sourcePan", -0.25 },
            { "haloHpf", 900.0 },
            { "air", 0.5 },
            { "outputGain", -3.0 },
            { "quality", 2.0 },
            { "outputMode", 1.0 },
            { "bypass", 0.0 } } },
        { "some values, a padded name, no declaration",
          R"(<Preset name="  Pad  " spread=" 1 "/>)",
          nullptr,
          "Pad",
          { { "spread", 1.0 } } },
        { "unknown attributes and children are left out",
          R"(<Preset name="X" mix="0.5" colour="red"><Note/></Preset>)",
          nullptr,
          "X",
          { { "mix", 0.5 } } },
        { "an accented name",
          "<Preset name=\"Caf\xc3\xa9\" amount=\"1e-1\"/>",
          nullptr,
          "Caf\xc3\xa9",
          { { "amount", 0.1 } } },
        { "an empty file", "", "not a readable XML document", nullptr, {} },
        { "cut off", declaration + R"(<Preset name="Warm" amount="0.)", "not a readable XML document", nullptr, {} },
        { "not text", std::string ("\xff\xfe\x00\x01\x02\xfa\xfb", 7), "not a readable XML document", nullptr, {} },
        { "malformed UTF-8",
          "<Preset name=\"W\xe2\x82\" amount=\"0.5\"/>",
          "not a readable XML document",
          nullptr,
          {} },
        { "a whole user preset list",
          R"(<MorvanePresets current=""><Preset name="A" amount="1"/></MorvanePresets>)",
          "whole user preset list",
          nullptr,
          {} },
        { "a saved state",
          R"(<PARAMETERS><PARAM id="amount" value="1"/></PARAMETERS>)",
          "holds a <PARAMETERS> element",
          nullptr,
          {} },
        { "no name", R"(<Preset amount="0.5"/>)", "without a name", nullptr, {} },
        { "a blank name", R"(<Preset name="   " amount="0.5"/>)", "without a name", nullptr, {} },
        { "a word for a value",
          R"(<Preset name="W" amount="0.5" haloHpf="loud"/>)",
          "value of \"haloHpf\" is not a number",
          nullptr,
          {} },
        { "not a number", R"(<Preset name="W" amount="nan"/>)", "value of \"amount\" is not a number", nullptr, {} },
        { "infinite", R"(<Preset name="W" outputGain="-inf"/>)", "value of \"outputGain\"", nullptr, {} },
        { "beyond a double", R"(<Preset name="W" mix="1e400"/>)", "value of \"mix\"", nullptr, {} },
        { "a number with trailing text", R"(<Preset name="W" mix="0.5dB"/>)", "value of \"mix\"", nullptr, {} },
        { "no settings", R"(<Preset name="W" colour="red"/>)", "holds no Morvane settings", nullptr, {} },
        { "far too large", "<Preset name=\"W\" amount=\"0.5\"/>" + std::string (70000, ' '), "too large", nullptr, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = writeBytes ("case.morvanepreset", c.bytes.data(), c.bytes.size());

        juce::ValueTree preset ("Untouched");
        const auto result = presetFile::read (file, preset);

        if (c.message == nullptr)
        {
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
            EXPECT_TRUE (preset.hasType ("Preset"));
            EXPECT_EQ (preset.getProperty ("name").toString(), juce::String::fromUTF8 (c.name));
            EXPECT_EQ (preset.getNumProperties(), static_cast<int> (c.values.size()) + 1);
            for (const auto& [id, value] : c.values)
                EXPECT_DOUBLE_EQ (static_cast<double> (preset.getProperty (id)), value) << id;
            continue;
        }

        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.message)) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (file.getFullPathName())) << result.getErrorMessage();
        EXPECT_TRUE (preset.hasType ("Untouched"));

        // Neither importing nor applying a refused file changes anything.
        user.writePresetFile (R"(<MorvanePresets current="A"><Preset name="A" amount="1"/></MorvanePresets>)");
        const auto before = user.presetFile().loadFileAsString();
        PresetList list;
        juce::String added;
        ParameterActivity activity (processor);
        EXPECT_TRUE (presetFile::import (PresetStore(), file, list, added).failed());
        EXPECT_TRUE (presetFile::apply (state, file).failed());
        EXPECT_TRUE (added.isEmpty());
        EXPECT_EQ (user.presetFile().loadFileAsString(), before);
        EXPECT_EQ (activity.valueChanges, 0);
    }

    juce::ValueTree unread;
    const auto missing = presetFile::read (fileNamed ("none.morvanepreset"), unread);
    EXPECT_TRUE (missing.getErrorMessage().startsWith ("No preset file at ")) << missing.getErrorMessage();
}

TEST_F (PresetFileTest, ImportAddsUnderAFreeNameAndMakesItCurrent)
{
    user.writePresetFile (R"(<MorvanePresets current=""><Preset name="Warm" amount="0.1"/></MorvanePresets>)");
    const auto file = writeText ("warm.morvanepreset", R"(<Preset name=" Warm " amount="0.7" spread="0.9"/>)");

    for (const auto* expected : { "Warm 2", "Warm 3" })
    {
        PresetList list;
        juce::String added;
        ASSERT_TRUE (presetFile::import (PresetStore(), file, list, added).wasOk());
        EXPECT_EQ (added, expected);
        EXPECT_EQ (list.currentName, expected);
    }

    const auto loaded = PresetStore().load().list;
    EXPECT_EQ (namesOf (loaded.presets), (std::vector<juce::String> { "Warm", "Warm 2", "Warm 3" }));
    EXPECT_EQ (loaded.currentName, "Warm 3");
    EXPECT_EQ (loaded.presets[1].state.getProperty ("name").toString(), "Warm 2");
    EXPECT_DOUBLE_EQ (static_cast<double> (loaded.presets[1].state.getProperty ("amount")), 0.7);
    EXPECT_DOUBLE_EQ (static_cast<double> (loaded.presets[0].state.getProperty ("amount")), 0.1);

    // Without a user file, the import makes one.
    user.presetFile().deleteFile();
    PresetList list;
    juce::String added;
    ASSERT_TRUE (presetFile::import (PresetStore(), file, list, added).wasOk());
    EXPECT_EQ (added, "Warm");
    EXPECT_EQ (namesOf (PresetStore().load().list.presets), std::vector<juce::String> { "Warm" });
}

TEST_F (PresetFileTest, ApplyingAFileSetsOnlyWhatItHoldsAsGestures)
{
    const auto file = writeText ("a.morvanepreset", R"(<Preset name="A" amount="0.7" haloHpf="5000" bypass="1"/>)");
    setPlainValue (state, params::air, 0.4f);

    ParameterActivity activity (processor);
    ASSERT_TRUE (presetFile::apply (state, file).wasOk());
    EXPECT_EQ (activity.gestureBegins, 3);
    EXPECT_EQ (activity.gestureEnds, 3);
    EXPECT_NEAR (plainValue (state, params::amount), 0.7f, 1.0e-6f);
    EXPECT_EQ (plainValue (state, params::haloHpf), 1600.0f); // clamped as a host would
    EXPECT_EQ (plainValue (state, params::bypass), 1.0f);
    EXPECT_NEAR (plainValue (state, params::air), 0.4f, 1.0e-6f);
}
} // namespace morvane::test
