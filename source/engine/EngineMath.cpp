#include "EngineMath.h"

#include "engine/platform/Dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// The vectors below never cross a call (everything that takes them is inlined), so the ABI note that
// GCC gives for 32- and 64-byte vectors without AVX does not apply. It is reported at the end of the
// file for templates defined anywhere in it, hence here and without push and pop.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace morvane
{
namespace
{
// The float bit pattern of sqrt (1/2): subtracting it before taking the exponent leaves a
// mantissa m in [sqrt (1/2), sqrt (2)), where the logarithm series converges fastest.
constexpr int32_t sqrtHalfBits = 0x3f3504f3;
constexpr float smallestNormal = 1.17549435e-38f;
constexpr float lowestExponent = -125.0f;

// ln (m) = 2 t (1 + t^2/3 + ... + t^8/9), t = (m - 1) / (m + 1), |t| <= 0.1716: the terms left out
// add less than 4e-10 relative, far below the rounding.
constexpr float log2OfE = 1.44269504f;
constexpr float logSeries[] { 1.0f / 9.0f, 1.0f / 7.0f, 1.0f / 5.0f, 1.0f / 3.0f, 1.0f };

// e^u = 1 + u p (u) for |u| <= ln (2) / 2, p by the Taylor series up to u^7/7! (5e-9 relative left
// out). Keeping e^u - 1 = u p (u) apart keeps it precise near 0, which the tanh needs.
constexpr float lnTwo = 0.693147181f;
constexpr float expSeries[] { 1.0f / 5040.0f, 1.0f / 720.0f, 1.0f / 120.0f, 1.0f / 24.0f, 1.0f / 6.0f, 0.5f, 1.0f };

// Adding and subtracting 1.5 * 2^23 rounds a float of magnitude below 2^22 to the nearest integer.
constexpr float roundingShift = 12582912.0f;

// Past this magnitude tanh rounds to +-1 in float.
constexpr float tanhSaturation = 10.0f;

// The two series below are summed in pairs of terms (Estrin's scheme) rather than by Horner's
// rule: about the same accuracy with chains of dependent operations half as long, and those
// chains are what a chunk of a hundred or so values waits for. `Float` is a float or a vector.

/** ln (m) = 2t (1 + s/3 + s^2/5 + s^3/7 + s^4/9) with s = t^2, the leading 2t added last so
        that the rounding of the series stays in its small part. */
template <typename Float>
#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline Float
    logOfMantissa (Float t) noexcept
{
    const Float twoT = 2.0f * t;
    const Float s = t * t;
    const Float s2 = s * s;
    const Float rest = (s * logSeries[2] + logSeries[3]) + s2 * (s * logSeries[0] + logSeries[1]);
    return twoT + (twoT * s) * rest;
}

/** p (u) with e^u - 1 = u p (u): 1 + u/2 + u^2/6 + ... + u^6/5040. */
template <typename Float>
#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline Float
    expMinusOneOverU (Float u) noexcept
{
    const Float u2 = u * u;
    const Float u4 = u2 * u2;
    const Float low = (u * expSeries[5] + expSeries[6]) + u2 * (u * expSeries[3] + expSeries[4]);
    const Float high = (u * expSeries[1] + expSeries[2]) + u2 * expSeries[0];
    return low + u4 * high;
}

/**
        x^y for one value in scalar registers: the operations of the lane code below (and of the
        one-value code of other compilers), each rounded the same way, so the same results.
    */
#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline float
    unitPowerOne (float x, float y) noexcept
{
    const float base = x > smallestNormal ? x : smallestNormal;
    uint32_t bits;
    std::memcpy (&bits, &base, sizeof bits);
    const int32_t e = static_cast<int32_t> (bits - static_cast<uint32_t> (sqrtHalfBits)) >> 23;
    bits -= static_cast<uint32_t> (e) << 23;
    float m;
    std::memcpy (&m, &bits, sizeof m);

    const float t = (m - 1.0f) / (m + 1.0f);
    const float logM = logOfMantissa (t);

    float z = y * (static_cast<float> (e) + logM * log2OfE);
    z = z > lowestExponent ? z : lowestExponent;
    const float whole = (z + roundingShift) - roundingShift;
    const float u = (z - whole) * lnTwo;

    // 2^whole, whole an integer in -125 .. 0, built from its bits.
    const uint32_t scaleBits = static_cast<uint32_t> (static_cast<int32_t> (whole) + 127) << 23;
    float scale;
    std::memcpy (&scale, &scaleBits, sizeof scale);

    const float result = (u * expMinusOneOverU (u) + 1.0f) * scale;
    return x > 0.0f ? result : 0.0f;
}
} // namespace

#if defined(__GNUC__)

// Several lanes at a time with the compiler's vector types: four floats in an SSE2 register, eight
// in an AVX2 register or sixteen in an AVX-512 register in the variants below. Each lane gets exactly the operations written,
// rounded one by one (no contraction, no FMA), so every variant and lane gives the same results.

namespace
{
typedef float Float4 __attribute__ ((vector_size (16)));
typedef int32_t Int4 __attribute__ ((vector_size (16)));
typedef uint32_t UInt4 __attribute__ ((vector_size (16)));
typedef float Float8 __attribute__ ((vector_size (32)));
typedef int32_t Int8 __attribute__ ((vector_size (32)));
typedef uint32_t UInt8 __attribute__ ((vector_size (32)));
typedef float Float16 __attribute__ ((vector_size (64)));
typedef int32_t Int16 __attribute__ ((vector_size (64)));
typedef uint32_t UInt16 __attribute__ ((vector_size (64)));

/** 2^whole for whole holding integers in -126 .. 127. */
template <typename Float, typename Int, typename UInt>
__attribute__ ((always_inline)) inline Float powerOfTwo (Float whole) noexcept
{
    return (Float) ((UInt) (__builtin_convertvector(whole, Int) + 127) << 23);
}

template <typename Float, typename Int, typename UInt>
__attribute__ ((always_inline)) inline Float unitPowerLanes (Float x, float y) noexcept
{
    const Float zero {};
    const Float floor = zero + smallestNormal;
    const Int bits = (Int) (x > floor ? x : floor);
    const Int e = (bits - sqrtHalfBits) >> 23; // arithmetic shift: the exponent keeps its sign
    const Float m = (Float) ((UInt) bits - ((UInt) e << 23));

    const Float t = (m - 1.0f) / (m + 1.0f);
    const Float logM = logOfMantissa (t);

    Float z = y * (__builtin_convertvector(e, Float) + logM * log2OfE);
    z = z > lowestExponent ? z : zero + lowestExponent;
    const Float whole = (z + roundingShift) - roundingShift;
    const Float u = (z - whole) * lnTwo;
    const Float result = (u * expMinusOneOverU (u) + 1.0f) * powerOfTwo<Float, Int, UInt> (whole);
    return x > 0.0f ? result : zero;
}

template <typename Float, typename Int, typename UInt>
__attribute__ ((always_inline)) inline Float tanhLanes (Float x, float) noexcept
{
    // tanh |x| = q / (q + 2) with q = e^2|x| - 1 = 2^n (e^u - 1) + (2^n - 1).
    const Float zero {};
    const Float magnitude = (Float) ((UInt) x & 0x7fffffffu);
    const Float a = magnitude < tanhSaturation ? magnitude : zero + tanhSaturation;
    const Float z = 2.0f * a * log2OfE;
    const Float whole = (z + roundingShift) - roundingShift; // 0 .. 29
    const Float u = (z - whole) * lnTwo;
    const Float scale = powerOfTwo<Float, Int, UInt> (whole);
    const Float q = (scale - 1.0f) + scale * (u * expMinusOneOverU (u));
    const Float result = q / (q + 2.0f);
    const Float signedResult = (Float) ((UInt) result | ((UInt) x & 0x80000000u)); // -0 stays -0
    return x == x ? signedResult : x;                                              // NaN stays NaN
}

/** Applies a lane function to n values in place, a full vector at a time (the rest padded with 1). */
template <typename Float, typename Function>
__attribute__ ((always_inline)) inline void forEachLane (float* values, int n, Function function) noexcept
{
    constexpr int lanes = static_cast<int> (sizeof (Float) / sizeof (float));
    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        Float v;
        std::memcpy (&v, values + i, sizeof v);
        v = function (v);
        std::memcpy (values + i, &v, sizeof v);
    }
    if (i < n)
    {
        Float v;
        for (int k = 0; k < lanes; ++k)
            v[k] = i + k < n ? values[i + k] : 1.0f;
        v = function (v);
        for (int k = 0; i + k < n; ++k)
            values[i + k] = v[k];
    }
}

template <typename Float, typename Int, typename UInt>
__attribute__ ((always_inline)) inline void unitPowerPass (float* values, float y, int n) noexcept
{
    forEachLane<Float> (
        values, n, [y](Float v) __attribute__ ((always_inline)) { return unitPowerLanes<Float, Int, UInt> (v, y); });
}

/** The same operations as a pass for 1 - x, the power pass and a pass for the scale, without the
        two extra passes over memory. */
template <typename Float, typename Int, typename UInt>
__attribute__ ((always_inline)) inline void scaledComplementPowerPass (float* values, float y, float scale,
                                                                       int n) noexcept
{
    forEachLane<Float> (
        values, n, [ y, scale ](Float v) __attribute__ ((always_inline)) {
            return scale * unitPowerLanes<Float, Int, UInt> (1.0f - v, y);
        });
}

template <typename Float, typename Int, typename UInt>
__attribute__ ((always_inline)) inline void tanhPass (float* values, int n) noexcept
{
    forEachLane<Float> (
        values, n, [](Float v) __attribute__ ((always_inline)) { return tanhLanes<Float, Int, UInt> (v, 0.0f); });
}

void unitPowerDefault (float* values, float y, int n) noexcept { unitPowerPass<Float4, Int4, UInt4> (values, y, n); }

MORVANE_CHUNK_CALL void scaledComplementPowerDefault (float* values, float y, float scale, int n) noexcept
{
    scaledComplementPowerPass<Float4, Int4, UInt4> (values, y, scale, n);
}

void tanhDefault (float* values, int n) noexcept { tanhPass<Float4, Int4, UInt4> (values, n); }

#if MORVANE_ENGINE_AVX_KERNELS
MORVANE_CHUNK_CALL __attribute__ ((target ("avx2"))) void scaledComplementPowerAvx2 (float* values, float y,
                                                                                     float scale, int n) noexcept
{
    scaledComplementPowerPass<Float8, Int8, UInt8> (values, y, scale, n);
}

__attribute__ ((target ("avx2"))) void tanhAvx2 (float* values, int n) noexcept
{
    tanhPass<Float8, Int8, UInt8> (values, n);
}

MORVANE_CHUNK_CALL __attribute__ ((target ("avx512f"))) void scaledComplementPowerAvx512 (float* values, float y,
                                                                                          float scale, int n) noexcept
{
    scaledComplementPowerPass<Float16, Int16, UInt16> (values, y, scale, n);
}

__attribute__ ((target ("avx512f"))) void tanhAvx512 (float* values, int n) noexcept
{
    tanhPass<Float16, Int16, UInt16> (values, n);
}

#endif

/**
    The builds of the power pass (runWidestBuildFor). Sixteen lanes only for chunks of 64 values and
    more: for the one or two sixteen-lane vectors of a host block of 16 to 63 samples the eight-lane
    code is faster (measured about 10 % less time per frame at blocks of 16 and 32), the same results
    either way.
*/
struct ScaledComplementPowerBuilds
{
    static constexpr int avx2From = 8;
    static constexpr int avx512From = 64;
    static constexpr auto baseline = &scaledComplementPowerDefault;
#if MORVANE_ENGINE_AVX_KERNELS
    static constexpr auto avx2 = &scaledComplementPowerAvx2;
    static constexpr auto avx512 = &scaledComplementPowerAvx512;
#endif
};

/** The builds of the tanh pass (runWidestBuildFor), each from a register's worth of values on. */
struct TanhBuilds
{
    static constexpr int avx2From = 8;
    static constexpr int avx512From = 16;
    static constexpr auto baseline = &tanhDefault;
#if MORVANE_ENGINE_AVX_KERNELS
    static constexpr auto avx2 = &tanhAvx2;
    static constexpr auto avx512 = &tanhAvx512;
#endif
};

// Fewer values than a wide register holds (tiny host blocks, single chart points) take narrower
// code: the results are the same, and a wide register holding one or two values costs more to fill.
MORVANE_CHUNK_CALL void scaledComplementPowerBlock (float* values, float y, float scale, int n) noexcept
{
    if (n == 1)
    {
        // A single value (blocks of one sample): scalar code, half the instructions of a vector.
        values[0] = scale * unitPowerOne (1.0f - values[0], y);
        return;
    }
    if (n < 4)
    {
        // Fewer values than the narrowest vector (blocks of a few samples): one vector filled and
        // emptied lane by lane, without the pass's loop and its copy of the remainder.
        Float4 v { 1.0f, 1.0f, 1.0f, 1.0f };
        v[0] = values[0];
        if (n > 1)
            v[1] = values[1];
        if (n > 2)
            v[2] = values[2];
        v = scale * unitPowerLanes<Float4, Int4, UInt4> (1.0f - v, y);
        values[0] = v[0];
        if (n > 1)
            values[1] = v[1];
        if (n > 2)
            values[2] = v[2];
        return;
    }
    runWidestBuildFor<ScaledComplementPowerBuilds> (n, values, y, scale, n);
}

void tanhBlock (float* values, int n) noexcept { runWidestBuildFor<TanhBuilds> (n, values, n); }

// The engine runs the power through scaledComplementPower; this block form serves single values
// and tests, so it keeps to the four-lane pass (the same results as the wider ones).
void unitPowerBlock (float* values, float y, int n) noexcept { unitPowerDefault (values, y, n); }
} // namespace

