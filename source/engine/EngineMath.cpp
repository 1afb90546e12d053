#include "EngineMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace morvane
{
namespace
{
    // The float bit pattern of sqrt (1/2): subtracting it before taking the exponent leaves a
    // mantissa m in [sqrt (1/2), sqrt (2)), where the logarithm series converges fastest.
    constexpr int32_t sqrtHalfBits = 0x3f3504f3;
    constexpr float smallestNormal = 1.17549435e-38f;
    constexpr double lowestExponent = -125.0;

    // ln (m) = 2 t (1 + t^2/3 + t^4/5 + ...), t = (m - 1) / (m + 1), |t| <= 0.1716: the terms
    // after t^10/11 add less than 1e-10 relative.
    constexpr double log2OfE = 1.4426950408889634;
    constexpr double logSeries[] { 1.0 / 11.0, 1.0 / 9.0, 1.0 / 7.0, 1.0 / 5.0, 1.0 / 3.0, 1.0 };

    // e^u for |u| <= ln (2) / 2 by its Taylor series up to u^9/9! (error below 1e-11). The last
    // entry is the constant term, which the tanh leaves out to keep e^u - 1 precise near 0.
    constexpr double lnTwo = 0.6931471805599453;
    constexpr double expSeries[] { 1.0 / 362880.0, 1.0 / 40320.0, 1.0 / 5040.0, 1.0 / 720.0, 1.0 / 120.0,
                                   1.0 / 24.0,     1.0 / 6.0,     1.0 / 2.0,    1.0,          1.0 };

    // Adding and subtracting 1.5 * 2^52 rounds a double of magnitude below 2^51 to the nearest integer.
    constexpr double roundingShift = 6755399441055744.0;

    // Past this magnitude tanh rounds to +-1 in float.
    constexpr double tanhSaturation = 10.0;
} // namespace

#if defined(__GNUC__)

    // Four lanes at a time with the compiler's vector types: two SSE2 registers per double vector,
    // or one AVX register in the AVX variants below. Each lane gets exactly the operations written,
    // rounded one by one (no contraction), so every variant and lane gives the same results.
    // The vectors never cross a call (everything that takes them is inlined), so the ABI note that
    // GCC gives for 32-byte vectors without AVX does not apply; it is reported at the end of the file.
    #pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
    typedef float Float4 __attribute__ ((vector_size (16)));
    typedef int32_t Int4 __attribute__ ((vector_size (16)));
    typedef uint32_t UInt4 __attribute__ ((vector_size (16)));
    typedef double Double4 __attribute__ ((vector_size (32)));

    constexpr Float4 splat (float x) noexcept { return Float4 { x, x, x, x }; }
    constexpr Double4 splat (double x) noexcept { return Double4 { x, x, x, x }; }

    __attribute__ ((always_inline)) inline Float4 load4 (const float* p) noexcept
    {
        Float4 v;
        std::memcpy (&v, p, sizeof v);
        return v;
    }

    __attribute__ ((always_inline)) inline void store4 (float* p, Float4 v) noexcept { std::memcpy (p, &v, sizeof v); }

    /** 2^whole as a float, for whole in -126 .. 127. */
    __attribute__ ((always_inline)) inline Float4 powerOfTwo (Double4 whole) noexcept
    {
        return (Float4) ((UInt4) (__builtin_convertvector (whole, Int4) + 127) << 23);
    }

    __attribute__ ((always_inline)) inline Float4 unitPower4 (Float4 x, Double4 y) noexcept
    {
        const Int4 bits = (Int4) (x > splat (smallestNormal) ? x : splat (smallestNormal));
        const Int4 e = (bits - sqrtHalfBits) >> 23; // arithmetic shift: the exponent keeps its sign
        const Double4 m = __builtin_convertvector ((Float4) ((UInt4) bits - ((UInt4) e << 23)), Double4);

        const Double4 t = (m - 1.0) / (m + 1.0);
        const Double4 t2 = t * t;
        Double4 series = splat (logSeries[0]);
        for (int i = 1; i < 6; ++i)
            series = series * t2 + logSeries[i];
        const Double4 logM = 2.0 * t * series;

        Double4 z = y * (__builtin_convertvector (e, Double4) + logM * log2OfE);
        z = z > lowestExponent ? z : splat (lowestExponent);
        const Double4 whole = (z + roundingShift) - roundingShift;
        const Double4 u = (z - whole) * lnTwo;
        Double4 p = splat (expSeries[0]);
        for (int i = 1; i < 10; ++i)
            p = p * u + expSeries[i];

        const Float4 result = __builtin_convertvector (p, Float4) * powerOfTwo (whole);
        return x > 0.0f ? result : splat (0.0f);
    }

    __attribute__ ((always_inline)) inline Float4 tanh4 (Float4 x) noexcept
    {
        // tanh |x| = q / (q + 2) with q = e^2|x| - 1, where q = 2^n (e^u - 1) + (2^n - 1).
        const Double4 wide = __builtin_convertvector (x, Double4);
        const Double4 magnitude = wide < 0.0 ? -wide : wide;
        const Double4 a = magnitude < tanhSaturation ? magnitude : splat (tanhSaturation);
        const Double4 z = 2.0 * a * log2OfE;
        const Double4 whole = (z + roundingShift) - roundingShift; // 0 .. 29
        const Double4 u = (z - whole) * lnTwo;
        Double4 p = splat (expSeries[0]);
        for (int i = 1; i < 9; ++i)
            p = p * u + expSeries[i];
        const Double4 fractionMinusOne = p * u;

        const Double4 scale = __builtin_convertvector (powerOfTwo (whole), Double4);
        const Double4 q = (scale - 1.0) + scale * fractionMinusOne;
        const Float4 result = __builtin_convertvector (q / (q + 2.0), Float4);
        const Float4 signedResult = (Int4) x < 0 ? -result : result; // the sign bit, so -0 stays -0
        return x == x ? signedResult : x;                              // NaN stays NaN
    }

    __attribute__ ((always_inline)) inline void unitPowerLoop (float* values, float y, int n) noexcept
    {
        const Double4 yd = splat (static_cast<double> (y));
        int i = 0;
        for (; i + 4 <= n; i += 4)
            store4 (values + i, unitPower4 (load4 (values + i), yd));
        if (i < n)
        {
            float rest[4] { 1.0f, 1.0f, 1.0f, 1.0f };
            std::memcpy (rest, values + i, sizeof (float) * static_cast<size_t> (n - i));
            store4 (rest, unitPower4 (load4 (rest), yd));
            std::memcpy (values + i, rest, sizeof (float) * static_cast<size_t> (n - i));
        }
    }

    void unitPowerDefault (float* values, float y, int n) noexcept { unitPowerLoop (values, y, n); }
    void tanhDefault (float* values) noexcept { store4 (values, tanh4 (load4 (values))); }

    #if defined(__x86_64__) || defined(__i386__)
    __attribute__ ((target ("avx"))) void unitPowerAvx (float* values, float y, int n) noexcept { unitPowerLoop (values, y, n); }
    __attribute__ ((target ("avx"))) void tanhAvx (float* values) noexcept { store4 (values, tanh4 (load4 (values))); }

    // Decided once when the library loads (AVX without FMA, so every product is still rounded on its
    // own); the check also confirms that the system saves the AVX registers.
    const bool processorHasAvx = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0;
    }();
    #endif

    void unitPowerBlock (float* values, float y, int n) noexcept
    {
    #if defined(__x86_64__) || defined(__i386__)
        if (processorHasAvx)
            return unitPowerAvx (values, y, n);
    #endif
        unitPowerDefault (values, y, n);
    }

    void tanhBlock (float* values) noexcept
    {
    #if defined(__x86_64__) || defined(__i386__)
        if (processorHasAvx)
            return tanhAvx (values);
    #endif
        tanhDefault (values);
    }
} // namespace

