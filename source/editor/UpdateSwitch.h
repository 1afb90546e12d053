#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/**
    Whether windows check the maker's web host for a newer version.

    Four sources decide, the first that says anything wins:
    1. the environment variable MORVANE_NO_UPDATE_CHECK: any value but empty or "0" turns the check
       off, whatever else says, for managed machines;
    2. the user's own choice from the preset menu, kept in "Settings.xml" beside the user preset file;
    3. a system-wide default, "/etc/morvane/settings.xml" on Linux (the Debian package ships one that
       turns the check off) or "Velmori Audio/Morvane/Settings.xml" in the machine's shared
       application-data folder on Windows;
    4. the build's default, the CMake option MORVANE_UPDATE_CHECK.
    Both files are `<MorvaneSettings updateCheck="on"/>` or "off"; a file that cannot be read, or a
    value other than on and off, says nothing.
*/
namespace morvane::update
{
/** The environment variable that turns the check off. */
inline constexpr const char* disableVariable = "MORVANE_NO_UPDATE_CHECK";

/** What decided the switch. */
enum class SwitchSource
{
    build,
    system,
    user,
    environment
};

struct UpdateSwitch
{
    bool enabled = true;
    SwitchSource source = SwitchSource::build;
};

/** The build's default (the CMake option MORVANE_UPDATE_CHECK). */
bool isOnByDefault() noexcept;

/** The switch as the environment, the user's file, the system file and the build decide it now. */
UpdateSwitch readUpdateSwitch();

/** "Settings.xml" beside the user preset file (follows PresetStore::setUserFolderOverride). */
juce::File getUserSettingsFile();

/** The system-wide settings file, or a default File where the system has none. */
juce::File getSystemSettingsFile();

/** Makes getSystemSettingsFile return `file` (tests); a default File restores the system's. */
void setSystemSettingsFileForTesting (const juce::File& file);

/** Reads the updateCheck value of a settings file: nothing when the file is missing, unreadable or
    silent about it. */
std::optional<bool> readUpdateCheckSetting (const juce::File& settingsFile);

/** Keeps the user's choice in the user settings file, keeping anything else the file holds. Fails
    with a message naming the file when it cannot be written. */
juce::Result writeUserUpdateCheck (bool enabled);

/** Another on/off choice of the user's in the user settings file (`attribute="on"` or "off"):
    nothing when the file is missing, unreadable or silent about it. */
std::optional<bool> readUserChoice (const char* attribute);

/** Keeps an on/off choice in the user settings file, as writeUserUpdateCheck does. */
juce::Result writeUserChoice (const char* attribute, bool on);
} // namespace morvane::update
