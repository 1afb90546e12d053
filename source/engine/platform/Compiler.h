#pragma once

// What the engine asks of the compiler: forced and forbidden inlining, the calling convention of the
// per-chunk functions, and whether the x86 vector builds exist.

#if defined(__GNUC__)
#define MORVANE_ALWAYS_INLINE __attribute__ ((always_inline)) inline
#define MORVANE_NEVER_INLINE __attribute__ ((noinline))
#elif defined(_MSC_VER)
#define MORVANE_ALWAYS_INLINE __forceinline
#define MORVANE_NEVER_INLINE __declspec(noinline)
#else
#define MORVANE_ALWAYS_INLINE inline
#define MORVANE_NEVER_INLINE
#endif

// The same for a lambda, written after its noexcept: code built for a wider instruction set (target
// attributes) relies on its lambdas being inlined into it rather than built for the default. GCC
// takes the attribute there; Clang inlines such lambdas anyway and does not take it.
#if defined(__GNUC__) && ! defined(__clang__)
#define MORVANE_INLINE_LAMBDA __attribute__ ((always_inline))
#else
#define MORVANE_INLINE_LAMBDA
#endif

// Whole-chunk vector passes are built twice, for the baseline (SSE2) and for AVX2, and run the build
// the engine chose when it loaded (processorHasAvx2, a load of a flag). Both give the same samples:
// the passes hold only lane-wise operations, each rounded on its own (no FMA), so only the number
// of lanes per instruction changes. A pass's body is an always-inline function that runVectorPass
// builds both ways; the same on GCC (Linux and MinGW-w64) and Clang, without ifunc or target clones.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define MORVANE_ENGINE_AVX_KERNELS 1
#else
#define MORVANE_ENGINE_AVX_KERNELS 0
#endif

// The calling convention of the functions the engine runs once or a few times per chunk. On 64-bit
// Windows the native convention makes each of them save and restore the vector registers xmm6 to
// xmm15 it uses; under the System V convention (Linux's) they belong to the caller, and
// processHaloBlock, called in the native convention, saves them once per block for all of them.
// Elsewhere it is the native convention.
#if defined(_WIN64) && defined(__GNUC__)
#define MORVANE_CHUNK_CALL __attribute__ ((sysv_abi))
#else
#define MORVANE_CHUNK_CALL
#endif
