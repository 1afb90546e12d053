#pragma once

// Which instruction set the engine's vector code runs in: detected once when the library loads,
// narrowed by MORVANE_INSTRUCTION_SET, read on the audio thread as the load of a flag.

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
} // namespace morvane