#else

// Other compilers: the same operations one value at a time.
namespace
{
    double powerOfTwo (double whole) noexcept { return std::ldexp (1.0, static_cast<int> (whole)); }

    float unitPowerOne (float x, float y) noexcept
    {
        const float base = x > smallestNormal ? x : smallestNormal;
        uint32_t bits;
        std::memcpy (&bits, &base, sizeof bits);
        const int32_t e = static_cast<int32_t> (bits - static_cast<uint32_t> (sqrtHalfBits)) >> 23;
        bits -= static_cast<uint32_t> (e) << 23;
        float mantissa;
        std::memcpy (&mantissa, &bits, sizeof mantissa);

        const double m = mantissa;
        const double t = (m - 1.0) / (m + 1.0);
        const double t2 = t * t;
        double series = logSeries[0];
        for (int i = 1; i < 6; ++i)
            series = series * t2 + logSeries[i];
        const double logM = 2.0 * t * series;

        double z = static_cast<double> (y) * (static_cast<double> (e) + logM * log2OfE);
        z = z > lowestExponent ? z : lowestExponent;
        const double whole = (z + roundingShift) - roundingShift;
        const double u = (z - whole) * lnTwo;
        double p = expSeries[0];
        for (int i = 1; i < 10; ++i)
            p = p * u + expSeries[i];

        const float result = static_cast<float> (p) * static_cast<float> (powerOfTwo (whole));
        return x > 0.0f ? result : 0.0f;
    }

    float tanhOne (float x) noexcept
    {
        const double magnitude = std::fabs (static_cast<double> (x));
        const double a = magnitude < tanhSaturation ? magnitude : tanhSaturation;
        const double z = 2.0 * a * log2OfE;
        const double whole = (z + roundingShift) - roundingShift;
        const double u = (z - whole) * lnTwo;
        double p = expSeries[0];
        for (int i = 1; i < 9; ++i)
            p = p * u + expSeries[i];
        const double fractionMinusOne = p * u;

        const double scale = powerOfTwo (whole);
        const double q = (scale - 1.0) + scale * fractionMinusOne;
        const auto result = static_cast<float> (q / (q + 2.0));
        const float signedResult = std::signbit (x) ? -result : result;
        return x == x ? signedResult : x;
    }

    void unitPowerBlock (float* values, float y, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            values[i] = unitPowerOne (values[i], y);
    }

    void tanhBlock (float* values) noexcept
    {
        for (int i = 0; i < 4; ++i)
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
    // is exactly 1 here and in the C library.
    int notOne = 0;
    for (int i = 0; i < n; ++i)
        notOne |= values[i] != 1.0f ? 1 : 0;
    if (notOne == 0)
        return;

#if MORVANE_ENGINE_LIBRARY_MATH
    for (int i = 0; i < n; ++i)
        values[i] = std::pow (values[i], y);
#else
    unitPowerBlock (values, y, n);
#endif
}

float soundFieldTanh (float x) noexcept
{
    float values[4] { x, x, x, x };
    soundFieldTanh4 (values);
    return values[0];
}

void soundFieldTanh4 (float* values) noexcept
{
#if MORVANE_ENGINE_LIBRARY_MATH
    for (int i = 0; i < 4; ++i)
        values[i] = std::tanh (values[i]);
#else
    tanhBlock (values);
#endif
}

} // namespace morvane
