#include "UpdateSwitch.h"

#include "presets/AtomicFile.h"
#include "presets/PresetStore.h"

#include "shell/TextChecks.h"

#ifndef MORVANE_UPDATE_CHECK_DEFAULT
#error "MORVANE_UPDATE_CHECK_DEFAULT (0 or 1, set by the build) is required"
#endif

namespace morvane::update
{
namespace
{
const juce::String rootTag { "MorvaneSettings" };
const juce::String updateCheckAttribute { "updateCheck" };

// The settings file is a few bytes; anything much larger is not one.
constexpr juce::int64 largestSettingsFile = 64 * 1024;

juce::CriticalSection& systemFileOverrideLock()
{
    static juce::CriticalSection lock;
    return lock;
}

std::optional<juce::File>& systemFileOverride()
{
    static std::optional<juce::File> file;
    return file;
}

std::optional<bool> parseSwitchValue (const juce::String& text)
{
    const auto value = text.trim().toLowerCase();

    if (value == "on")
        return true;

    if (value == "off")
        return false;

    return std::nullopt;
}

std::unique_ptr<juce::XmlElement> readSettingsXml (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > largestSettingsFile)
        return nullptr;

    // Checked before JUCE's XML reader sees it, as preset files are (see TextChecks.h).
    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return nullptr;

    const auto size = bytes.getSize();
    bytes.append ("", 1);
    const auto* data = static_cast<const std::uint8_t*> (bytes.getData());

    if (! isWellFormedUtf8 (data, size))
        return nullptr;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size));

    if (! isPlainXmlDocument (text.toStdString()))
        return nullptr;

    auto xml = juce::parseXML (text);

    if (xml == nullptr || ! xml->hasTagName (rootTag))
        return nullptr;

    return xml;
}
} // namespace

//==============================================================================
bool isOnByDefault() noexcept { return MORVANE_UPDATE_CHECK_DEFAULT != 0; }

UpdateSwitch readUpdateSwitch()
{
    const auto variable = juce::SystemStats::getEnvironmentVariable (disableVariable, {});

    if (variable.isNotEmpty() && variable != "0")
        return { false, SwitchSource::environment };

    if (const auto user = readUpdateCheckSetting (getUserSettingsFile()))
        return { *user, SwitchSource::user };

    if (const auto system = readUpdateCheckSetting (getSystemSettingsFile()))
        return { *system, SwitchSource::system };

    return { isOnByDefault(), SwitchSource::build };
}

juce::File getUserSettingsFile() { return PresetStore::getUserPresetFile().getSiblingFile ("Settings.xml"); }

juce::File getSystemSettingsFile()
{
    {
        const juce::ScopedLock lock (systemFileOverrideLock());

        if (systemFileOverride().has_value())
            return *systemFileOverride();
    }

#if JUCE_LINUX || JUCE_BSD
    return juce::File ("/etc/morvane/settings.xml");
#elif JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
        .getChildFile ("Velmori Audio")
        .getChildFile ("Morvane")
        .getChildFile ("Settings.xml");
#else
    return {};
#endif
}

void setSystemSettingsFileForTesting (const juce::File& file)
{
    const juce::ScopedLock lock (systemFileOverrideLock());

    if (file == juce::File())
        systemFileOverride().reset();
    else
        systemFileOverride() = file;
}

std::optional<bool> readUpdateCheckSetting (const juce::File& settingsFile)
{
    if (settingsFile == juce::File())
        return std::nullopt;

    const auto xml = readSettingsXml (settingsFile);

    if (xml == nullptr)
        return std::nullopt;

    return parseSwitchValue (xml->getStringAttribute (updateCheckAttribute));
}

juce::Result writeUserUpdateCheck (bool enabled) { return writeUserChoice (updateCheckAttribute.toRawUTF8(), enabled); }

std::optional<bool> readUserChoice (const char* attribute)
{
    const auto xml = readSettingsXml (getUserSettingsFile());

    if (xml == nullptr)
        return std::nullopt;

    return parseSwitchValue (xml->getStringAttribute (attribute));
}

juce::Result writeUserChoice (const char* attribute, bool on)
{
    const auto file = getUserSettingsFile();
    auto xml = readSettingsXml (file);

    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> (rootTag);

    xml->setAttribute (attribute, on ? "on" : "off");

    const auto failure = [&file] (const juce::String& why)
    { return juce::Result::fail ("The setting could not be saved in " + file.getFullPathName() + ": " + why); };

    if (const auto created = file.getParentDirectory().createDirectory(); created.failed())
        return failure (created.getErrorMessage());

    // Replaced in one step, so a reader never sees half a file.
    juce::MemoryOutputStream text;
    xml->writeTo (text);
    if (const auto written = replaceFileAtomically (file, text.getData(), text.getDataSize()); written.failed())
        return failure (written.getErrorMessage());

    return juce::Result::ok();
}
} // namespace morvane::update