#else

// Other compilers: the same operations one value at a time.
namespace
{
float powerOfTwo (float whole) noexcept { return std::ldexp (1.0f, static_cast<int> (whole)); }

float tanhOne (float x) noexcept
{
    const float magnitude = std::fabs (x);
    const float a = magnitude < tanhSaturation ? magnitude : tanhSaturation;
    const float z = 2.0f * a * log2OfE;
    const float whole = (z + roundingShift) - roundingShift;
    const float u = (z - whole) * lnTwo;
    const float scale = powerOfTwo (whole);
    const float q = (scale - 1.0f) + scale * (u * expMinusOneOverU (u));
    const float result = q / (q + 2.0f);
    return x == x ? std::copysign (result, x) : x;
}

void unitPowerBlock (float* values, float y, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        values[i] = unitPowerOne (values[i], y);
}

MORVANE_CHUNK_CALL void scaledComplementPowerBlock (float* values, float y, float scale, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        values[i] = scale * unitPowerOne (1.0f - values[i], y);
}

void tanhBlock (float* values, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        values[i] = tanhOne (values[i]);
}
} // namespace

#endif

float unitPower (float x, float y) noexcept
{
    float value = x;
    unitPower (&value, y, 1);
    return value;
}

void unitPower (float* values, float y, int n) noexcept
{
    // A centred source (equal inputs, as in every LCR output) gives bases of exactly 1, whose power
    // is exactly 1 here and in the C library. Most other chunks show it in their first base.
    if (n > 0 && values[0] == 1.0f)
    {
        int notOne = 0;
        for (int i = 1; i < n; ++i)
            notOne |= values[i] != 1.0f ? 1 : 0;
        if (notOne == 0)
            return;
    }

#if MORVANE_ENGINE_LIBRARY_MATH
    for (int i = 0; i < n; ++i)
        values[i] = std::pow (values[i], y);
#else
    unitPowerBlock (values, y, n);
#endif
}

MORVANE_CHUNK_CALL void scaledComplementPower (float* values, float y, float scale, int n) noexcept
{
    // All zero (the centred source again): every power is exactly 1.
    if (n > 0 && values[0] == 0.0f)
    {
        int notZero = 0;
        for (int i = 1; i < n; ++i)
            notZero |= values[i] != 0.0f ? 1 : 0;
        if (notZero == 0)
        {
            std::fill_n (values, n, scale);
            return;
        }
    }

#if MORVANE_ENGINE_LIBRARY_MATH
    for (int i = 0; i < n; ++i)
        values[i] = scale * std::pow (1.0f - values[i], y);
#else
    scaledComplementPowerBlock (values, y, scale, n);
#endif
}

float soundFieldTanh (float x) noexcept
{
    float value = x;
    soundFieldTanh (&value, 1);
    return value;
}

void soundFieldTanh (float* values, int n) noexcept
{
#if MORVANE_ENGINE_LIBRARY_MATH
    for (int i = 0; i < n; ++i)
        values[i] = std::tanh (values[i]);
#else
    tanhBlock (values, n);
#endif
}

} // namespace morvane
