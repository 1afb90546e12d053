#include "LoopbackHttpServer.h"
#include "PresetTestSupport.h"

#include "editor/MorvaneAudioProcessorEditor.h"
#include "editor/UpdateCheck.h"
#include "presets/EditSession.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFile.h"
#include "editor/UpdateSwitch.h"
#include "shell/Parameters.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace juce
{
// JUCE's own message pump (the body of runDispatchLoopUntil, which this build leaves out).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** The editor's preset and update parts, for tests only. */
struct MorvaneEditorPresetsTestAccess
{
    using Editor = MorvaneAudioProcessorEditor;

    /** The preset menu as text, one line per item: "id text", "(disabled)" and "(ticked)"
        appended as they apply, "-" for a separator. */
    static std::vector<juce::String> menu (const Editor& e)
    {
        std::vector<juce::String> lines;
        const auto model = e.presetButton.createPresetMenu();

        addLines (model, "", lines);
        return lines;
    }

    /** Items of the preset file and factory parts carry IDs of the editor's own choosing: they are
        listed by text, with "> " before the items of a sub-menu and " >" after the sub-menu. */
    static void addLines (const juce::PopupMenu& model, const juce::String& indent, std::vector<juce::String>& lines)
    {
        for (juce::PopupMenu::MenuItemIterator it (model); it.next();)
        {
            const auto& item = it.getItem();

            if (item.isSeparator)
            {
                lines.push_back (indent + "-");
                continue;
            }

            const bool listedById = indent.isEmpty() && item.subMenu == nullptr && item.itemID < (1 << 24);
            auto line = indent + (listedById ? juce::String (item.itemID) + " " : juce::String()) + item.text;

            if (item.subMenu != nullptr)
                line << " >";

            if (! item.isEnabled)
                line << " (disabled)";

            if (item.isTicked)
                line << " (ticked)";

            lines.push_back (line);

            if (item.subMenu != nullptr)
                addLines (*item.subMenu, indent + "> ", lines);
        }
    }

    /** The result ID of the menu item with this text, searching sub-menus too; 0 when there is none. */
    static int idOf (const Editor& e, const juce::String& text)
    {
        const auto model = e.presetButton.createPresetMenu();

        for (juce::PopupMenu::MenuItemIterator it (model, true); it.next();)
            if (it.getItem().text == text && it.getItem().subMenu == nullptr)
                return it.getItem().itemID;

        return 0;
    }

    /** The result ID of the menu's last item, the version check's switch. */
    static int switchId (const Editor& e)
    {
        const auto model = e.presetButton.createPresetMenu();
        int id = 0;

        for (juce::PopupMenu::MenuItemIterator it (model); it.next();)
            if (! it.getItem().isSeparator)
                id = it.getItem().itemID;

        return id;
    }

    static juce::Result exportTo (Editor& e, const juce::File& file)
    {
        return e.presetButton.exportCurrentPresetTo (file);
    }
    static juce::Result importFrom (Editor& e, const juce::File& file)
    {
        return e.presetButton.importPresetFrom (file);
    }

    static void choose (Editor& e, int result) { e.presetButton.handlePresetMenuResult (result); }
    static void saveAs (Editor& e, const juce::String& name) { e.presetButton.savePresetAs (name); }
    static void openMenu (Editor& e) { e.presetButton.showPresetMenu(); }
    static void follow (Editor& e) { e.presetButton.followPresetOfValues(); }
    static juce::String buttonText (const Editor& e) { return e.presetButton.getButtonText(); }
    static juce::String current (const Editor& e) { return e.presetButton.currentPresetName; }
    static std::vector<juce::String> names (const Editor& e) { return morvane::test::namesOf (e.presetButton.presets); }
};

namespace morvane::test
{
namespace
{
using Access = MorvaneEditorPresetsTestAccess;
using update::UpdateCheckRunner;

constexpr int patienceMs = UpdateCheckRunner::timeOutMs + 3000;

bool pumpUntil (const std::function<bool()>& done, int limitMs = patienceMs)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (limitMs);

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }

    return true;
}

void pumpFor (int milliseconds)
{
    pumpUntil ([] { return false; }, milliseconds);
}

bool finishChecks()
{
    const auto ended = pumpUntil ([] { return UpdateCheckRunner::getNumLiveWorkers() == 0; });

    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }

    return ended;
}

/** A plug-in instance with its window open. */
struct Instance
{
    Instance() : editor (std::make_unique<MorvaneAudioProcessorEditor> (processor)) {}

    juce::AudioProcessorValueTreeState& state() { return processor.getParameterState(); }

    MorvaneAudioProcessor processor;
    std::unique_ptr<MorvaneAudioProcessorEditor> editor;
};

/** Sets a parameter as one of the window's controls does: one gesture. */
void gestureTo (juce::AudioProcessorValueTreeState& state, const char* id, float plain)
{
    auto* parameter = state.getParameter (id);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    parameter->endChangeGesture();
}

