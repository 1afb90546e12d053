#pragma once

#include "engine/generators/CenterAnchorGenerator.h"
#include "engine/generators/OffCenterGenerator.h"

namespace morvane::test
{
/** Centre-anchor settings from values in the order of its fields, for tables of cases. */
inline CenterAnchorGenerator::Settings centerSettings (float centerSensitivity, float transientProtect, float air,
                                                       float haloHpfHz, float diffusion, float reflections,
                                                       int quality) noexcept
{
    CenterAnchorGenerator::Settings s;
    s.centerSensitivity = centerSensitivity;
    s.transientProtect = transientProtect;
    s.air = air;
    s.haloHpfHz = haloHpfHz;
    s.diffusion = diffusion;
    s.reflections = reflections;
    s.quality = quality;
    return s;
}

/** Off-centre settings from values in the order of its fields, for tables of cases. */
inline OffCenterGenerator::Settings offCenterSettings (float offCenterBlur, float spread, float air, float haloHpfHz,
                                                       float diffusion, float reflections, int quality) noexcept
{
    OffCenterGenerator::Settings s;
    s.offCenterBlur = offCenterBlur;
    s.spread = spread;
    s.air = air;
    s.haloHpfHz = haloHpfHz;
    s.diffusion = diffusion;
    s.reflections = reflections;
    s.quality = quality;
    return s;
}
} // namespace morvane::test
