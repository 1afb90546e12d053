#include "BinaryLayout.h"

namespace morvane
{
namespace
{
// Constant-initialised, so it is in place before any static constructor (such as a
// BinaryLayoutChoice in another file) runs; -1 means all four layouts.
int chosenLayout = -1;
} // namespace

std::optional<MorvaneLayout> getBinaryLayout() noexcept
{
    if (chosenLayout < 0)
        return std::nullopt;
    return static_cast<MorvaneLayout> (chosenLayout);
}

BinaryLayoutChoice::BinaryLayoutChoice (MorvaneLayout layout) noexcept { chosenLayout = static_cast<int> (layout); }
} // namespace morvane