/** Delivers a key press to a window, as the keyboard focus would. */
void pressKey (juce::Component& window, int keyCode) { window.keyPressed (juce::KeyPress (keyCode)); }

/** The alert window that is modal now, if any. */
juce::AlertWindow* modalAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

class EditorPresetTest : public ::testing::Test
{
protected:
    void SetUp() override { update::setCatalogueUrlForTesting (refusingUrl()); }

    void TearDown() override
    {
        finishChecks();
        update::setCatalogueUrlForTesting ({});
    }

    TemporaryUserFolder user;
};

/** The menu's last item, the version check's switch, as a window of this build shows it untouched. */
juce::String switchItem (bool on = update::isOnByDefault())
{
    return on ? "Check for Updates (ticked)" : "Check for Updates";
}

/** Sets (or, for nullptr, removes) an environment variable while it lives; then restores it. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variableName, const char* value) : name (variableName)
    {
        if (const auto* old = std::getenv (name))
            previous = old;

        set (value);
    }

    ~ScopedEnvironment() { set (previous.has_value() ? previous->c_str() : nullptr); }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    void set (const char* value)
    {
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    const char* name;
    std::optional<std::string> previous;
};

/** The whole menu: whether a user preset is current, the user preset lines, the ticked factory preset. */
std::vector<juce::String> menuOf (bool userPresetCurrent, const std::vector<juce::String>& userLines = {},
                                  const juce::String& factoryTicked = {})
{
    std::vector<juce::String> lines { "1 Init",
                                      "-",
                                      "2 Save Current",
                                      userPresetCurrent ? "3 Update Current" : "3 Update Current (disabled)",
                                      userPresetCurrent ? "4 Remove Current" : "4 Remove Current (disabled)",
                                      "-",
                                      "Export Current...",
                                      "Import...",
                                      "Lock Mix",
                                      "-",
                                      factoryTicked.isEmpty() ? "Factory >" : "Factory > (ticked)" };

    for (const auto& preset : presets::factoryBank)
        lines.push_back (juce::String ("> ") + preset.name + (factoryTicked == preset.name ? " (ticked)" : ""));

    if (! userLines.empty())
        lines.push_back ("-");

    lines.insert (lines.end(), userLines.begin(), userLines.end());
    lines.push_back ("-");
    lines.push_back (switchItem());
    return lines;
}

const std::vector<juce::String> menuWithoutCurrent = menuOf (false);

/** Dismisses the alert window that is modal now, if any, and waits until it is gone. */
void dismissAlert()
{
    juce::Component::SafePointer<juce::AlertWindow> alert (modalAlert());

    if (alert != nullptr)
        alert->exitModalState (0);

    pumpUntil ([&] { return alert.getComponent() == nullptr; });
}
} // namespace

//==============================================================================
TEST_F (EditorPresetTest, MenuAndButtonFollowTheFile)
{
    {
        Instance window;
        EXPECT_EQ (Access::menu (*window.editor), menuWithoutCurrent);
        EXPECT_EQ (Access::buttonText (*window.editor), "Init");

        Access::saveAs (*window.editor, "Warm");
        EXPECT_EQ (Access::menu (*window.editor), menuOf (true, { "100 Warm (ticked)" }));
        EXPECT_EQ (Access::buttonText (*window.editor), "Warm");
    }

    // A file whose current preset is gone, and one whose current is the second preset.
    struct Case
    {
        const char* file;
        std::vector<juce::String> menu;
        const char* button;
    };

    const Case cases[] = {
        { R"(<MorvanePresets current="Gone"><Preset name="A"/></MorvanePresets>)", menuOf (false, { "100 A" }),
          "Init" },
        { R"(<MorvanePresets current="B"><Preset name="A"/><Preset name="B"/></MorvanePresets>)",
          menuOf (true, { "100 A", "101 B (ticked)" }), "B" },
        { "<<not a preset file", menuWithoutCurrent, "Init" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        user.writePresetFile (c.file);
        Instance window;
        EXPECT_EQ (Access::menu (*window.editor), c.menu);
        EXPECT_EQ (Access::buttonText (*window.editor), c.button);
    }
}

TEST_F (EditorPresetTest, InitWithoutAFileWritesAnEmptyRootAndResetsEverything)
{
    Instance window;

    for (auto* parameter : window.processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 1.0f : 0.0f);

    ASSERT_FALSE (user.presetFile().exists());
    Access::choose (*window.editor, 1);

    for (auto* parameter : window.processor.getParameters())
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (64);

    EXPECT_EQ (plainValue (window.state(), params::bypass), 0.0f);
    EXPECT_EQ (plainValue (window.state(), params::outputGain), 0.0f);

    const auto xml = user.readPresetXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "MorvanePresets");
    EXPECT_TRUE (xml->hasAttribute ("current"));
    EXPECT_EQ (xml->getStringAttribute ("current"), "");
    EXPECT_EQ (xml->getNumChildElements(), 0);
    EXPECT_EQ (Access::buttonText (*window.editor), "Init");
}

