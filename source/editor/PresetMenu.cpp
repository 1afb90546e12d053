// The preset button and its menu. The preset files themselves (reading, merging each change into
// what the file holds now, atomic writes, backups, single preset files) belong to source/presets.

#include "PresetMenu.h"

#include "UpdateCheck.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFile.h"

namespace
{
namespace menuItem
{
constexpr int init = 1;
constexpr int saveCurrent = 2;
constexpr int updateCurrent = 3;
constexpr int removeCurrent = 4;
constexpr int firstPreset = 100;

// Far above any user list, so the user presets keep 100 + i.
constexpr int exportCurrent = 1 << 24;
constexpr int importPreset = exportCurrent + 1;
constexpr int updateCheck = exportCurrent + 2;
constexpr int lockMix = exportCurrent + 3;
constexpr int firstFactory = exportCurrent + 100;
} // namespace menuItem
} // namespace

namespace morvane::ui
{
PresetMenu::PresetMenu (juce::AudioProcessorValueTreeState& state, juce::Component& owner)
    : parameterState (state), window (owner)
{
    setButtonText ("Init");
    onClick = [this] { showPresetMenu(); };
}

//==============================================================================
void PresetMenu::loadPresets()
{
    auto loaded = morvane::PresetStore().load();
    presets = std::move (loaded.list.presets);
    currentPresetName = loaded.list.currentName;
    updatePresetButtonText();
}

void PresetMenu::savePresetsToFile (const morvane::PresetChange& change)
{
    // The change is applied to the file as it is now, not to this window's copy, so presets that
    // other windows saved since this one read the file are kept.
    morvane::PresetList latest;
    const auto written = morvane::PresetStore().modify (change, latest);

    presets = std::move (latest.presets);
    currentPresetName = latest.currentName;
    updatePresetButtonText();

    if (written.failed())
        reportPresetFileProblem (written);
}

juce::ValueTree PresetMenu::buildPresetTree (const juce::String& name)
{
    return morvane::buildPresetTree (parameterState, name);
}

int PresetMenu::findPresetIndex (const juce::String& name) const { return morvane::findPresetIndex (presets, name); }

void PresetMenu::updatePresetButtonText()
{
    if (currentPresetName.isNotEmpty())
        setButtonText (currentPresetName);
    else if (currentFactoryPresetName.isNotEmpty())
        setButtonText (currentFactoryPresetName);
    else
        setButtonText ("Init");

    // Screen readers read the button's text as its value.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void PresetMenu::followPresetOfValues()
{
    // Only when the values changed (a host applied a preset, undid, or restored a state): the button
    // then names the preset that holds them, as if it had been chosen in the menu. Values that no
    // preset holds leave the name as it is (the current preset, edited).
    const auto values = morvane::takeParameterSnapshot (parameterState);
    if (followedValues == values)
        return;
    followedValues = values;

    using Kind = morvane::PresetMatch::Kind;
    const auto match =
        morvane::matchPreset (parameterState, values, presets, currentPresetName, currentFactoryPresetName);
    if (match.kind == Kind::none)
        return;

    const auto user = match.kind == Kind::user ? match.name : juce::String();
    const auto factory = match.kind == Kind::factory ? match.name : juce::String();
    if (user == currentPresetName && factory == currentFactoryPresetName)
        return;

    currentPresetName = user;
    currentFactoryPresetName = factory;
    updatePresetButtonText();
}

//==============================================================================
juce::PopupMenu PresetMenu::createPresetMenu() const
{
    const auto hasCurrent = findPresetIndex (currentPresetName) >= 0;

    juce::PopupMenu menu;
    menu.addItem (menuItem::init, "Init");
    menu.addSeparator();
    menu.addItem (menuItem::saveCurrent, "Save Current");
    menu.addItem (menuItem::updateCurrent, "Update Current", hasCurrent);
    menu.addItem (menuItem::removeCurrent, "Remove Current", hasCurrent);
    menu.addSeparator();
    menu.addItem (menuItem::exportCurrent, "Export Current...");
    menu.addItem (menuItem::importPreset, "Import...");
    menu.addItem (menuItem::lockMix, "Lock Mix", true, isMixLocked != nullptr && isMixLocked());
    menu.addSeparator();

    // The factory bank comes before the user presets; it is read-only, so it is never "current"
    // for Update Current or Remove Current.
    juce::PopupMenu factory;
    const auto& bank = morvane::presets::factoryBank;

    for (size_t i = 0; i < bank.size(); ++i)
        factory.addItem (menuItem::firstFactory + static_cast<int> (i), bank[i].name, true,
                         currentFactoryPresetName == bank[i].name);

    menu.addSubMenu ("Factory", factory, true, nullptr, currentFactoryPresetName.isNotEmpty());

    if (! presets.empty())
        menu.addSeparator();

    for (size_t i = 0; i < presets.size(); ++i)
        menu.addItem (menuItem::firstPreset + static_cast<int> (i), presets[i].name, true,
                      presets[i].name == currentPresetName);

    // The version check's switch; the environment variable's "off" is not the user's to change here.
    const auto forcedOff = updateSwitch.source == morvane::update::SwitchSource::environment;
    menu.addSeparator();
    menu.addItem (menuItem::updateCheck,
                  forcedOff ? juce::String ("Check for Updates (off: ") + morvane::update::disableVariable + ")"
                            : juce::String ("Check for Updates"),
                  ! forcedOff, updateSwitch.enabled);

    return menu;
}

void PresetMenu::showPresetMenu()
{
    // Show what the file holds now, including presets other windows have saved; which preset is
    // current stays this window's own.
    presets = morvane::PresetStore().load().list.presets;
    updateSwitch = morvane::update::readUpdateSwitch();
    if (onMenuOpening != nullptr)
        onMenuOpening();

    juce::Component::SafePointer<PresetMenu> safeThis (this);

    createPresetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                      [safeThis] (int result)
                                      {
                                          if (auto* menu = safeThis.getComponent())
                                              menu->handlePresetMenuResult (result);
                                      });
}

void PresetMenu::handlePresetMenuResult (int result)
{
    namespace changes = morvane::presetChanges;

    if (result >= menuItem::firstFactory)
    {
        chooseFactoryPreset (static_cast<size_t> (result - menuItem::firstFactory));
    }
    else if (result == menuItem::exportCurrent)
    {
        showExportChooser();
    }
    else if (result == menuItem::importPreset)
    {
        showImportChooser();
    }
    else if (result == menuItem::lockMix)
    {
        if (setMixLock != nullptr)
            setMixLock (! (isMixLocked != nullptr && isMixLocked()));
    }
    else if (result == menuItem::init)
    {
        if (resetToDefaults != nullptr)
            resetToDefaults();
        currentPresetName.clear();
        currentFactoryPresetName.clear();
        savePresetsToFile (changes::setCurrent ({}));
    }
    else if (result == menuItem::saveCurrent)
    {
        showSavePresetPrompt();
    }
    else if (result == menuItem::updateCurrent)
    {
        if (findPresetIndex (currentPresetName) >= 0)
            savePresetsToFile (changes::replace (currentPresetName, buildPresetTree (currentPresetName)));
    }
    else if (result == menuItem::removeCurrent)
    {
        if (findPresetIndex (currentPresetName) >= 0)
            savePresetsToFile (changes::remove (currentPresetName));
    }
    else if (result == menuItem::updateCheck)
    {
        if (updateSwitch.source != morvane::update::SwitchSource::environment)
            if (setUpdateCheck != nullptr)
                setUpdateCheck (! updateSwitch.enabled);
    }
    else if (result >= menuItem::firstPreset)
    {
        const auto index = static_cast<size_t> (result - menuItem::firstPreset);

        if (index >= presets.size())
            return;

        const auto& chosen = presets[index];
        applyPresetNamed (chosen.state, chosen.name);
        currentPresetName = chosen.name;
        currentFactoryPresetName.clear();
        savePresetsToFile (changes::setCurrent (currentPresetName));
    }
}

void PresetMenu::showSavePresetPrompt()
{
    auto* prompt =
        new juce::AlertWindow ("Save Current", "Name this preset.", juce::MessageBoxIconType::NoIcon, &window);
    prompt->addTextEditor ("name", morvane::makeUniquePresetName (presets), "Name", false);
    prompt->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    prompt->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The prompt is not the editor's child: it outlives a closed editor until it is dismissed, and
    // then deletes itself here. The safe pointers tell whether either is still there.
    juce::Component::SafePointer<PresetMenu> safeThis (this);
    juce::Component::SafePointer<juce::AlertWindow> safePrompt (prompt);

    prompt->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safeThis, safePrompt] (int result)
                                 {
                                     juce::String name;

                                     if (auto* shown = safePrompt.getComponent())
                                     {
                                         name = shown->getTextEditorContents ("name").trim();
                                         delete shown;
                                     }

                                     if (result == 1)
                                         if (auto* menu = safeThis.getComponent())
                                             menu->savePresetAs (name);
                                 }),
                             false);
}

