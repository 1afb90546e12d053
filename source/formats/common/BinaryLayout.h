#pragma once

#include "shell/MorvaneLayout.h"

#include <optional>

namespace morvane
{
/**
    The one layout offered by the plug-in binary this code is linked into, or nothing when the
    binary offers all four (the VST3, the Standalone, the tools and the tests).

    A binary made for a single layout (each LV2 bundle) holds one BinaryLayoutChoice at namespace
    scope in its entry file. It is made while the binary loads, before a host can create an
    instance, and every instance the binary creates then runs in that layout only.
*/
std::optional<MorvaneLayout> getBinaryLayout() noexcept;

/** Chooses the binary's layout when constructed; construct at most one per binary. */
struct BinaryLayoutChoice
{
    explicit BinaryLayoutChoice (MorvaneLayout layout) noexcept;
};
} // namespace morvane
