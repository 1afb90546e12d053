#pragma once

#include <cstring>

namespace morvane
{

/** Number of consecutive samples that SampleLanes holds. */
inline constexpr int laneCount = 4;

/**
    Four consecutive samples handled as one value, for the block-wise loops. With GCC or Clang this is
    a vector type that the compiler maps onto one SSE2 register; elsewhere it is a plain array with
    element-wise operators. Each lane is computed with exactly the single-precision operation written,
    so the results equal a sample-by-sample loop.
*/
#if defined(__GNUC__)
typedef float SampleLanes __attribute__ ((vector_size (laneCount * sizeof (float))));
#else
struct SampleLanes
{
    float v[laneCount];

    float& operator[] (int i) noexcept { return v[i]; }
    float operator[] (int i) const noexcept { return v[i]; }

    template <typename Op>
    friend SampleLanes apply (const SampleLanes& a, const SampleLanes& b, Op op) noexcept
    {
        SampleLanes r;
        for (int i = 0; i < laneCount; ++i)
            r.v[i] = op (a.v[i], b.v[i]);
        return r;
    }
    friend SampleLanes operator+ (const SampleLanes& a, const SampleLanes& b) noexcept { return apply (a, b, [] (float x, float y) { return x + y; }); }
    friend SampleLanes operator- (const SampleLanes& a, const SampleLanes& b) noexcept { return apply (a, b, [] (float x, float y) { return x - y; }); }
    friend SampleLanes operator* (const SampleLanes& a, const SampleLanes& b) noexcept { return apply (a, b, [] (float x, float y) { return x * y; }); }
};
#endif

/** The same value in every lane (no arithmetic, so a negative zero stays negative). */
inline SampleLanes splatLanes (float x) noexcept
{
    return SampleLanes { x, x, x, x };
}

/** Reads laneCount samples from any address. */
inline SampleLanes loadLanes (const float* p) noexcept
{
    SampleLanes v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

/** Writes laneCount samples to any address. */
inline void storeLanes (float* p, SampleLanes v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

} // namespace morvane
