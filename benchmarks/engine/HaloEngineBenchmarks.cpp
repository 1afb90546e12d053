#include "engine/EngineMath.h"
#include "engine/SignalPath.h"
#if MORVANE_BENCHMARK_REFERENCE
#include "ReferenceSignalPath.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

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

/** Flushes denormals for the benchmark's lifetime, as the processor does for each audio callback. */
struct FlushDenormals
{
#if defined(__SSE__) || defined(_M_X64)
    FlushDenormals() { _mm_setcsr (_mm_getcsr() | 0x8040); }
    ~FlushDenormals() { _mm_setcsr (saved); }
    unsigned saved = _mm_getcsr();
#endif
};

// Reports time per processed sample alongside the usual per-iteration figures.
void setPerSampleCounters (benchmark::State& state)
{
    const auto samples = static_cast<double> (state.iterations()) * blockSize;
    state.SetItemsProcessed (static_cast<int64_t> (samples));
    state.counters["time_per_sample"] =
        benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** Runs process (offset, length) over the block in chunks as long as the engine takes at once. */
template <typename Process>
void inChunks (Process&& process)
{
    for (int start = 0; start < blockSize; start += morvane::maxChunkSamples)
        process (start, std::min (morvane::maxChunkSamples, blockSize - start));
}

void haloDiffuser (benchmark::State& state)
{
    const FlushDenormals flush;
    morvane::HaloDiffuser diffuser;
    diffuser.prepare (sampleRate, 0, static_cast<int> (state.range (0)));
    diffuser.diffusion = 0.75f;
    diffuser.reflections = 0.5f;
    const auto input = makeNoise (1u);
    std::vector<float> output (blockSize);

    for (auto _ : state)
    {
        inChunks ([&] (int start, int n) { diffuser.processChunk (input.data() + start, output.data() + start, n); });
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }

    setPerSampleCounters (state);
}

/** The centre weight's power over whole chunks of distances in 0..1 (the power of their complements,
    scaled), as the centre generator runs it. */
void unitPowerChunks (benchmark::State& state)
{
    const FlushDenormals flush;
    auto bases = makeNoise (3u);
    for (auto& x : bases)
        x = std::abs (x) * 2.0f;
    std::vector<float> values (blockSize);

    for (auto _ : state)
    {
        inChunks (
            [&] (int start, int n)
            {
                std::copy_n (bases.data() + start, n, values.data() + start);
                morvane::scaledComplementPower (values.data() + start, 1.048f, 0.99895f, n);
            });
        benchmark::DoNotOptimize (values.data());
        benchmark::ClobberMemory();
    }

    setPerSampleCounters (state);
}

void centerAnchorGenerator (benchmark::State& state)
{
    const FlushDenormals flush;
    morvane::CenterAnchorGenerator generator;
    const auto quality = static_cast<int> (state.range (0));
    generator.prepare (sampleRate, quality);
    morvane::CenterAnchorGenerator::Settings generatorSettings; // the rest at the parameters' defaults
    generatorSettings.air = 0.5f;
    generatorSettings.reflections = 0.5f;
    generatorSettings.quality = quality;
    generator.setParameters (generatorSettings);
    const auto left = makeNoise (2u);
    const auto right = makeNoise (3u);
    std::vector<float> l (blockSize), r (blockSize), w (blockSize);

    for (auto _ : state)
    {
        inChunks (
            [&] (int start, int n)
            {
                generator.processChunk (left.data() + start, right.data() + start, l.data() + start, r.data() + start,
                                        w.data() + start, n);
            });
        benchmark::DoNotOptimize (l.data());
        benchmark::ClobberMemory();
    }

    setPerSampleCounters (state);
}

void offCenterGenerator (benchmark::State& state)
{
    const FlushDenormals flush;
    morvane::OffCenterGenerator generator;
    const auto quality = static_cast<int> (state.range (0));
    generator.prepare (sampleRate, quality);
    morvane::OffCenterGenerator::Settings generatorSettings; // the rest at the parameters' defaults
    generatorSettings.offCenterBlur = 0.6f;
    generatorSettings.air = 0.5f;
    generatorSettings.reflections = 0.5f;
    generatorSettings.quality = quality;
    generator.setParameters (generatorSettings);
    const auto left = makeNoise (4u);
    const auto right = makeNoise (5u);
    const std::vector<float> centerWeights (blockSize, 0.4f);
    std::vector<float> l (blockSize), r (blockSize), w (blockSize);

    for (auto _ : state)
    {
        inChunks (
            [&] (int start, int n)
            {
                generator.processChunk (left.data() + start, right.data() + start, centerWeights.data() + start,
                                        l.data() + start, r.data() + start, w.data() + start, n);
            });
        benchmark::DoNotOptimize (l.data());
        benchmark::ClobberMemory();
    }

    setPerSampleCounters (state);
}

/**
    The whole signal path for stereo in and out at the processor's default settings (Air 0), with the
    engine's types (found by argument-dependent lookup) or those of the per-sample reference engine.
*/
template <typename Center, typename OffCenter, typename Mix>
void runSignalPath (benchmark::State& state)
{
    const FlushDenormals flush;
    const auto quality = static_cast<int> (state.range (0));
    Center center;
    OffCenter offCenter;
    morvane::SoundFieldAnalysis analysis;
    morvane::HaloBlockScratch scratch; // the reference engine has no use for it
    center.prepare (sampleRate, quality);
    offCenter.prepare (sampleRate, quality);
    analysis.setSampleRate (sampleRate);
    if constexpr (std::is_same_v<Center, morvane::CenterAnchorGenerator>)
    {
        morvane::CenterAnchorGenerator::Settings centerSettings;
        centerSettings.centerSensitivity = 0.65f;
        centerSettings.transientProtect = 0.35f;
        centerSettings.air = 0.0f;
        centerSettings.haloHpfHz = 420.0f;
        centerSettings.diffusion = 0.55f;
        centerSettings.reflections = 0.18f;
        centerSettings.quality = quality;
        center.setParameters (centerSettings);
        morvane::OffCenterGenerator::Settings offCenterSettings;
        offCenterSettings.offCenterBlur = 0.6f;
        offCenterSettings.spread = 0.45f;
        offCenterSettings.air = 0.0f;
        offCenterSettings.haloHpfHz = 420.0f;
        offCenterSettings.diffusion = 0.55f;
        offCenterSettings.reflections = 0.18f;
        offCenterSettings.quality = quality;
        offCenter.setParameters (offCenterSettings);
    }
    else
    {
        // The reference generators take the values in a row.
        center.setParameters (0.65f, 0.35f, 0.0f, 420.0f, 0.55f, 0.18f, quality);
        offCenter.setParameters (0.6f, 0.45f, 0.55f, 0.18f, 420.0f, 0.0f, quality);
    }
    Mix mix;
    mix.amount = 0.25f;
    mix.centerBlur = 0.4f;
    mix.offCenterBlur = 0.6f;
    mix.mix = 1.0f;
    const auto block = makeBlockConstants (mix, 2, 2);

    const auto left = makeNoise (6u);
    const auto right = makeNoise (7u);
    std::vector<float> l (blockSize), r (blockSize);
    float* channels[] { l.data(), r.data() };

    for (auto _ : state)
    {
        std::copy (left.begin(), left.end(), l.begin());
        std::copy (right.begin(), right.end(), r.begin());
        if constexpr (std::is_same_v<Center, morvane::CenterAnchorGenerator>)
            processHaloBlock (block, channels, 2, blockSize, center, offCenter, analysis, scratch);
        else
            processHaloBlock (block, channels, 2, blockSize, center, offCenter, analysis);
        benchmark::DoNotOptimize (l.data());
        benchmark::ClobberMemory();
    }

    setPerSampleCounters (state);
}

void signalPath (benchmark::State& state)
{
    runSignalPath<morvane::CenterAnchorGenerator, morvane::OffCenterGenerator, morvane::MixParameters> (state);
}

#if MORVANE_BENCHMARK_REFERENCE
void signalPathReference (benchmark::State& state)
{
    runSignalPath<morvane::reference::CenterAnchorGenerator, morvane::reference::OffCenterGenerator,
                  morvane::reference::MixParameters> (state);
}
#endif

} // namespace

// Argument: quality index, 0 Low, 1 Standard, 2 High.
BENCHMARK (haloDiffuser)->DenseRange (0, 2);
BENCHMARK (unitPowerChunks);
BENCHMARK (centerAnchorGenerator)->DenseRange (0, 2);
BENCHMARK (offCenterGenerator)->DenseRange (0, 2);
BENCHMARK (signalPath)->DenseRange (0, 2);
#if MORVANE_BENCHMARK_REFERENCE
BENCHMARK (signalPathReference)->DenseRange (0, 2);
#endif

BENCHMARK_MAIN();
