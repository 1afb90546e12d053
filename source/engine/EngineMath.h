#pragma once

#include "engine/platform/Compiler.h"
#include "engine/platform/InstructionSet.h"

namespace morvane
{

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
