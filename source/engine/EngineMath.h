#pragma once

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

namespace morvane
{

/** The instruction sets the engine holds vector code for, narrowest first. */
enum class InstructionSet
{
    baseline, // SSE2 on x86-64 (the four-lane code; the only one on other processors)
    avx2,
    avx512 // the foundation set and the vector-length extension
};

/** The widest set the processor and the system support (checked once when the library loads). */
InstructionSet processorInstructionSet() noexcept;

/**
    The set the engine's vector code uses: the processor's, unless the environment variable
    MORVANE_INSTRUCTION_SET named a narrower one when the library loaded ("sse2", "avx2" or "avx512",
    in any case). The variable can only narrow the choice; a wider or unknown value is ignored. Every
    set gives the same samples, so this only lets tests and measurements run the narrower code.
*/
InstructionSet engineInstructionSet() noexcept;

/** Whether the engine uses a narrower set than the processor has (MORVANE_INSTRUCTION_SET). */
bool engineInstructionSetNarrowed() noexcept;

/** The set's name as MORVANE_INSTRUCTION_SET spells it: "sse2" (the baseline), "avx2" or "avx512". */
const char* instructionSetName (InstructionSet set) noexcept;

/** Reads a set's name in any case ("SSE2", "avx2", ...); false (and `set` unchanged) for anything else. */
bool parseInstructionSet (const char* name, InstructionSet& set) noexcept;

namespace detail
{
// Set once when the library loads (EngineMath.cpp). Code that ran before that (another library's
// static initialisation) would see false and take the baseline code: the same samples.
extern const bool engineUsesAvx2;
extern const bool engineUsesAvx512;
} // namespace detail

/** Whether the engine's vector code uses AVX2 (engineInstructionSet() is AVX2 or wider): a load of a flag. */
inline bool processorHasAvx2() noexcept { return detail::engineUsesAvx2; }

/** Whether the engine's vector code uses AVX-512 (engineInstructionSet() is AVX-512): a load of a flag. */
inline bool processorHasAvx512() noexcept { return detail::engineUsesAvx512; }

/**
    x^y for a base x in 0..1 and an exponent y in 0..8, as used for the centre weight.

    log2 and exp2 are evaluated in single precision with series whose truncation is far below the
    rounding, so the result is within 1.2e-7 of the exact power (at most 1): a few units in the last
    place where the power is near 1 (the C library's powf is within one), relatively more for tiny
    powers. x = 0 gives 0 and x = 1 gives exactly 1; a base below the smallest normal float counts as
    that smallest normal float, and a result below 2^-125 comes out as about 2^-125. Anything not above
    0 (NaN included) gives 0.
*/
float unitPower (float x, float y) noexcept;

/**
    Replaces each of n bases by unitPower (base, y), four at a time in vector registers; every result
    is identical to the scalar function's. With
    MORVANE_ENGINE_LIBRARY_MATH defined the engine uses the C library's powf here instead (for tests
    that expect sample-identical output).
*/
void unitPower (float* values, float y, int n) noexcept;

/**
    Replaces each of n values x by scale * unitPower (1 - x, y) (each operation rounded on its own, in
    that order), in one pass four, (with AVX2) eight or (with AVX-512) sixteen at a time in vector
    registers; with MORVANE_ENGINE_LIBRARY_MATH the power is the C library's powf.
*/
MORVANE_CHUNK_CALL void scaledComplementPower (float* values, float y, float scale, int n) noexcept;

/**
    tanh for the sound-field chart: q / (q + 2) with q = e^2|x| - 1 evaluated in single precision,
    within 2.5e-7 of the exact value (a few units in the last place; the C library's tanhf is within
    about two). Exactly 0 at 0, odd, 1 from |x| = 10 on, NaN for NaN. With MORVANE_ENGINE_LIBRARY_MATH
    defined it is the C library's tanhf.
*/
float soundFieldTanh (float x) noexcept;

/** Replaces each of n values by soundFieldTanh of it, several at a time (identical results). */
void soundFieldTanh (float* values, int n) noexcept;

} // namespace morvane
