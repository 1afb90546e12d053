// morvane-host-presets: the build's writer of the presets that hosts list in their own browsers,
// from the factory bank.
//
//   morvane-host-presets vst3 FOLDER       one .vstpreset per factory preset in FOLDER (other
//                                          .vstpreset files there are removed)
//   morvane-host-presets lv2 BUNDLE URI NAME LAYOUT BINARY
//                                          the description of the LV2 bundle BUNDLE of the plug-in
//                                          URI, named NAME, of the layout LAYOUT (as
//                                          cmake/MorvaneIdentity.cmake names it), whose binary is
//                                          BINARY: manifest.ttl, dsp.ttl and presets.ttl, with the
//                                          presets "Init" (the defaults) and the factory bank
#include "presets/AtomicFile.h"
#include "presets/HostPresetFiles.h"

#if MORVANE_HOST_PRESETS_LV2
#include "Lv2Bundle.h"
#include "formats/lv2/Lv2Instance.h"
#endif

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <utility>

namespace
{
using namespace morvane::presets;

int fail (const juce::String& message)
{
    std::cerr << "morvane-host-presets: " << message << "\n";
    return 1;
}

int writeVst3Presets (const juce::File& folder)
{
    if (! folder.createDirectory())
        return fail ("cannot create " + folder.getFullPathName());

    std::set<juce::String> fileNames;
    for (const auto& preset : factoryBankPresets())
        if (! fileNames.insert (vstPresetFileName (preset.name).toLowerCase()).second)
            return fail ("two factory presets share the file name " + vstPresetFileName (preset.name));

    for (const auto& old : folder.findChildFiles (juce::File::findFiles, false, "*.vstpreset"))
        if (fileNames.count (old.getFileName().toLowerCase()) == 0 && ! old.deleteFile())
            return fail ("cannot remove " + old.getFullPathName());

    const auto classId = vst3ProcessorClassId();
    for (const auto& preset : factoryBankPresets())
    {
        const auto state = vst3ComponentStateFor (processorStateFor (preset.values));
        const auto data = vstPresetFile (classId, state, { preset.name, JucePlugin_Name, JucePlugin_Vst3Category });
        const auto file = folder.getChildFile (vstPresetFileName (preset.name));
        if (const auto written = morvane::replaceFileAtomically (file, data.getData(), data.getSize());
            written.failed())
            return fail (written.getErrorMessage());
    }
    return 0;
}

#if MORVANE_HOST_PRESETS_LV2
int writeLv2Bundle (const juce::File& bundle, const morvane::lv2::BundleIdentity& identity)
{
    if (! bundle.isDirectory())
        return fail ("no LV2 bundle folder " + bundle.getFullPathName());

    std::vector<Lv2Preset> presets;
    std::set<juce::String> uris;
    for (const auto& preset : initAndFactoryBank())
    {
        if (! uris.insert (lv2PresetUri (identity.pluginUri, preset.name)).second)
            return fail ("two presets share the URI " + lv2PresetUri (identity.pluginUri, preset.name));
        // The state blob in the text encoding the plug-in stores it in (JUCE's base 64).
        presets.push_back ({ preset.name, preset.values, processorStateFor (preset.values).toBase64Encoding() });
    }

    juce::String error;
    const auto parameterPorts = morvane::lv2::parameterPortsTurtle (error);
    if (parameterPorts.isEmpty())
        return fail (error);

    const auto ui = juce::String (
        morvane::lv2::describeUi (identity.pluginUri.toStdString(), identity.binaryFileName.toStdString()));
    // The manifest last: a manifest never points at a description that is not there.
    const std::pair<const char*, juce::String> files[] {
        { "dsp.ttl", morvane::lv2::dspTurtle (identity, parameterPorts, ui.isNotEmpty()) },
        { "presets.ttl", lv2PresetsTurtle (identity.pluginUri, presets) },
        { "manifest.ttl",
          morvane::lv2::manifestTurtle (identity, ui, lv2ManifestPresets (identity.pluginUri, presets)) },
    };
    for (const auto& [name, text] : files)
    {
        const auto file = bundle.getChildFile (name);
        if (const auto written = morvane::replaceFileAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
            written.failed())
            return fail (written.getErrorMessage());
    }

    // Any other description in the folder is left from an earlier build (the window's ui.ttl of
    // JUCE's wrapper): a host reading the whole folder would take it for part of the bundle.
    for (const auto& file : bundle.findChildFiles (juce::File::findFiles, false, "*.ttl"))
        if (std::none_of (std::begin (files), std::end (files),
                          [&file] (const auto& f) { return file.getFileName() == f.first; })
            && ! file.deleteFile())
            return fail ("cannot remove the old " + file.getFullPathName());
    return 0;
}
#endif
} // namespace

int main (int argc, char* argv[])
{
    // The processor's parameter state needs JUCE's message manager; no display is opened.
    const juce::ScopedJuceInitialiser_GUI juce;

    const juce::String usage = "usage: morvane-host-presets vst3 FOLDER | lv2 BUNDLE PLUGIN_URI NAME LAYOUT BINARY";
    const juce::String command = argc > 1 ? argv[1] : "";
    if (command == "vst3" && argc == 3)
        return writeVst3Presets (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
#if MORVANE_HOST_PRESETS_LV2
    if (command == "lv2" && argc == 7)
    {
        const auto layout = morvane::lv2::layoutNamed (argv[5]);
        if (! layout.has_value())
            return fail ("no layout named " + juce::String (argv[5]));
        return writeLv2Bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]),
                               { argv[3], juce::String::fromUTF8 (argv[4]), *layout, argv[6] });
    }
#endif
    std::cerr << usage << "\n";
    return 2;
}
