#pragma once

// The ports of an LV2 plug-in of one layout and what each parameter port holds:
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

/** What kind of control a parameter port is: continuous (a float in the parameter's own units),
    choice (an integer index into the choice names: lv2:integer, lv2:enumeration) or toggle (0 or 1,
    lv2:toggled). */
using PortKind = params::Kind;

/** A parameter port's range and default, in the parameter's own units. */
struct PortRange
{
    float minimum;
    float maximum;
    float defaultValue;
    PortKind kind;
};

/** The parameter ports' ranges and defaults, in port order (the table's registration order). */
constexpr std::array<PortRange, numParameterPorts> parameterPortRanges() noexcept
{
    std::array<PortRange, numParameterPorts> ranges {};
    for (size_t i = 0; i < params::count; ++i)
        ranges[i] = { params::table[i].minimum, params::table[i].maximum, params::table[i].defaultValue,
                      params::table[i].kind };
    return ranges;
}

} // namespace morvane::lv2
