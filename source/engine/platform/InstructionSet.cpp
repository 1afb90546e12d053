#include "engine/platform/InstructionSet.h"

#include <cstdlib>
#include <initializer_list>

namespace morvane
{
namespace
{
InstructionSet detectProcessorSet() noexcept
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // The check also confirms that the system saves the wider registers. AVX-512 takes the
    // foundation set and the vector-length extension (the paired loop's 32 eight-lane registers):
    // processors with the first but not the second (Xeon Phi) take the AVX2 code.
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx2") == 0)
        return InstructionSet::baseline;
    if (__builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512vl") != 0)
        return InstructionSet::avx512;
    return InstructionSet::avx2;
#else
    return InstructionSet::baseline;
#endif
}

InstructionSet chooseEngineSet (InstructionSet available) noexcept
{
    // Read once, here: the choice must not change while the engine runs.
    InstructionSet requested {};
    if (parseInstructionSet (std::getenv ("MORVANE_INSTRUCTION_SET"), requested) && requested < available)
        return requested;
    return available;
}

// Decided once when the library loads, in this order (one translation unit initialises in order).
// The vector code is built without FMA, so every product is rounded on its own in every set.
const InstructionSet processorSet = detectProcessorSet();
const InstructionSet engineSet = chooseEngineSet (processorSet);
} // namespace

namespace detail
{
const bool engineUsesAvx2 = engineSet >= InstructionSet::avx2;
const bool engineUsesAvx512 = engineSet >= InstructionSet::avx512;
} // namespace detail

InstructionSet processorInstructionSet() noexcept { return processorSet; }

InstructionSet engineInstructionSet() noexcept { return engineSet; }

bool engineInstructionSetNarrowed() noexcept { return engineSet != processorSet; }

const char* instructionSetName (InstructionSet set) noexcept
{
    switch (set)
    {
        case InstructionSet::avx2: return "avx2";
        case InstructionSet::avx512: return "avx512";
        case InstructionSet::baseline:
        default: return "sse2";
    }
}

bool parseInstructionSet (const char* name, InstructionSet& set) noexcept
{
    if (name == nullptr)
        return false;
    for (const auto candidate : { InstructionSet::baseline, InstructionSet::avx2, InstructionSet::avx512 })
    {
        // Compared letter by letter in ASCII: the C library's case functions follow the locale.
        const char* expected = instructionSetName (candidate);
        int i = 0;
        for (; expected[i] != '\0'; ++i)
        {
            const char c = name[i];
            const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c;
            if (lower != expected[i])
                break;
        }
        if (expected[i] == '\0' && name[i] == '\0')
        {
            set = candidate;
            return true;
        }
    }
    return false;
}
} // namespace morvane