TEST_F (EditorPresetTest, SavePromptProposesTheFirstFreeNameAndSavesOnlyOnSave)
{
    struct Case
    {
        const char* what;
        const char* typed; // nullptr: keep the proposal
        int keyCode;
        std::vector<juce::String> names;
    };

    const Case cases[] = {
        { "Return keeps the proposal", nullptr, juce::KeyPress::returnKey, { "Preset 1", "Preset 3", "Preset 2" } },
        { "Return with a blank name", "   ", juce::KeyPress::returnKey, { "Preset 1", "Preset 3", "Preset 2" } },
        { "Return with a taken name",
          " Preset 1 ",
          juce::KeyPress::returnKey,
          { "Preset 1", "Preset 3", "Preset 1 2" } },
        { "Escape", "Warm", juce::KeyPress::escapeKey, { "Preset 1", "Preset 3" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        user.writePresetFile (
            R"(<MorvanePresets current=""><Preset name="Preset 1"/><Preset name="Preset 3"/></MorvanePresets>)");
        Instance window;

        Access::choose (*window.editor, 2);
        juce::Component::SafePointer<juce::AlertWindow> prompt (modalAlert());
        ASSERT_NE (prompt.getComponent(), nullptr);
        EXPECT_EQ (prompt->getName(), "Save Current");
        EXPECT_EQ (prompt->getTextEditorContents ("name"), "Preset 2");

        if (c.typed != nullptr)
            prompt->getTextEditor ("name")->setText (c.typed);

        pressKey (*prompt, c.keyCode);
        ASSERT_TRUE (pumpUntil ([&] { return prompt.getComponent() == nullptr; }));

        EXPECT_EQ (Access::names (*window.editor), c.names);
        EXPECT_EQ (namesOf (PresetStore().load().list.presets), c.names);
    }
}

TEST_F (EditorPresetTest, UpdateKeepsNameAndPlaceAndRemoveTakesOnlyTheCurrent)
{
    Instance window;
    auto& editor = *window.editor;

    for (const auto* name : { "A", "B", "C" })
        Access::saveAs (editor, name);

    Access::choose (editor, 101); // B
    setPlainValue (window.state(), params::amount, 0.9f);
    Access::choose (editor, 3);

    auto loaded = PresetStore().load().list;
    EXPECT_EQ (namesOf (loaded.presets), (std::vector<juce::String> { "A", "B", "C" }));
    EXPECT_NEAR (static_cast<double> (loaded.presets[1].state.getProperty ("amount")), 0.9, 1.0e-6);
    EXPECT_NEAR (static_cast<double> (loaded.presets[0].state.getProperty ("amount")), 0.25, 1.0e-6);
    EXPECT_EQ (loaded.currentName, "B");
    EXPECT_EQ (Access::buttonText (editor), "B");

    Access::choose (editor, 4);
    loaded = PresetStore().load().list;
    EXPECT_EQ (namesOf (loaded.presets), (std::vector<juce::String> { "A", "C" }));
    EXPECT_EQ (loaded.currentName, "");
    EXPECT_EQ (Access::buttonText (editor), "Init");
    EXPECT_EQ (Access::menu (editor), menuOf (false, { "100 A", "101 C" }));

    // Nothing current: Update and Remove do nothing; results past the list do nothing.
    const auto before = user.presetFile().loadFileAsString();
    for (const auto result : { 0, 3, 4, 5, 6, 99, 102 })
        Access::choose (editor, result);
    EXPECT_EQ (user.presetFile().loadFileAsString(), before);
}

TEST_F (EditorPresetTest, ChoosingAPresetAppliesWhatItHoldsAsGestures)
{
    user.writePresetFile (
        R"(<MorvanePresets current="">)"
        R"(<Preset name="  Warm  " amount="0.8" haloHpf="900" outputGain="-3" quality="2" bypass="1"/>)"
        R"(</MorvanePresets>)");
    Instance window;
    setPlainValue (window.state(), params::air, 0.4f);

    {
        ParameterActivity activity (window.processor);
        Access::choose (*window.editor, 100);
        EXPECT_EQ (activity.gestureBegins, 5);
        EXPECT_EQ (activity.gestureEnds, 5);
    }

    EXPECT_NEAR (plainValue (window.state(), params::amount), 0.8f, 1.0e-6f);
    EXPECT_EQ (plainValue (window.state(), params::haloHpf), 900.0f);
    EXPECT_NEAR (plainValue (window.state(), params::outputGain), -3.0f, 1.0e-4f);
    EXPECT_EQ (plainValue (window.state(), params::quality), 2.0f);
    EXPECT_EQ (plainValue (window.state(), params::bypass), 1.0f);
    EXPECT_NEAR (plainValue (window.state(), params::air), 0.4f, 1.0e-6f); // the preset has no "air"

    EXPECT_EQ (Access::current (*window.editor), "Warm");
    EXPECT_EQ (Access::buttonText (*window.editor), "Warm");
    const auto xml = user.readPresetXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("current"), "Warm");
    EXPECT_EQ (presetNamesIn (*xml), std::vector<juce::String> { "  Warm  " });

    // Choosing it again changes nothing, so nothing reaches the host.
    ParameterActivity activity (window.processor);
    Access::choose (*window.editor, 100);
    EXPECT_EQ (activity.gestureBegins, 0);
    EXPECT_EQ (activity.valueChanges, 0);
}

TEST_F (EditorPresetTest, TwoWindowsEachSavingKeepBoth)
{
    Instance first, second; // both have read the (empty) file

    Access::saveAs (*first.editor, "From first");
    Access::saveAs (*second.editor, "From second");
    Access::saveAs (*second.editor, "From first");

    const auto all = std::vector<juce::String> { "From first", "From second", "From first 2" };
    EXPECT_EQ (namesOf (PresetStore().load().list.presets), all);
    EXPECT_EQ (Access::names (*second.editor), all);

    // The first window's menu shows the other's presets when it opens, and keeps its own current.
    Access::openMenu (*first.editor);
    EXPECT_EQ (Access::names (*first.editor), all);
    EXPECT_EQ (Access::current (*first.editor), "From first");
    juce::PopupMenu::dismissAllActiveMenus();
    pumpFor (50);

    // A window opened later shows the preset that was current at the last write.
    Instance third;
    EXPECT_EQ (Access::buttonText (*third.editor), "From first 2");
}

TEST_F (EditorPresetTest, ClosingTheWindowWithTheMenuOrPromptOpenSavesNothing)
{
    {
        Instance window;
        Access::openMenu (*window.editor);
        window.editor.reset();
        pumpFor (100); // the dismissed menu reports its result, which must find no editor
    }

    Instance window;
    Access::choose (*window.editor, 2);
    juce::Component::SafePointer<juce::AlertWindow> prompt (modalAlert());
    ASSERT_NE (prompt.getComponent(), nullptr);

    window.editor.reset();
    pressKey (*prompt, juce::KeyPress::returnKey);
    EXPECT_TRUE (pumpUntil ([&] { return prompt.getComponent() == nullptr; }));
    EXPECT_FALSE (user.presetFile().exists());
}

TEST_F (EditorPresetTest, AFailedWriteIsReportedAndTheChangeKeptInTheWindow)
{
    // A plain file where the maker's folder should be: the preset file cannot be written.
    user.folder.getChildFile ("Velmori Audio").replaceWithText ("in the way");
    Instance window;

    Access::saveAs (*window.editor, "Warm");
    EXPECT_EQ (Access::names (*window.editor), std::vector<juce::String> { "Warm" });
    EXPECT_EQ (Access::buttonText (*window.editor), "Warm");

    juce::Component::SafePointer<juce::AlertWindow> report (modalAlert());
    ASSERT_NE (report.getComponent(), nullptr);
    EXPECT_EQ (report->getName(), "Presets not saved");
    report->exitModalState (0);
    pumpUntil ([&] { return report.getComponent() == nullptr; });
}

//==============================================================================
TEST_F (EditorPresetTest, AFactoryPresetAppliesAsGesturesAndNeverReachesTheUserFile)
{
    Instance window;
    auto& editor = *window.editor;
    Access::saveAs (editor, "A");

    for (const auto& preset : presets::factoryBank)
    {
        SCOPED_TRACE (preset.name);

        // One gesture for each parameter the preset changes, none for the others.
        int changes = 0;
        for (const auto* id : presetParameterOrder)
        {
            auto* parameter = window.state().getParameter (id);
            changes +=
                std::abs (parameter->getValue() - parameter->convertTo0to1 (preset.value (id))) > 1.0e-6f ? 1 : 0;
        }

        const auto id = Access::idOf (editor, preset.name);
        ASSERT_NE (id, 0);
        {
            ParameterActivity activity (window.processor);
            Access::choose (editor, id);
            EXPECT_EQ (activity.gestureBegins, changes);
            EXPECT_EQ (activity.gestureEnds, changes);
        }

        for (const auto* parameterId : presetParameterOrder)
        {
            auto* parameter = window.state().getParameter (parameterId);
            EXPECT_NEAR (parameter->getValue(), parameter->convertTo0to1 (preset.value (parameterId)), 1.0e-6f)
                << parameterId;
        }

        EXPECT_EQ (Access::buttonText (editor), preset.name);
        EXPECT_EQ (Access::menu (editor), menuOf (false, { "100 A" }, preset.name));

        // Update Current and Remove Current cannot touch it, nor the user presets.
        const auto before = user.presetFile().loadFileAsString();
        Access::choose (editor, 3);
        Access::choose (editor, 4);
        EXPECT_EQ (user.presetFile().loadFileAsString(), before);
        EXPECT_FALSE (before.contains (preset.name));
        const auto xml = user.readPresetXml();
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("current"), "");
        EXPECT_EQ (presetNamesIn (*xml), std::vector<juce::String> { "A" });
    }

    // Saving now stores the factory preset's values as a user preset, which becomes current.
    const auto& last = presets::factoryBank.back();
    Access::saveAs (editor, "Mine");
    EXPECT_EQ (Access::buttonText (editor), "Mine");
    EXPECT_EQ (Access::menu (editor), menuOf (true, { "100 A", "101 Mine (ticked)" }));
    const auto mine = PresetStore().load().list.presets.at (1).state;
    EXPECT_NEAR (static_cast<double> (mine.getProperty (params::amount)), last.value (params::amount), 1.0e-6);

    // A user preset or Init replaces the factory one.
    Access::choose (editor, Access::idOf (editor, presets::factoryBank.front().name));
    Access::choose (editor, 100);
    EXPECT_EQ (Access::menu (editor), menuOf (true, { "100 A (ticked)", "101 Mine" }));
    Access::choose (editor, Access::idOf (editor, presets::factoryBank.front().name));
    Access::choose (editor, 1);
    EXPECT_EQ (Access::buttonText (editor), "Init");
    EXPECT_EQ (Access::menu (editor), menuOf (false, { "100 A", "101 Mine" }));
}