void PresetMenu::savePresetAs (const juce::String& name)
{
    currentFactoryPresetName.clear(); // the new user preset becomes current

    // The free name is chosen against the file as it is now, so two windows saving "Warm" get
    // "Warm" and "Warm 2" rather than two presets of one name.
    savePresetsToFile (morvane::presetChanges::add (name, [this] (const juce::String& uniqueName)
                                                    { return buildPresetTree (uniqueName); }));
}

void PresetMenu::reportPresetFileProblem (const juce::Result& result)
{
    juce::AlertWindow::showMessageBoxAsync (
        juce::MessageBoxIconType::WarningIcon, "Presets not saved",
        result.getErrorMessage() + "\n\nThe change stays in this window until it is closed.", "OK", &window);
}

void PresetMenu::chooseFactoryPreset (size_t index)
{
    const auto& bank = morvane::presets::factoryBank;

    if (index >= bank.size())
        return;

    applyPresetNamed (morvane::makeFactoryPresetTree (bank[index]), bank[index].name);

    // No user preset is current any more. The user file's "current" is cleared as Init clears it:
    // it names user presets only, and a window opened later must not claim a user preset whose
    // values were just replaced.
    currentPresetName.clear();
    currentFactoryPresetName = bank[index].name;
    savePresetsToFile (morvane::presetChanges::setCurrent ({}));
}

