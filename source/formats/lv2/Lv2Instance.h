#pragma once

// What the LV2 plug-in's window and its plug-in instance share. The plug-in instance (Lv2Plugin.cpp)
// and the window (Lv2Ui.cpp) are compiled into the same binary.

#include "shell/Parameters.h"

#include "lv2/core/lv2.h"

#include <array>
#include <cstdint>
#include <string>

class MorvaneAudioProcessor;

namespace morvane::lv2
{
/** The parameters are the first ports, in registration order: port i is the
    parameter registrationOrder[i], its value the parameter's plain value (a choice as its index,
    the bypass switch as 0 or 1). Audio, latency and the host's enable port come after them. */
inline constexpr uint32_t firstParameterPort = 0;

/** The processor behind a plug-in instance handle: what the host's instance-access feature hands
    the window. Defined with the plug-in instance. */
MorvaneAudioProcessor& processorOf (LV2_Handle instance) noexcept;

/** What a plug-in instance runs on: each parameter's plain value, and whether the host's port
    holds that value. It does not where a restored state set the parameter after the host last
    wrote the port (a session saved before the parameters were ports): the window then tells the
    host, so that the host's controls show what plays. */
struct RunningValues
{
    std::array<float, params::registrationOrder.size()> values {};
    std::array<bool, params::registrationOrder.size()> onPort {};
};

/** The running values of a plug-in instance handle. Defined with the plug-in instance; may be
    called from the window's thread while the instance runs. */
RunningValues runningValuesOf (LV2_Handle instance) noexcept;

/** The URI of the window of the plug-in `pluginUri`. */
inline std::string uiUri (const std::string& pluginUri)
{
    return pluginUri + (pluginUri.find ('#') == std::string::npos ? "#ui" : "-ui");
}

/** The Turtle that describes the window of the plug-in `pluginUri` to hosts (its class, binary,
    features and extension data), written into the bundle by the build. `binaryFileName` is the
    bundle's binary, relative to the bundle. Defined with the window. */
std::string describeUi (const std::string& pluginUri, const std::string& binaryFileName);
} // namespace morvane::lv2