/** Sets parameters as a host does (its own preset list, an undo, a restored state): no gesture. */
void setAsHost (juce::AudioProcessorValueTreeState& state, const char* id, float plainValue)
{
    auto* parameter = state.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

TEST_F (EditorPresetTest, TheButtonNamesThePresetThatHostSetValuesEqual)
{
    Instance window;
    auto& editor = *window.editor;
    Access::saveAs (editor, "Wide"); // the defaults, with Spread at 1 below
    const auto& factory = presets::factoryBank[1];

    // The values the host sets, and what the button and the menu show once the window has looked.
    struct Case
    {
        const char* what;
        std::function<void()> setValues;
        juce::String button;
        std::vector<juce::String> menu;
    };

    const auto applyFactory = [&]
    {
        for (const auto* id : presetParameterOrder)
            setAsHost (window.state(), id, factory.value (id));
    };
    const auto applyDefaults = [&]
    {
        for (const auto* id : presetParameterOrder)
        {
            auto* parameter = window.state().getParameter (id);
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
        }
    };

    const Case cases[] = {
        { "a factory preset from the host's list", applyFactory, factory.name,
          menuOf (false, { "100 Wide" }, factory.name) },
        { "one value off: still named, as an edited preset",
          [&] { setAsHost (window.state(), params::amount, 0.123f); }, factory.name,
          menuOf (false, { "100 Wide" }, factory.name) },
        { "the user preset's values",
          [&]
          {
              applyDefaults();
              setAsHost (window.state(), params::spread, 1.0f);
          },
          "Wide", menuOf (true, { "100 Wide (ticked)" }) },
        { "every default (the host's Init)", applyDefaults, "Init", menuOf (false, { "100 Wide" }) },
    };

    // The user preset gets its values after it was saved: Spread at 1.
    setAsHost (window.state(), params::spread, 1.0f);
    Access::choose (editor, 3); // Update Current
    Access::follow (editor);
    ASSERT_EQ (Access::buttonText (editor), "Wide");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.setValues();
        Access::follow (editor);
        EXPECT_EQ (Access::buttonText (editor), c.button);
        EXPECT_EQ (Access::menu (editor), c.menu);
    }

    // Update Current and Remove Current act on the user preset the values named.
    applyDefaults();
    setAsHost (window.state(), params::spread, 1.0f);
    Access::follow (editor);
    Access::choose (editor, 4); // Remove Current
    EXPECT_EQ (Access::names (editor), std::vector<juce::String> {});
    EXPECT_EQ (Access::buttonText (editor), "Init");
}

