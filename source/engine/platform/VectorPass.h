#pragma once

#include "engine/platform/Compiler.h"
#include "engine/platform/Dispatch.h"

// Whole-chunk vector passes are built twice, for the baseline (SSE2) and for AVX2, and run the build
// the engine chose when it loaded (processorHasAvx2, a load of a flag). Both give the same samples:
// the passes hold only lane-wise operations, each rounded on its own (no FMA), so only the number
// of lanes per instruction changes. A pass's body is an always-inline function that runVectorPass
// builds both ways; the same on GCC (Linux and MinGW-w64) and Clang, without ifunc or target clones.

namespace morvane
{

namespace vectorPass
{
/**
    The two builds of a vector pass whose body is the function `pass` (always inline): `avx2` compiled
    for AVX2 (without FMA), `baseline` for the baseline. Each takes the body's own parameters, so
    that pointers and counts arrive in registers as in a plain call. For a free function, a member
    function and a const member function (the object comes first).
*/
template <auto pass>
struct Builds;

template <typename... Params, void (*pass) (Params...) noexcept>
struct Builds<pass>
{
#if MORVANE_ENGINE_AVX_KERNELS
    __attribute__ ((target ("avx2"), noinline)) MORVANE_CHUNK_CALL static void avx2 (Params... params) noexcept
    {
        pass (params...);
    }
#endif
    MORVANE_NEVER_INLINE MORVANE_CHUNK_CALL static void baseline (Params... params) noexcept { pass (params...); }
};

template <typename Object, typename... Params, void (Object::*pass) (Params...) noexcept>
struct Builds<pass>
{
#if MORVANE_ENGINE_AVX_KERNELS
    __attribute__ ((target ("avx2"), noinline)) MORVANE_CHUNK_CALL static void avx2 (Object& object,
                                                                                     Params... params) noexcept
    {
        (object.*pass) (params...);
    }
#endif
    MORVANE_NEVER_INLINE MORVANE_CHUNK_CALL static void baseline (Object& object, Params... params) noexcept
    {
        (object.*pass) (params...);
    }
};

template <typename Object, typename... Params, void (Object::*pass) (Params...) const noexcept>
struct Builds<pass>
{
#if MORVANE_ENGINE_AVX_KERNELS
    __attribute__ ((target ("avx2"), noinline)) MORVANE_CHUNK_CALL static void avx2 (const Object& object,
                                                                                     Params... params) noexcept
    {
        (object.*pass) (params...);
    }
#endif
    MORVANE_NEVER_INLINE MORVANE_CHUNK_CALL static void baseline (const Object& object, Params... params) noexcept
    {
        (object.*pass) (params...);
    }
};
} // namespace vectorPass

/**
    Runs a whole-chunk vector pass, the always-inline function `pass` (for a member function the
    object comes first), in the engine's instruction set: its AVX2 build where the engine uses AVX2,
    else its baseline build (runWidestBuild). The passes have no AVX-512 build: processors with
    AVX-512 run the AVX2 one. The choice costs the load of a flag and one call.
*/
template <auto pass, typename... Args>
MORVANE_ALWAYS_INLINE void runVectorPass (Args&&... args) noexcept
{
    runWidestBuild<vectorPass::Builds<pass>> (static_cast<Args&&> (args)...);
}
} // namespace morvane
