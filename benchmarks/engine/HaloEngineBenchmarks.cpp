#include "engine/CenterAnchorGenerator.h"
#include "engine/OffCenterGenerator.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 4096;

std::vector<float> makeNoise (uint32_t seed)
{
    std::vector<float> out (blockSize);
    for (auto& x : out)
    {
        seed = seed * 1664525u + 1013904223u;
        x = 0.5f * (static_cast<float> (seed >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

// Reports time per processed sample alongside the usual per-iteration figures.
void setPerSampleCounters (benchmark::State& state)
{
    const auto samples = static_cast<double> (state.iterations()) * blockSize;
    state.SetItemsProcessed (static_cast<int64_t> (samples));
    state.counters["time_per_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void haloDiffuser (benchmark::State& state)
{
    morvane::HaloDiffuser diffuser;
    diffuser.prepare (sampleRate, 0, static_cast<int> (state.range (0)));
    diffuser.diffusion = 0.75f;
    diffuser.reflections = 0.5f;
    const auto input = makeNoise (1u);

    for (auto _ : state)
        for (const float x : input)
            benchmark::DoNotOptimize (diffuser.processSample (x));

    setPerSampleCounters (state);
}

void centerAnchorGenerator (benchmark::State& state)
{
    morvane::CenterAnchorGenerator generator;
    const auto quality = static_cast<int> (state.range (0));
    generator.prepare (sampleRate, quality);
    generator.setParameters (0.65f, 0.35f, 0.5f, 350.0f, 0.75f, 0.5f, quality);
    const auto left = makeNoise (2u);
    const auto right = makeNoise (3u);

    for (auto _ : state)
        for (size_t n = 0; n < left.size(); ++n)
        {
            float l = 0.0f, r = 0.0f, w = 0.0f;
            generator.processSample (left[n], right[n], l, r, w);
            benchmark::DoNotOptimize (l);
            benchmark::DoNotOptimize (r);
            benchmark::DoNotOptimize (w);
        }

    setPerSampleCounters (state);
}

void offCenterGenerator (benchmark::State& state)
{
    morvane::OffCenterGenerator generator;
    const auto quality = static_cast<int> (state.range (0));
    generator.prepare (sampleRate, quality);
    generator.setParameters (0.6f, 0.5f, 0.75f, 0.5f, 350.0f, 0.5f, quality);
    const auto left = makeNoise (4u);
    const auto right = makeNoise (5u);

    for (auto _ : state)
        for (size_t n = 0; n < left.size(); ++n)
        {
            float l = 0.0f, r = 0.0f, w = 0.0f;
            generator.processSample (left[n], right[n], 0.4f, l, r, w);
            benchmark::DoNotOptimize (l);
            benchmark::DoNotOptimize (r);
            benchmark::DoNotOptimize (w);
        }

    setPerSampleCounters (state);
}

} // namespace

// Argument: quality index, 0 Low, 1 Standard, 2 High.
BENCHMARK (haloDiffuser)->DenseRange (0, 2);
BENCHMARK (centerAnchorGenerator)->DenseRange (0, 2);
BENCHMARK (offCenterGenerator)->DenseRange (0, 2);

BENCHMARK_MAIN();
