// The description of one LV2 bundle: manifest.ttl, dsp.ttl and presets.ttl, from the parameter
// table, the layout's channels, the window's own description and the presets.
#include "Lv2Bundle.h"

#include "formats/lv2/Lv2Instance.h"
#include "formats/lv2/Lv2Ports.h"
#include "presets/HostPresetFiles.h"
#include "shell/MorvaneAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace morvane::lv2
{
namespace
{
using presets::turtleFloat;
using presets::turtleString;

// The keys are the layout names the command line passes in, compared exactly, case included. A
// layout missing here cannot be built as a bundle: layoutNamed finds nothing and main stops with
// an error.
const std::map<juce::String, MorvaneLayout> layoutsByName {
    { "monoToStereo", MorvaneLayout::monoToStereo },
    { "stereoToStereo", MorvaneLayout::stereoToStereo },
    { "monoToLcr", MorvaneLayout::monoToLcr },
    { "lcrToLcr", MorvaneLayout::lcrToLcr },
};

// Both dsp.ttl and manifest.ttl start with this block, because each Turtle file is parsed on its
// own. A prefixed name whose prefix is not declared is a syntax error, so a new vocabulary used
// below needs its line here too.
const char* prefixes = "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                       "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                       "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
                       "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                       "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                       "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
                       "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                       "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                       "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                       "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                       "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                       "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                       "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n";

/** The port group designation of a channel, as JUCE's wrapper gave it. */
juce::String designationOf (juce::AudioChannelSet::ChannelType type)
{
    // Other channel types give an empty string, which audioPorts takes to mean that the port gets
    // no lv2:designation line.
    switch (type)
    {
        case juce::AudioChannelSet::left: return "pg:left";
        case juce::AudioChannelSet::right: return "pg:right";
        case juce::AudioChannelSet::centre: return "pg:center";
        default: return {};
    }
}

// The result has three cases that the caller must keep apart: a unit to write, an empty string for
// a parameter without a label, and nullopt for a label that has no unit here. The last one fails
// the build, so a new label such as "ms" has to be added here first. The match is exact: "hz"
// would not be found.
std::optional<juce::String> unitOf (const juce::String& label)
{
    if (label == "Hz")
        return juce::String ("units:hz");
    if (label == "dB")
        return juce::String ("units:db");
    if (label.isEmpty())
        return juce::String();
    return std::nullopt;
}

// One port description per channel of the layout's input or output set. Each starts with " , ", so
// the text can only follow at least one other object of lv2:port; dspTurtle puts it behind the
// parameter ports.
juce::String audioPorts (MorvaneLayout layout, const juce::String& pluginUri, bool input)
{
    const auto set = input ? MorvaneAudioProcessor::getInputSet (layout) : MorvaneAudioProcessor::getOutputSet (layout);
    const auto ports = portLayoutOf (layout);
    juce::String text;

    // The symbols, names and groups JUCE's wrapper gave them, so that hosts reconnect sessions.
    for (int ch = 0; ch < set.size(); ++ch)
    {
        // The port index counts channels from 0, while the symbol and the name count from 1: the
        // first input is audio_in_1. The index comes from portLayoutOf, as do those of the last
        // three ports in dspTurtle, so the numbers agree with each other.
        const auto index =
            input ? ports.audioInput (static_cast<uint32_t> (ch)) : ports.audioOutput (static_cast<uint32_t> (ch));
        const auto number = juce::String (ch + 1);
        text << " , [\n"
             << "\t\ta " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " , lv2:AudioPort ;\n"
             << "\t\tlv2:index " << juce::String (index) << " ;\n"
             << "\t\tlv2:symbol \"" << (input ? "audio_in_" : "audio_out_") << number << "\" ;\n"
             << "\t\tlv2:name \"" << (input ? "Audio In " : "Audio Out ") << number << "\" ;\n"
             << "\t\tpg:group <" << pluginUri << (input ? ":input_group_1" : ":output_group_1") << ">";
        // The separator is written in front of the optional property and not behind the group, so
        // the description ends properly whether or not there is a designation.
        if (const auto designation = designationOf (set.getTypeOfChannel (ch)); designation.isNotEmpty())
            text << " ;\n\t\tlv2:designation " << designation;
        text << "\n\t]";
    }
    return text;
}
} // namespace

std::optional<MorvaneLayout> layoutNamed (const juce::String& name)
{
    const auto found = layoutsByName.find (name);
    return found != layoutsByName.end() ? std::optional<MorvaneLayout> (found->second) : std::nullopt;
}

// Builds the text from a fresh processor and checks the port table against it on the way. Any
// mismatch drops the text written so far and returns an empty string with the reason in `error`;
// the caller in main.cpp recognises failure by the empty string, not by `error`.
juce::String parameterPortsTurtle (juce::String& error)
{
    MorvaneAudioProcessor processor;
    auto& state = processor.getParameterState();
    const auto ranges = parameterPortRanges();
    juce::String text;

    for (uint32_t i = 0; i < numParameterPorts; ++i)
    {
        // One index picks the parameter's id, its entry in the port ranges and its port number, so
        // registrationOrder and parameterPortRanges must keep the same order. If they did not, a
        // port would be described with another parameter's range.
        const juce::String id = params::registrationOrder[i];
        auto* parameter = state.getParameter (id);
        if (parameter == nullptr)
        {
            error = "the processor has no parameter " + id;
            return {};
        }

        const auto& range = ranges[i];
        const auto& own = parameter->getNormalisableRange();
        // A new processor holds every default (after the parameter's own rounding to its steps,
        // which may move it by a unit in the last place).
        const auto defaultValue = state.getRawParameterValue (id)->load();
        // The bounds must match exactly. The default has a tolerance of one millionth of its size,
        // but at least 1.0e-6: for a default of 200 that is 0.0002, for 0.5 it is 0.000001.
        if (own.start != range.minimum || own.end != range.maximum
            || std::abs (defaultValue - range.defaultValue) > 1.0e-6f * std::max (1.0f, std::abs (range.defaultValue)))
        {
            error = "the port range of " + id + " is not the parameter's";
            return {};
        }

        // The first port has no leading comma, since it opens the list. The default written is the
        // table's, so the rounding allowed for above never reaches the file. The id goes in
        // unescaped as the port's symbol and must therefore be a valid LV2 symbol: letters, digits
        // and underscores, not starting with a digit.
        text << (i == 0 ? "[\n" : " , [\n") << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
             << "\t\tlv2:index " << juce::String (firstParameterPort + i) << " ;\n"
             << "\t\tlv2:symbol \"" << id << "\" ;\n"
             << "\t\tlv2:name " << turtleString (parameter->getName (1024)) << " ;\n"
             << "\t\tlv2:default " << turtleFloat (range.defaultValue) << " ;\n"
             << "\t\tlv2:minimum " << turtleFloat (range.minimum) << " ;\n"
             << "\t\tlv2:maximum " << turtleFloat (range.maximum);

        const auto unit = unitOf (parameter->getLabel());
        // A missing value is an error, while an empty one only means that no units:unit is
        // written, hence the two separate tests.
        if (! unit.has_value())
        {
            error = "no LV2 unit for the label \"" + parameter->getLabel() + "\" of " + id;
            return {};
        }
        if (unit->isNotEmpty())
            text << " ;\n\t\tunits:unit " << *unit;

        if (range.kind == PortKind::toggle)
            text << " ;\n\t\tlv2:portProperty lv2:toggled";

        if (range.kind == PortKind::choice)
        {
            const auto choices = MorvaneAudioProcessor::getChoiceNames (params::registrationOrder[i]);
            // The scale points below number the choices from 0, so the last one must land on the
            // port's maximum. With a maximum of 3 there must be four names, for the values 0, 1, 2
            // and 3; a shorter or longer list would leave a value without a label or a label out
            // of range.
            if (choices.size() != static_cast<int> (range.maximum) + 1)
            {
                error = "the choices of " + id + " do not fill its port's range";
                return {};
            }
            // The value of each scale point is the choice's position in the list, so reordering
            // the names changes what a stored value means to a host.
            text << " ;\n\t\tlv2:portProperty lv2:integer , lv2:enumeration ;\n\t\tlv2:scalePoint ";
            for (int c = 0; c < choices.size(); ++c)
                text << (c == 0 ? "" : " , ") << "[\n\t\t\trdfs:label " << turtleString (choices[c])
                     << " ;\n\t\t\trdf:value " << turtleFloat (static_cast<float> (c)) << "\n\t\t]";
        }
        text << "\n\t]";
    }
    return text;
}

// Joins the fixed descriptions, the plug-in's own properties and its ports into one document.
// `parameterPorts` must not be empty: it opens the object list of lv2:port, and the audio ports
// that follow begin with a comma.
juce::String dspTurtle (const BundleIdentity& identity, const juce::String& parameterPorts, bool hasUi)
{
    const auto ports = portLayoutOf (identity.layout);
    const auto& uri = identity.pluginUri;
    // For a version "2.5.1" the parts are "2", "5" and "1", which give minorVersion 5 and
    // microVersion 1. The first part appears only in doap:revision, where the whole string goes. A
    // part that is absent reads as 0, because StringArray returns an empty string beyond its end.
    const auto version = juce::StringArray::fromTokens (JucePlugin_VersionString, ".", "");
    juce::String text = prefixes;

    // The key the state is kept under (in sessions and in presets.ttl), described so that the
    // bundle uses no property it does not define.
    text << "\n<" << uri << ":StateString>\n\ta rdf:Property ;\n\trdfs:label \"Morvane state\" ;\n"
         << "\trdfs:comment \"The processor's state blob as JUCE's base-64 text.\" .\n";

    // The two units the ports use, as LV2's own units vocabulary describes them. That description
    // comes with the LV2 development files, which most users do not have installed; without it,
    // hosts that print a value through its unit's format (Ardour) showed Halo HPF as a bare number.
    // The same statements here are the same triples, so a host that has both sees no difference.
    // The lv2:symbol is what Audacity puts after a control's name (lilv's symbol of the unit, which
    // without one is the end of its URI in lower case: "hz", "db").
    text << "\nunits:hz\n\ta units:Unit ;\n\trdfs:label \"hertz\" ;\n\tunits:render \"%f Hz\" ;\n"
         << "\tunits:symbol \"Hz\" ;\n\tlv2:symbol \"Hz\" .\n"
         << "\nunits:db\n\ta units:Unit ;\n\trdfs:label \"decibels\" ;\n\tunits:render \"%f dB\" ;\n"
         << "\tunits:symbol \"dB\" ;\n\tlv2:symbol \"dB\" .\n";

    // The two group URIs appear three times: described here, as pg:mainInput and pg:mainOutput
    // further down, and in the pg:group of each port from audioPorts. They have to change
    // together, or ports would point at a group that nothing describes.
    text << "\n<" << uri
         << ":input_group_1>\n\ta pg:InputGroup ;\n\tlv2:name \"Input\" ;\n\tlv2:symbol \"input_group_1\" .\n"
         << "\n<" << uri
         << ":output_group_1>\n\ta pg:OutputGroup ;\n\tlv2:name \"Output\" ;\n\tlv2:symbol \"output_group_1\" .\n"
         << "\n<" << uri << ">\n"
         << "\ta lv2:Plugin , lv2:SpatialPlugin , doap:Project ;\n"
         << "\tdoap:name " << turtleString (identity.name) << " ;\n"
         << "\tdoap:description " << turtleString (JucePlugin_Desc) << " ;\n"
         << "\tdoap:license <http://spdx.org/licenses/GPL-3.0-or-later> ;\n"
         << "\tdoap:maintainer [\n"
         << "\t\tfoaf:name " << turtleString (JucePlugin_Manufacturer) << " ;\n"
         << "\t\tfoaf:homepage <" << JucePlugin_ManufacturerWebsite << ">\n"
         << "\t] ;\n"
         << "\tdoap:release [\n\t\ta doap:Version ;\n\t\tdoap:revision \"" << JucePlugin_VersionString << "\"\n\t] ;\n"
         << "\tlv2:minorVersion " << version[1].getIntValue() << " ;\n"
         << "\tlv2:microVersion " << version[2].getIntValue() << " ;\n"
         << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options ;\n"
         << "\topts:supportedOption bufs:maxBlockLength ;\n"
         << "\tlv2:extensionData state:interface ;\n"
         << "\tpg:mainInput <" << uri << ":input_group_1> ;\n"
         << "\tpg:mainOutput <" << uri << ":output_group_1> ;\n";
    // This only links to the window; its description goes into the manifest. main.cpp derives
    // `hasUi` and the manifest's text from the same string, so the link and the description come
    // and go together.
    if (hasUi)
        text << "\tui:ui <" << uiUri (uri.toStdString()) << "> ;\n";

    // Hosts go by lv2:index, not by the order in the text, and LV2 wants the indices to run from 0
    // without gaps. The last three ports are lv2:connectionOptional, so a host may leave them
    // unconnected. Their defaults mean normal running: not free-wheeling, and enabled.
    text << "\tlv2:port " << parameterPorts << audioPorts (identity.layout, uri, true)
         << audioPorts (identity.layout, uri, false) << " , [\n"
         << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
         << "\t\tlv2:index " << juce::String (ports.latency()) << " ;\n"
         << "\t\tlv2:symbol \"latency\" ;\n"
         << "\t\tlv2:name \"Latency\" ;\n"
         << "\t\tlv2:designation lv2:latency ;\n"
         << "\t\tlv2:portProperty lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
         << "\t\tunits:unit units:frame\n"
         << "\t] , [\n"
         << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
         << "\t\tlv2:index " << juce::String (ports.freeWheeling()) << " ;\n"
         << "\t\tlv2:symbol \"freeWheeling\" ;\n"
         << "\t\tlv2:name \"Free Wheeling\" ;\n"
         << "\t\tlv2:designation lv2:freeWheeling ;\n"
         << "\t\tlv2:default 0.0 ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n"
         << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI\n"
         << "\t] , [\n"
         << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
         << "\t\tlv2:index " << juce::String (ports.enabled()) << " ;\n"
         << "\t\tlv2:symbol \"enabled\" ;\n"
         << "\t\tlv2:name \"Enabled\" ;\n"
         << "\t\tlv2:designation lv2:enabled ;\n"
         << "\t\tlv2:default 1.0 ;\n\t\tlv2:minimum 0.0 ;\n\t\tlv2:maximum 1.0 ;\n"
         << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI\n"
         << "\t] .\n";
    return text;
}

// A host reads the manifest first and follows rdfs:seeAlso for the rest, so "dsp.ttl" here must be
// the name main.cpp writes the description under. The binary's name is a relative reference,
// resolved against the bundle's folder.
juce::String manifestTurtle (const BundleIdentity& identity, const juce::String& uiDescription,
                             const juce::String& presetEntries)
{
    juce::String text = prefixes;
    text << "\n<" << identity.pluginUri << ">\n\ta lv2:Plugin ;\n\tlv2:binary <" << identity.binaryFileName
         << "> ;\n\trdfs:seeAlso <dsp.ttl> .\n";
    // Trimming first makes the block end in exactly one newline however the description ended.
    // Without a window nothing is added, not even a blank line.
    if (uiDescription.isNotEmpty())
        text << "\n" << uiDescription.trimEnd() << "\n";
    text << presetEntries;
    return text;
}
} // namespace morvane::lv2
