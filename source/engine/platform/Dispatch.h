#pragma once

#include "engine/platform/Compiler.h"
#include "engine/platform/InstructionSet.h"

#include <type_traits>

// The one way the engine picks the build of a function for its instruction set. The builds are the
// static functions of a struct, all with the same parameters: `baseline` always, `avx2` where
// MORVANE_ENGINE_AVX_KERNELS, and `avx512` if the function has one. The widest build the engine uses
// runs; the choice is the load of a flag or two (processorHasAvx2, processorHasAvx512). Every build
// holds the same operations, each rounded on its own, so the samples do not depend on the choice.

namespace morvane
{
namespace dispatch
{
template <typename Builds, typename = void>
struct HasAvx512Build : std::false_type
{
};

template <typename Builds>
struct HasAvx512Build<Builds, std::void_t<decltype (&Builds::avx512)>> : std::true_type
{
};

template <typename Builds, typename = void>
struct ShortestForWideBuilds
{
    static constexpr int avx2 = 0;
    static constexpr int avx512 = 0;
};

template <typename Builds>
struct ShortestForWideBuilds<Builds, std::void_t<decltype (Builds::avx2From), decltype (Builds::avx512From)>>
{
    static constexpr int avx2 = Builds::avx2From;
    static constexpr int avx512 = Builds::avx512From;
};
} // namespace dispatch

/**
    Runs the widest build of `Builds` that the engine uses, for a pass over `length` values. A struct
    that declares `avx2From` and `avx512From` (static constexpr ints) takes a wide build only from
    that many values on: below it, filling the wider registers costs more than it saves.
*/
template <typename Builds, typename... Args>
MORVANE_ALWAYS_INLINE decltype (auto) runWidestBuildFor ([[maybe_unused]] int length, Args&&... args) noexcept
{
#if MORVANE_ENGINE_AVX_KERNELS
    using Shortest = dispatch::ShortestForWideBuilds<Builds>;
    if constexpr (dispatch::HasAvx512Build<Builds>::value)
        if (processorHasAvx512() && length >= Shortest::avx512)
            return Builds::avx512 (static_cast<Args&&> (args)...);
    if (processorHasAvx2() && length >= Shortest::avx2)
        return Builds::avx2 (static_cast<Args&&> (args)...);
#endif
    return Builds::baseline (static_cast<Args&&> (args)...);
}

/** runWidestBuildFor for a function whose builds pay off at any length. */
template <typename Builds, typename... Args>
MORVANE_ALWAYS_INLINE decltype (auto) runWidestBuild (Args&&... args) noexcept
{
    return runWidestBuildFor<Builds> (0, static_cast<Args&&> (args)...);
}
} // namespace morvane
