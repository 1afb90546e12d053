#include "UnitPower.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
    #define MORVANE_UNIT_POWER_SSE2 1
#else
    #define MORVANE_UNIT_POWER_SSE2 0
#endif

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

    // 2^f = e^(f ln 2) for |f| <= 1/2 by its Taylor series up to u^9/9!, u = f ln 2 (error below 1e-11).
    constexpr double lnTwo = 0.6931471805599453;
    constexpr double expSeries[] { 1.0 / 362880.0, 1.0 / 40320.0, 1.0 / 5040.0, 1.0 / 720.0, 1.0 / 120.0,
                                   1.0 / 24.0,     1.0 / 6.0,     1.0 / 2.0,    1.0,          1.0 };

    // Adding and subtracting 1.5 * 2^52 rounds a double of magnitude below 2^51 to the nearest integer.
    constexpr double roundingShift = 6755399441055744.0;

    uint32_t bitsOf (float x) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return bits;
    }

    float floatOf (uint32_t bits) noexcept
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        return x;
    }
} // namespace

float unitPower (float x, float y) noexcept
{
    if (! (x > 0.0f))
        return 0.0f;

    const uint32_t bits = bitsOf (x < smallestNormal ? smallestNormal : x);
    const int32_t e = static_cast<int32_t> (bits - static_cast<uint32_t> (sqrtHalfBits)) >> 23;
    const float m = floatOf (bits - (static_cast<uint32_t> (e) << 23));

    const double md = m;
    const double t = (md - 1.0) / (md + 1.0);
    const double t2 = t * t;
    double series = logSeries[0];
    for (int i = 1; i < 6; ++i)
        series = series * t2 + logSeries[i];
    const double logM = 2.0 * t * series;

    double z = static_cast<double> (y) * (static_cast<double> (e) + logM * log2OfE);
    z = z < lowestExponent ? lowestExponent : z;
    const double whole = (z + roundingShift) - roundingShift;
    const double u = (z - whole) * lnTwo;
    double p = expSeries[0];
    for (int i = 1; i < 10; ++i)
        p = p * u + expSeries[i];

    const auto n = static_cast<int32_t> (whole);
    const float scale = floatOf (static_cast<uint32_t> (n + 127) << 23);
    return static_cast<float> (p) * scale;
}

#if MORVANE_UNIT_POWER_SSE2
namespace
{
    /** The double-precision part of unitPower for two lanes: 2^(y * log2 m + y * e), before scaling. */
    inline void powerPair (__m128d m, __m128d e, __m128d y, __m128d& fraction, __m128d& whole) noexcept
    {
        const __m128d one = _mm_set1_pd (1.0);
        const __m128d t = _mm_div_pd (_mm_sub_pd (m, one), _mm_add_pd (m, one));
        const __m128d t2 = _mm_mul_pd (t, t);
        __m128d series = _mm_set1_pd (logSeries[0]);
        for (int i = 1; i < 6; ++i)
            series = _mm_add_pd (_mm_mul_pd (series, t2), _mm_set1_pd (logSeries[i]));
        const __m128d logM = _mm_mul_pd (_mm_mul_pd (_mm_set1_pd (2.0), t), series);

        __m128d z = _mm_mul_pd (y, _mm_add_pd (e, _mm_mul_pd (logM, _mm_set1_pd (log2OfE))));
        z = _mm_max_pd (z, _mm_set1_pd (lowestExponent));
        const __m128d shift = _mm_set1_pd (roundingShift);
        whole = _mm_sub_pd (_mm_add_pd (z, shift), shift);
        const __m128d u = _mm_mul_pd (_mm_sub_pd (z, whole), _mm_set1_pd (lnTwo));
        __m128d p = _mm_set1_pd (expSeries[0]);
        for (int i = 1; i < 10; ++i)
            p = _mm_add_pd (_mm_mul_pd (p, u), _mm_set1_pd (expSeries[i]));
        fraction = p;
    }

    inline __m128 unitPower4 (__m128 x, __m128d y) noexcept
    {
        const __m128i bits = _mm_castps_si128 (_mm_max_ps (x, _mm_set1_ps (smallestNormal)));
        const __m128i e = _mm_srai_epi32 (_mm_sub_epi32 (bits, _mm_set1_epi32 (sqrtHalfBits)), 23);
        const __m128 m = _mm_castsi128_ps (_mm_sub_epi32 (bits, _mm_slli_epi32 (e, 23)));

        __m128d fractionLow, wholeLow, fractionHigh, wholeHigh;
        powerPair (_mm_cvtps_pd (m), _mm_cvtepi32_pd (e), y, fractionLow, wholeLow);
        powerPair (_mm_cvtps_pd (_mm_movehl_ps (m, m)), _mm_cvtepi32_pd (_mm_shuffle_epi32 (e, 0xee)), y, fractionHigh, wholeHigh);

        const __m128 fraction = _mm_movelh_ps (_mm_cvtpd_ps (fractionLow), _mm_cvtpd_ps (fractionHigh));
        const __m128i n = _mm_unpacklo_epi64 (_mm_cvttpd_epi32 (wholeLow), _mm_cvttpd_epi32 (wholeHigh));
        const __m128 scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (n, _mm_set1_epi32 (127)), 23));
        return _mm_and_ps (_mm_mul_ps (fraction, scale), _mm_cmpgt_ps (x, _mm_setzero_ps()));
    }
} // namespace
#endif

void unitPower (float* values, float y, int n) noexcept
{
    // A centred source (equal inputs, as in every LCR output) gives bases of exactly 1, whose power
    // is exactly 1 here and in the C library.
    int notOne = 0;
    for (int i = 0; i < n; ++i)
        notOne |= values[i] != 1.0f ? 1 : 0;
    if (notOne == 0)
        return;

#if MORVANE_ENGINE_LIBRARY_POW
    for (int i = 0; i < n; ++i)
        values[i] = std::pow (values[i], y);
#else
    int i = 0;
    #if MORVANE_UNIT_POWER_SSE2
    const __m128d yd = _mm_set1_pd (static_cast<double> (y));
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps (values + i, unitPower4 (_mm_loadu_ps (values + i), yd));
    #endif
    for (; i < n; ++i)
        values[i] = unitPower (values[i], y);
#endif
}

} // namespace morvane