//==============================================================================
juce::Result PresetMenu::exportCurrentPresetTo (const juce::File& chosen)
{
    const auto file = morvane::presetFile::withExtension (chosen);

    // The preset is named after its file, as the user named it in the chooser.
    auto name = file.getFileNameWithoutExtension().trim();
    if (name.isEmpty())
        name = "Preset";

    const auto written = morvane::presetFile::write (buildPresetTree (name), file);

    if (written.failed())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Preset not exported",
                                                written.getErrorMessage(), "OK", &window);
    return written;
}

juce::Result PresetMenu::importPresetFrom (const juce::File& file)
{
    morvane::PresetList latest;
    juce::String addedName;
    const auto imported = morvane::presetFile::import (morvane::PresetStore(), file, latest, addedName);

    if (addedName.isEmpty())
    {
        // Refused: nothing was changed, the user hears why.
        juce::AlertWindow::showMessageBoxAsync (
            juce::MessageBoxIconType::WarningIcon, "Preset not imported",
            imported.getErrorMessage() + "\n\nYour presets and settings are unchanged.", "OK", &window);
        return imported;
    }

    // The imported preset joins the user presets, becomes current and sounds at once.
    presets = std::move (latest.presets);
    currentPresetName = latest.currentName;
    currentFactoryPresetName.clear();

    if (const auto index = findPresetIndex (addedName); index >= 0)
        applyPresetNamed (presets[static_cast<size_t> (index)].state, "Import " + addedName);

    updatePresetButtonText();

    if (imported.failed())
        reportPresetFileProblem (imported);

    return imported;
}

void PresetMenu::showExportChooser()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto suggested = folder.getChildFile (getButtonText() + morvane::presetFile::extension);

    presetFileChooser = std::make_unique<juce::FileChooser> ("Export Current", suggested,
                                                             juce::String ("*") + morvane::presetFile::extension);

    // The chooser belongs to this button and reports back only while the button exists.
    presetFileChooser->launchAsync (
        juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
            | juce::FileBrowserComponent::warnAboutOverwriting,
        [safeThis = juce::Component::SafePointer<PresetMenu> (this)] (const juce::FileChooser& chooser)
        {
            const auto file = chooser.getResult();

            if (auto* menu = safeThis.getComponent(); menu != nullptr && file != juce::File())
                menu->exportCurrentPresetTo (file);
        });
}

void PresetMenu::showImportChooser()
{
    presetFileChooser = std::make_unique<juce::FileChooser> (
        "Import", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
        juce::String ("*") + morvane::presetFile::extension);

    presetFileChooser->launchAsync (
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
        [safeThis = juce::Component::SafePointer<PresetMenu> (this)] (const juce::FileChooser& chooser)
        {
            const auto file = chooser.getResult();

            if (auto* menu = safeThis.getComponent(); menu != nullptr && file != juce::File())
                menu->importPresetFrom (file);
        });
}

void PresetMenu::applyPresetNamed (const juce::ValueTree& preset, const juce::String& stepName)
{
    if (applyPreset != nullptr)
        applyPreset (preset, stepName);
}
} // namespace morvane::ui
