#pragma once

namespace morvane
{

/**
    x^y for a base x in 0..1 and an exponent y in 0..8, as used for the centre weight.

    log2 and exp2 are evaluated in double precision (series accurate to about 1e-10) and the result is
    rounded to float once, so it is the correctly rounded power except in rare near-halfway cases,
    where it is one unit in the last place away: never more than 1.2e-7 from the C library's powf.
    x = 0 gives 0 and x = 1 gives exactly 1; a base below the smallest normal float counts as that
    smallest normal float, and a result below 2^-125 comes out as 2^-125. Anything not above 0
    (NaN included) gives 0.
*/
float unitPower (float x, float y) noexcept;

/**
    Replaces each of n bases by unitPower (base, y), four at a time in vector registers (AVX where the
    processor has it); every result is identical to the scalar function's. With
    MORVANE_ENGINE_LIBRARY_MATH defined the engine uses the C library's powf here instead (for tests
    that expect sample-identical output).
*/
void unitPower (float* values, float y, int n) noexcept;

/**
    tanh for the sound-field chart, from e^2|x| - 1 evaluated in double precision and rounded to float
    once: within one unit in the last place of the exact value (the C library's tanhf is sometimes two
    away), exactly 0 at 0, odd, 1 from |x| = 10 on, NaN for NaN. With MORVANE_ENGINE_LIBRARY_MATH
    defined it is the C library's tanhf.
*/
float soundFieldTanh (float x) noexcept;

/** Replaces each of four values by soundFieldTanh of it, at once (identical results). */
void soundFieldTanh4 (float* values) noexcept;

} // namespace morvane