TEST_F (EditorPresetTest, ExportAndImportShareAPresetBetweenWindows)
{
    Instance first;
    setPlainValue (first.state(), params::amount, 0.7f);
    setPlainValue (first.state(), params::haloHpf, 950.0f);
    setPlainValue (first.state(), params::outputMode, 2.0f);
    setPlainValue (first.state(), params::air, 0.2f);

    const auto file = user.folder.getChildFile ("Shared Glow");
    ASSERT_TRUE (Access::exportTo (*first.editor, file).wasOk());
    const auto written = user.folder.getChildFile ("Shared Glow.morvanepreset");
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_FALSE (user.presetFile().exists()) << "exporting does not touch the user presets";

    user.writePresetFile (R"(<MorvanePresets current=""><Preset name="Shared Glow" amount="0.1"/></MorvanePresets>)");
    Instance second;
    {
        ParameterActivity activity (second.processor);
        ASSERT_TRUE (Access::importFrom (*second.editor, written).wasOk());
        EXPECT_EQ (activity.gestureBegins, 4);
    }

    // A taken name gets a number; the import is current and sounds as the exported settings did.
    EXPECT_EQ (Access::names (*second.editor), (std::vector<juce::String> { "Shared Glow", "Shared Glow 2" }));
    EXPECT_EQ (Access::buttonText (*second.editor), "Shared Glow 2");
    EXPECT_EQ (PresetStore().load().list.currentName, "Shared Glow 2");
    for (const auto* id : presetParameterOrder)
        EXPECT_EQ (plainValue (second.state(), id), plainValue (first.state(), id)) << id;
    EXPECT_EQ (modalAlert(), nullptr);
}

