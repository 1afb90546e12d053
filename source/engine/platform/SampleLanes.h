#pragma once

#include <cstring>

namespace morvane
{

/**
    `lanes` consecutive samples handled as one value, for the block-wise loops. With GCC or Clang this
    is a vector type that the compiler maps onto the target's vector registers (four lanes fill an SSE2
    register, eight an AVX2 register); elsewhere it is a plain array with element-wise operators. Each
    lane is computed with exactly the single-precision operation written, so the results equal a
    sample-by-sample loop.
*/
#if defined(__GNUC__)
template <int lanes>
struct SampleLanes
{
    typedef float Type __attribute__ ((vector_size (lanes * sizeof (float))));
};

// The helpers below are always inlined, so an eight-lane vector never crosses a call between code
// built for different instruction sets; GCC's note about the ABI of such calls does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
#define MORVANE_LANES_INLINE __attribute__ ((always_inline)) inline
#else
template <int lanes>
struct SampleLanes
{
    struct Type
    {
        float v[lanes];

        float& operator[] (int i) noexcept { return v[i]; }
        float operator[] (int i) const noexcept { return v[i]; }

        template <typename Op>
        static Type apply (const Type& a, const Type& b, Op op) noexcept
        {
            Type r;
            for (int i = 0; i < lanes; ++i)
                r.v[i] = op (a.v[i], b.v[i]);
            return r;
        }
        friend Type operator+ (const Type& a, const Type& b) noexcept
        {
            return apply (a, b, [] (float x, float y) { return x + y; });
        }
        friend Type operator- (const Type& a, const Type& b) noexcept
        {
            return apply (a, b, [] (float x, float y) { return x - y; });
        }
        friend Type operator* (const Type& a, const Type& b) noexcept
        {
            return apply (a, b, [] (float x, float y) { return x * y; });
        }
    };
};
#define MORVANE_LANES_INLINE inline
#endif

/** The same value in every lane (no arithmetic, so a negative zero stays negative). */
template <typename Lanes>
MORVANE_LANES_INLINE Lanes splatLanes (float x) noexcept
{
    Lanes v;
    for (int i = 0; i < static_cast<int> (sizeof (Lanes) / sizeof (float)); ++i)
        v[i] = x;
    return v;
}

/** Reads a full set of lanes from any address. */
template <typename Lanes>
MORVANE_LANES_INLINE Lanes loadLanes (const float* p) noexcept
{
    Lanes v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

/** Writes a full set of lanes to any address. */
template <typename Lanes>
MORVANE_LANES_INLINE void storeLanes (float* p, const Lanes& v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

} // namespace morvane
