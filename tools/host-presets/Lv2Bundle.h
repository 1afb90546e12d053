#pragma once

// The Turtle files of one LV2 plug-in's bundle, written by morvane-host-presets at build time.

#include "shell/MorvaneLayout.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace morvane::lv2
{
/** Who the bundle's plug-in is. */
struct BundleIdentity
{
    juce::String pluginUri;
    juce::String name;
    MorvaneLayout layout;
    juce::String binaryFileName; // relative to the bundle
};

/** The layout of a name as cmake/MorvaneIdentity.cmake writes it ("monoToStereo", ...). */
std::optional<MorvaneLayout> layoutNamed (const juce::String& name);

/** The parameter ports (the objects of lv2:port, comma-separated), from the processor's
    own parameters; empty with `error` set when the parameters and the port table disagree. */
juce::String parameterPortsTurtle (juce::String& error);

/** dsp.ttl: the plug-in, its class, licence, maker, features, groups and every port. */
juce::String dspTurtle (const BundleIdentity& identity, const juce::String& parameterPorts, bool hasUi);

/** manifest.ttl: the plug-in and its binary, the window's description (when there is one) and the
    presets' entries. */
juce::String manifestTurtle (const BundleIdentity& identity, const juce::String& uiDescription,
                             const juce::String& presetEntries);
} // namespace morvane::lv2