TEST_F (EditorPresetTest, AFileThatCannotBeImportedOrExportedIsReportedAndChangesNothing)
{
    user.writePresetFile (R"(<MorvanePresets current="A"><Preset name="A" amount="0.3"/></MorvanePresets>)");
    Instance window;
    Access::choose (*window.editor, 100);
    const auto before = user.presetFile().loadFileAsString();

    const auto damaged = user.folder.getChildFile ("damaged.morvanepreset");
    damaged.replaceWithText (R"(<Preset name="Broken" amount="zero"/>)");

    {
        ParameterActivity activity (window.processor);
        const auto imported = Access::importFrom (*window.editor, damaged);
        EXPECT_TRUE (imported.failed());
        EXPECT_EQ (activity.valueChanges, 0);
    }

    auto* report = modalAlert();
    ASSERT_NE (report, nullptr);
    EXPECT_EQ (report->getName(), "Preset not imported");
    dismissAlert();
    EXPECT_EQ (user.presetFile().loadFileAsString(), before);
    EXPECT_EQ (Access::names (*window.editor), std::vector<juce::String> { "A" });
    EXPECT_EQ (Access::buttonText (*window.editor), "A");

    const auto nowhere = user.folder.getChildFile ("no such folder").getChildFile ("x.morvanepreset");
    EXPECT_TRUE (Access::exportTo (*window.editor, nowhere).failed());
    report = modalAlert();
    ASSERT_NE (report, nullptr);
    EXPECT_EQ (report->getName(), "Preset not exported");
    dismissAlert();
    EXPECT_FALSE (nowhere.exists());
}

//==============================================================================
TEST_F (EditorPresetTest, TheTitleDotMarksOnlyANewerCatalogueVersion)
{
    struct Case
    {
        const char* latest;
        bool dot;
    };

    const Case cases[] = { { "1.6.0", true }, { "1.5.0", false }, { "1.4.9", false }, { "1.5", false } };
    ASSERT_TRUE (update::writeUserUpdateCheck (true).wasOk());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.latest);
        LoopbackHttpServer server;
        server.setResponse (200, "OK", "application/json",
                            juce::String (R"({"products":{"morvane":{"latest_version":")") + c.latest + R"("}}})");
        update::setCatalogueUrlForTesting (server.catalogueUrl());

        Instance window;
        EXPECT_FALSE (window.editor->isUpdateAvailable());
        ASSERT_TRUE (finishChecks());
        EXPECT_EQ (window.editor->isUpdateAvailable(), c.dot);
        EXPECT_EQ (server.getRequestLines().size(), 1);
    }
}

TEST_F (EditorPresetTest, AWindowClosedBeforeTheAnswerIsLeftAlone)
{
    LoopbackHttpServer server;
    server.setResponse (200, "OK", "application/json", R"({"products":{"morvane":{"latest_version":"9.0.0"}}})");
    server.setMode (LoopbackHttpServer::Mode::held);
    update::setCatalogueUrlForTesting (server.catalogueUrl());
    ASSERT_TRUE (update::writeUserUpdateCheck (true).wasOk());

    {
        Instance window;
        ASSERT_TRUE (pumpUntil ([&] { return server.getRequestLines().size() == 1; }));
    }

    server.release();
    EXPECT_TRUE (finishChecks());

    // The process goes on normally: a new window checks again and gets its dot.
    Instance window;
    EXPECT_TRUE (finishChecks());
    EXPECT_TRUE (window.editor->isUpdateAvailable());
}

