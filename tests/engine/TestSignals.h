#pragma once

#include <cstdint>
#include <vector>

namespace morvane::test
{

/** Deterministic white noise in -amplitude..amplitude, identical on every platform. */
inline std::vector<float> makeNoise (int numSamples, uint32_t seed, float amplitude = 0.5f)
{
    std::vector<float> out (static_cast<size_t> (numSamples));
    uint32_t state = seed;
    for (auto& x : out)
    {
        state = state * 1103515245u + 12345u;
        x = amplitude * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

} // namespace morvane::test
