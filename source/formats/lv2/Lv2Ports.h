#pragma once

// The ports of an LV2 plug-in of one layout and what each of the sixteen parameter ports holds:
// shared by the plug-in instance (which reads the ports), the build's Turtle writer
// (which describes them to hosts) and the tests (which connect them as a plain host does).

#include "Lv2Instance.h"
#include "shell/MorvaneLayout.h"
#include "shell/Parameters.h"

#include <array>
#include <cstdint>

namespace morvane::lv2
{
inline constexpr uint32_t numParameterPorts = static_cast<uint32_t> (params::registrationOrder.size());

/** The port indices: the parameters, the audio inputs, the audio outputs, then the reported
    latency, the host's free-wheeling flag and the host's enable switch. */
struct PortLayout
{
    uint32_t numInputs;
    uint32_t numOutputs;

    constexpr uint32_t audioInput (uint32_t channel) const noexcept
    {
        return firstParameterPort + numParameterPorts + channel;
    }
    constexpr uint32_t audioOutput (uint32_t channel) const noexcept { return audioInput (numInputs) + channel; }
    constexpr uint32_t latency() const noexcept { return audioOutput (numOutputs); }
    constexpr uint32_t freeWheeling() const noexcept { return latency() + 1; }
    constexpr uint32_t enabled() const noexcept { return latency() + 2; }
    constexpr uint32_t count() const noexcept { return latency() + 3; }
};

constexpr PortLayout portLayoutOf (MorvaneLayout layout) noexcept
{
    switch (layout)
    {
        case MorvaneLayout::monoToStereo: return { 1, 2 };
        case MorvaneLayout::monoToLcr: return { 1, 3 };
        case MorvaneLayout::lcrToLcr: return { 3, 3 };
        case MorvaneLayout::stereoToStereo: break;
    }
    return { 2, 2 };
}

/** Most channels of any layout, for fixed-size arrays of audio ports. */
inline constexpr uint32_t maxChannels = 3;

/** What kind of control a parameter port is. */
enum class PortKind
{
    continuous, // a float in the parameter's own units
    choice,     // an integer index into the choice names (lv2:integer, lv2:enumeration)
    toggle      // 0 or 1 (lv2:toggled)
};

/** A parameter port's range and default, in the parameter's own units. */
struct PortRange
{
    float minimum;
    float maximum;
    float defaultValue;
    PortKind kind;
};

static_assert (params::registrationOrder[12] == params::quality && params::registrationOrder[13] == params::outputMode
                   && params::registrationOrder[14] == params::bypass && params::registrationOrder[15] == params::air,
               "the ranges below follow the registration order");

/** The sixteen ports' ranges and defaults, in port order. */
constexpr std::array<PortRange, numParameterPorts> parameterPortRanges() noexcept
{
    std::array<PortRange, numParameterPorts> ranges {};
    for (size_t i = 0; i < params::floatSpecs.size(); ++i)
        ranges[i] = { params::floatSpecs[i].minimum, params::floatSpecs[i].maximum, params::floatSpecs[i].defaultValue,
                      PortKind::continuous };
    ranges[12] = { 0.0f, 2.0f, static_cast<float> (params::qualityDefaultIndex), PortKind::choice };
    ranges[13] = { 0.0f, 3.0f, static_cast<float> (params::outputModeDefaultIndex), PortKind::choice };
    ranges[14] = { 0.0f, 1.0f, 0.0f, PortKind::toggle };
    ranges[15] = { params::airSpec.minimum, params::airSpec.maximum, params::airSpec.defaultValue,
                   PortKind::continuous };
    return ranges;
}

} // namespace morvane::lv2