TEST_F (EditorPresetTest, TheSwitchDecidesWhetherAWindowAsksAndTheEnvironmentWins)
{
    // Writes `text` as the file, or removes the file for an empty text.
    const auto writeOrRemove = [] (const juce::File& file, const juce::String& text)
    {
        if (text.isEmpty())
            return file.deleteFile();

        return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText (text);
    };

    const juce::String offFile = R"(<MorvaneSettings updateCheck="off"/>)";
    const juce::String onFile = R"(<MorvaneSettings updateCheck="on"/>)";
    const juce::String forcedOffItem = "Check for Updates (off: MORVANE_NO_UPDATE_CHECK) (disabled)";

    struct Case
    {
        const char* what;
        juce::String userFile, systemFile; // empty: no such file
        const char* environment;           // nullptr: not set
        bool asks;
        juce::String item;
    };

    const Case cases[] = {
        { "nothing set: the build's default", {}, {}, nullptr, update::isOnByDefault(), switchItem() },
        { "system off", {}, offFile, nullptr, false, switchItem (false) },
        { "system on", {}, onFile, nullptr, true, switchItem (true) },
        { "user on over system off", onFile, offFile, nullptr, true, switchItem (true) },
        { "user off over system on", offFile, onFile, nullptr, false, switchItem (false) },
        { "unreadable user file: the system's", "<<not settings", offFile, nullptr, false, switchItem (false) },
        { "unknown value: the system's", R"(<MorvaneSettings updateCheck="maybe"/>)", onFile, nullptr, true,
          switchItem (true) },
        { "environment over user on", onFile, onFile, "1", false, forcedOffItem },
        { "environment any value", onFile, {}, "yes", false, forcedOffItem },
        { "environment 0 does nothing", onFile, {}, "0", true, switchItem (true) },
        { "environment empty does nothing", offFile, {}, "", false, switchItem (false) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto userSettings = update::getUserSettingsFile();
        ASSERT_TRUE (writeOrRemove (userSettings, c.userFile));
        ASSERT_TRUE (writeOrRemove (user.systemSettingsFile(), c.systemFile));

        const ScopedEnvironment environment (update::disableVariable, c.environment);
        LoopbackHttpServer server;
        server.setResponse (200, "OK", "application/json", R"({"products":{"morvane":{"latest_version":"9.0.0"}}})");
        server.setMode (LoopbackHttpServer::Mode::held);
        update::setCatalogueUrlForTesting (server.catalogueUrl());

        Instance window;

        // A window that does not ask starts no worker, so nothing can reach the server later.
        if (c.asks)
        {
            EXPECT_TRUE (pumpUntil ([&] { return server.getRequestLines().size() == 1; }));
        }
        else
        {
            EXPECT_EQ (UpdateCheckRunner::getNumLiveWorkers(), 0);
        }

        server.release();
        ASSERT_TRUE (finishChecks());
        EXPECT_EQ (server.getRequestLines().size(), c.asks ? 1 : 0);
        EXPECT_EQ (window.editor->isUpdateAvailable(), c.asks);
        EXPECT_EQ (Access::menu (*window.editor).back(), c.item);

        // Under the environment variable the menu item changes nothing.
        if (c.environment != nullptr && juce::String (c.environment) == "1")
        {
            Access::choose (*window.editor, Access::switchId (*window.editor));
            EXPECT_EQ (userSettings.loadFileAsString(), c.userFile);
            EXPECT_EQ (UpdateCheckRunner::getNumLiveWorkers(), 0);
        }
    }
}

TEST_F (EditorPresetTest, TheMenuSwitchIsRememberedForTheNextWindow)
{
    LoopbackHttpServer server;
    server.setResponse (200, "OK", "application/json", R"({"products":{"morvane":{"latest_version":"9.0.0"}}})");
    update::setCatalogueUrlForTesting (server.catalogueUrl());
    ASSERT_TRUE (update::writeUserUpdateCheck (true).wasOk());
    const auto presetsBefore = user.presetFile().exists();

    {
        Instance window;
        ASSERT_TRUE (finishChecks());
        EXPECT_TRUE (window.editor->isUpdateAvailable());

        // Off: the dot goes, and the choice is kept beside the presets, which stay as they were.
        Access::choose (*window.editor, Access::switchId (*window.editor));
        EXPECT_FALSE (window.editor->isUpdateAvailable());
        EXPECT_EQ (Access::menu (*window.editor).back(), switchItem (false));
        EXPECT_EQ (update::getUserSettingsFile().getParentDirectory(), user.presetFile().getParentDirectory());
        EXPECT_EQ (update::readUpdateCheckSetting (update::getUserSettingsFile()), std::optional<bool> (false));
        EXPECT_EQ (user.presetFile().exists(), presetsBefore);
    }

    {
        // A new window does not ask.
        Instance window;
        EXPECT_EQ (UpdateCheckRunner::getNumLiveWorkers(), 0);
        ASSERT_TRUE (finishChecks());
        EXPECT_EQ (server.getRequestLines().size(), 1);
        EXPECT_FALSE (window.editor->isUpdateAvailable());
        EXPECT_EQ (Access::menu (*window.editor).back(), switchItem (false));

        // On again: it asks at once and shows the dot.
        Access::choose (*window.editor, Access::switchId (*window.editor));
        ASSERT_TRUE (finishChecks());
        EXPECT_EQ (server.getRequestLines().size(), 2);
        EXPECT_TRUE (window.editor->isUpdateAvailable());
        EXPECT_EQ (Access::menu (*window.editor).back(), switchItem (true));
    }

    Instance window;
    ASSERT_TRUE (finishChecks());
    EXPECT_EQ (server.getRequestLines().size(), 3);
    EXPECT_TRUE (window.editor->isUpdateAvailable());
}

TEST_F (EditorPresetTest, LockMixIsRememberedAndKeepsMixAndOutputModeThroughEveryKindOfPreset)
{
    // A preset file to import, with a Mix and an Output Mode of its own.
    const auto shared = user.folder.getChildFile ("Send Glow");
    {
        Instance exporter;
        setPlainValue (exporter.state(), params::amount, 0.66f);
        setPlainValue (exporter.state(), params::mix, 0.9f);
        setPlainValue (exporter.state(), params::outputMode, 3.0f);
        ASSERT_TRUE (Access::exportTo (*exporter.editor, shared).wasOk());
    }
    user.writePresetFile (
        R"(<MorvanePresets current=""><Preset name="Mine" amount="0.7" mix="0.2" outputMode="2"/></MorvanePresets>)");
    ASSERT_TRUE (update::writeUserUpdateCheck (false).wasOk());

    {
        Instance window;
        Access::choose (*window.editor, Access::idOf (*window.editor, "Lock Mix"));
        EXPECT_EQ (update::readUserChoice ("lockMix"), std::optional<bool> (true));
        EXPECT_EQ (update::readUpdateCheckSetting (update::getUserSettingsFile()), std::optional<bool> (false))
            << "the other setting is kept";
    }

    // The next window remembers the lock.
    Instance window;
    auto& editor = *window.editor;
    const auto lines = Access::menu (editor);
    EXPECT_NE (std::find (lines.begin(), lines.end(), "Lock Mix (ticked)"), lines.end());

    // A send at Mix 0.55 in Halo Only.
    gestureTo (window.state(), params::mix, 0.55f);
    gestureTo (window.state(), params::outputMode, 1.0f);
    const auto& factory = presets::factoryBank.front();

    struct Case
    {
        const char* what;
        std::function<void()> apply;
        float amount;
    };
    const Case cases[] = {
        { "a factory preset", [&] { Access::choose (editor, Access::idOf (editor, factory.name)); },
          factory.values[presets::parameterIndex (params::amount)] },
        { "a user preset", [&] { Access::choose (editor, 100); }, 0.7f },
        { "Init", [&] { Access::choose (editor, 1); }, 0.25f },
        { "an import",
          [&] { ASSERT_TRUE (Access::importFrom (editor, shared.withFileExtension ("morvanepreset")).wasOk()); },
          0.66f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.apply();
        EXPECT_NEAR (plainValue (window.state(), params::amount), c.amount, 1.0e-6f);
        EXPECT_NEAR (plainValue (window.state(), params::mix), 0.55f, 1.0e-6f);
        EXPECT_EQ (plainValue (window.state(), params::outputMode), 1.0f);
    }

    // Each was one step; undoing the import brings Init's values back.
    EXPECT_EQ (window.processor.getEditHistory().undoCount(), 6u);
    EditSession session (window.processor);
    EXPECT_EQ (session.describeUndo(), "Undo Import Send Glow");
    session.undo();
    EXPECT_NEAR (plainValue (window.state(), params::amount), 0.25f, 1.0e-6f);

    // Unlocked, a preset sets Mix and Output Mode again.
    Access::choose (editor, Access::idOf (editor, "Lock Mix"));
    EXPECT_EQ (update::readUserChoice ("lockMix"), std::optional<bool> (false));
    Access::choose (editor, 100);
    EXPECT_NEAR (plainValue (window.state(), params::mix), 0.2f, 1.0e-6f);
    EXPECT_EQ (plainValue (window.state(), params::outputMode), 2.0f);
}

TEST_F (EditorPresetTest, ALockThatCannotBeSavedIsReportedAndLeftAsItWas)
{
    // A folder with something in it where the settings file should be: it cannot be replaced.
    update::getUserSettingsFile().getChildFile ("keep").create();
    Instance window;
    Access::choose (*window.editor, Access::idOf (*window.editor, "Lock Mix"));

    auto* alert = modalAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Setting not saved");
    dismissAlert();
    const auto lines = Access::menu (*window.editor);
    EXPECT_NE (std::find (lines.begin(), lines.end(), "Lock Mix"), lines.end());
}

TEST (UpdateSwitchFiles, ThePackagedSystemDefaultTurnsTheCheckOff)
{
    const juce::File packaged (MORVANE_PACKAGED_SETTINGS);
    ASSERT_TRUE (packaged.existsAsFile()) << packaged.getFullPathName();
    EXPECT_EQ (update::readUpdateCheckSetting (packaged), std::optional<bool> (false));
}

TEST (ModuleShutdown, UnloadingWhileACheckWaitsOnASlowServerEndsEveryWorkerInTime)
{
    // A separate process opens and closes a window while the catalogue server never answers, then
    // shuts JUCE down the way a host unloading the plug-in does, and reports what was left running.
    juce::ChildProcess probe;
    ASSERT_TRUE (probe.start (MORVANE_UNLOAD_PROBE));
    const auto output = probe.readAllProcessOutput();
    EXPECT_EQ (probe.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("live workers after shutdown: 0")) << output;
}
} // namespace morvane::test
