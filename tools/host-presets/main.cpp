// morvane-host-presets: the build's writer of the presets that hosts list in their own browsers,
// from the factory bank.
//
//   morvane-host-presets vst3 FOLDER       one .vstpreset per factory preset in FOLDER (other
//                                          .vstpreset files there are removed)
//   morvane-host-presets lv2 BUNDLE URI    presets.ttl in the LV2 bundle BUNDLE of the plug-in URI,
//                                          and the presets listed in its manifest.ttl: "Init" (the
//                                          defaults) and the factory bank
#include "presets/AtomicFile.h"
#include "presets/HostPresetFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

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

int writeLv2Presets (const juce::File& bundle, const juce::String& pluginUri)
{
    const auto manifestFile = bundle.getChildFile ("manifest.ttl");
    if (! manifestFile.existsAsFile())
        return fail ("no manifest.ttl in " + bundle.getFullPathName() + " (the LV2 bundle is not generated yet)");

    std::vector<Lv2Preset> presets;
    std::set<juce::String> uris;
    for (const auto& preset : initAndFactoryBank())
    {
        if (! uris.insert (lv2PresetUri (pluginUri, preset.name)).second)
            return fail ("two presets share the URI " + lv2PresetUri (pluginUri, preset.name));
        // JUCE's LV2 wrapper keeps the processor's state blob in its own text encoding.
        presets.push_back ({ preset.name, processorStateFor (preset.values).toBase64Encoding() });
    }

    const auto presetsText = lv2PresetsTurtle (pluginUri, presets);
    const auto manifestText = lv2ManifestWithPresets (manifestFile.loadFileAsString(), pluginUri, presets);
    const auto presetsFile = bundle.getChildFile ("presets.ttl");
    // presets.ttl first: a manifest that lists the presets never points at a file that is not there.
    for (const auto& [file, text] :
         { std::pair { presetsFile, presetsText }, std::pair { manifestFile, manifestText } })
        if (const auto written = morvane::replaceFileAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
            written.failed())
            return fail (written.getErrorMessage());
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // The processor's parameter state needs JUCE's message manager; no display is opened.
    const juce::ScopedJuceInitialiser_GUI juce;

    const juce::String usage = "usage: morvane-host-presets vst3 FOLDER | lv2 BUNDLE PLUGIN_URI";
    const juce::String command = argc > 1 ? argv[1] : "";
    if (command == "vst3" && argc == 3)
        return writeVst3Presets (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    if (command == "lv2" && argc == 4)
        return writeLv2Presets (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]), argv[3]);
    std::cerr << usage << "\n";
    return 2;
}
