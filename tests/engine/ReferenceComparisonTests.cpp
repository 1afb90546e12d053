// Compares the engine's block-wise signal path with the straightforward per-sample engine kept in
// reference/: every quality, layout and output mode, at several sample rates, with block sizes from
// 1 sample up and settings that change at block boundaries (quality and Air included).
//
// Only the centre weight's power function and the chart's tanh may differ from the C library's: the
// samples by at most 1e-6 of full scale. Where the power cannot change a sample (both generator
// inputs equal, as in every LCR output) the samples must be identical, and in the build whose engine
// uses the library's functions (MORVANE_ENGINE_LIBRARY_MATH) every output sample, analysis point and
// generator state must be.

#include "engine/SignalPath.h"
#include "reference/ReferenceSignalPath.h"
#include "TestSignals.h"
#include "GeneratorSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
#if MORVANE_ENGINE_LIBRARY_MATH
constexpr bool libraryMath = true;
#else
constexpr bool libraryMath = false;
#endif

constexpr float sampleTolerance = 1.0e-6f;
// The chart scales samples by 2.2 before its tanh, which may itself be 2.5e-7 off.
constexpr float pointTolerance = 2.2f * sampleTolerance + 2.5e-7f;

/** One block's parameter values, as the processor would read them. */
struct Settings
{
    float amount = 0.25f;
    float sourcePan = 0.0f;
    float centerBlur = 0.4f;
    float offCenterBlur = 0.6f;
    float centerSensitivity = 0.65f;
    float haloHpf = 420.0f;
    float diffusion = 0.55f;
    float reflections = 0.18f;
    float spread = 0.45f;
    float transientProtect = 0.35f;
    float outputGain = 0.0f;
    float mix = 1.0f;
    int quality = 1;
    float outputMode = 0.0f;
    float air = 0.0f;
};

/** The engine's generators take named settings; the reference ones take the values in a row. */
void applySettings (morvane::CenterAnchorGenerator& g, const Settings& s, int quality)
{
    g.setParameters (morvane::test::centerSettings (s.centerSensitivity, s.transientProtect, s.air, s.haloHpf,
                                                    s.diffusion, s.reflections, quality));
}

void applySettings (morvane::OffCenterGenerator& g, const Settings& s, int quality)
{
    g.setParameters (morvane::test::offCenterSettings (s.offCenterBlur, s.spread, s.air, s.haloHpf, s.diffusion,
                                                       s.reflections, quality));
}

void applySettings (morvane::reference::CenterAnchorGenerator& g, const Settings& s, int quality)
{
    g.setParameters (s.centerSensitivity, s.transientProtect, s.air, s.haloHpf, s.diffusion, s.reflections, quality);
}

void applySettings (morvane::reference::OffCenterGenerator& g, const Settings& s, int quality)
{
    g.setParameters (s.offCenterBlur, s.spread, s.diffusion, s.reflections, s.haloHpf, s.air, quality);
}

/** Both generators, the analysis and the per-block control update, for either engine (found by argument-dependent lookup). */
template <typename Center, typename OffCenter, typename Mix>
struct Engine
{
    void prepare (double rate, int newQuality)
    {
        sampleRate = rate;
        quality = newQuality;
        center.prepare (rate, quality);
        offCenter.prepare (rate, quality);
        analysis.setSampleRate (rate);
        analysis.reset();
    }

    void processBlock (const Settings& s, float* const* channels, int numChannels, int numSamples, int numIn,
                       int numOut)
    {
        if (s.quality != quality)
        {
            quality = s.quality;
            center.prepare (sampleRate, quality);
            offCenter.prepare (sampleRate, quality);
        }
        applySettings (center, s, quality);
        applySettings (offCenter, s, quality);

        Mix mix;
        mix.amount = s.amount;
        mix.sourcePan = s.sourcePan;
        mix.centerBlur = s.centerBlur;
        mix.offCenterBlur = s.offCenterBlur;
        mix.outputGainDb = s.outputGain;
        mix.mix = s.mix;
        mix.outputMode = s.outputMode;
        const auto block = makeBlockConstants (mix, numIn, numOut);
        if constexpr (std::is_same_v<Center, morvane::CenterAnchorGenerator>)
            processHaloBlock (block, channels, numChannels, numSamples, center, offCenter, analysis, scratch);
        else
            processHaloBlock (block, channels, numChannels, numSamples, center, offCenter, analysis);
    }

    double sampleRate = 48000.0;
    int quality = 1;
    Center center;
    OffCenter offCenter;
    morvane::SoundFieldAnalysis analysis;
    morvane::HaloBlockScratch scratch; // the reference engine has no use for it
};

using OptimisedEngine = Engine<morvane::CenterAnchorGenerator, morvane::OffCenterGenerator, morvane::MixParameters>;
using ReferenceEngine = Engine<morvane::reference::CenterAnchorGenerator, morvane::reference::OffCenterGenerator,
                               morvane::reference::MixParameters>;

struct Layout
{
    const char* name;
    int numIn;
    int numOut;
};

constexpr std::array<Layout, 4> layouts {
    { { "mono to stereo", 1, 2 }, { "stereo to stereo", 2, 2 }, { "mono to LCR", 1, 3 }, { "LCR to LCR", 3, 3 } }
};

/** How two runs may differ at one value: not at all, or by the power function's allowance. */
struct Comparison
{
    float tolerance = 0.0f;
    int mismatches = 0;
    float largestDifference = 0.0f;
    std::string firstMismatch;

    void check (float optimised, float reference, const std::string& where)
    {
        const bool bothNaN = std::isnan (optimised) && std::isnan (reference);
        bool same = bothNaN || std::memcmp (&optimised, &reference, sizeof (float)) == 0;
        if (! same)
        {
            const float difference = std::abs (optimised - reference);
            largestDifference = std::isnan (difference) ? std::numeric_limits<float>::infinity()
                                                        : std::max (largestDifference, difference);
            same = difference <= tolerance; // false for any NaN or infinity that differs
        }

        if (! same && mismatches++ == 0)
            firstMismatch = where + ": " + std::to_string (optimised) + " vs " + std::to_string (reference);
    }
};

/** A source with correlated and uncorrelated stretches, silence, onsets and a few non-finite samples. */
std::vector<std::vector<float>> makeSource (int numChannels, int numSamples, uint32_t seed)
{
    const auto common = morvane::test::makeNoise (numSamples, seed, 0.5f);
    std::vector<std::vector<float>> channels;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto own = morvane::test::makeNoise (numSamples, seed * 7u + static_cast<uint32_t> (ch) + 1u, 0.5f);
        for (int i = 0; i < numSamples; ++i)
        {
            const int section = (i * 8) / numSamples;
            float& x = own[static_cast<size_t> (i)];
            const float c = common[static_cast<size_t> (i)];
            switch (section)
            {
                case 0: x = c; break;                                     // identical channels
                case 1: x = 0.7f * c + 0.3f * x; break;                   // mostly centred
                case 2: x = (ch == 0) ? x : 0.0f; break;                  // one side only
                case 3: x = 0.0f; break;                                  // silence
                case 4: x = (i % 700 < 20) ? 0.9f * c : 0.01f * x; break; // onsets
                case 5: x = (ch == 1) ? -c : c; break;                    // opposite channels
                default: break;                                           // independent noise
            }
        }
        channels.push_back (std::move (own));
    }

    // Non-finite input must reach neither engine's feedback paths.
    const auto at = [numSamples] (int eighth, int offset)
    { return static_cast<size_t> (eighth * numSamples / 8 + offset); };
    channels[0][at (6, 11)] = std::numeric_limits<float>::quiet_NaN();
    channels.back()[at (6, 40)] = std::numeric_limits<float>::infinity();
    channels[0][at (7, 3)] = -std::numeric_limits<float>::infinity();
    channels[0][at (1, 5)] = 3.0e38f; // finite, but the source-pan gain overflows it
    return channels;
}

/** Settings for block b: a cycle of changes, with Air and quality switched on and off across boundaries. */
Settings settingsForBlock (int b, int quality, float outputMode)
{
    Settings s;
    s.quality = quality;
    s.outputMode = outputMode;
    switch (b % 7)
    {
        case 0: break;
        case 1:
            s.air = 0.8f;
            s.spread = 1.0f;
            s.centerSensitivity = 0.0f;
            break;
        case 2:
            s.air = 0.35f;
            s.mix = 0.5f;
            s.sourcePan = -0.6f;
            s.outputGain = 6.0f;
            s.transientProtect = 1.0f;
            break;
        case 3:
            s.air = 1.0f;
            s.diffusion = 1.0f;
            s.reflections = 1.0f;
            s.haloHpf = 1600.0f;
            s.centerSensitivity = 1.0f;
            break;
        case 4:
            s.amount = 1.0f;
            s.centerBlur = 1.0f;
            s.offCenterBlur = 1.0f;
            s.sourcePan = 1.0f;
            s.mix = 0.0f;
            break;
        case 5:
            s.diffusion = 0.0f;
            s.reflections = 0.0f;
            s.haloHpf = 120.0f;
            s.spread = 0.0f;
            s.outputGain = -24.0f;
            break;
        case 6:
            s.air = 0.5f;
            s.sourcePan = 0.25f;
            break;
        default: break;
    }
    // One stretch runs at the next quality, so both engines re-prepare twice mid-stream.
    if (b >= 11 && b < 15)
        s.quality = (quality + 1) % morvane::numHaloQualities;
    return s;
}

constexpr std::array<int, 12> blockSizes { 512, 1, 64, 7, 2048, 333, 3, 128, 1000, 2, 47, 256 };

struct RunResult
{
    Comparison samples;
    Comparison points;
    Comparison state;
};

/** Runs both engines through the same blocks and compares every output sample, point and state value. */
RunResult runBoth (double sampleRate, const Layout& layout, int quality, float outputMode, int numSamples)
{
    const int numChannels = layout.numOut;
    const auto source =
        makeSource (layout.numIn, numSamples, 1234u + static_cast<uint32_t> (quality * 10 + layout.numOut));

    OptimisedEngine optimised;
    ReferenceEngine reference;
    optimised.prepare (sampleRate, quality);
    reference.prepare (sampleRate, quality);

    // Equal generator inputs (every LCR output) make the centre weight's power exact.
    const bool exactPower = libraryMath || layout.numOut == 3;
    RunResult result;
    result.samples.tolerance = exactPower ? 0.0f : sampleTolerance;
    result.state.tolerance = exactPower ? 0.0f : sampleTolerance;
    result.points.tolerance = libraryMath ? 0.0f : pointTolerance;

    std::vector<std::vector<float>> optimisedBuffer (static_cast<size_t> (numChannels));
    std::vector<std::vector<float>> referenceBuffer (static_cast<size_t> (numChannels));

    int position = 0;
    for (int b = 0; position < numSamples; ++b)
    {
        const int n = std::min (blockSizes[static_cast<size_t> (b) % blockSizes.size()], numSamples - position);
        std::vector<float*> optimisedPointers, referencePointers;
        for (size_t ch = 0; ch < static_cast<size_t> (numChannels); ++ch)
        {
            auto& o = optimisedBuffer[ch];
            auto& r = referenceBuffer[ch];
            o.assign (static_cast<size_t> (n), 0.0f);
            if (ch < source.size())
                std::copy_n (source[ch].begin() + position, n, o.begin());
            r = o;
            optimisedPointers.push_back (o.data());
            referencePointers.push_back (r.data());
        }

        // A negative mode steps through all four, one block each.
        const auto settings =
            settingsForBlock (b, quality, outputMode < 0.0f ? static_cast<float> (b % 4) : outputMode);
        optimised.processBlock (settings, optimisedPointers.data(), numChannels, n, layout.numIn, layout.numOut);
        reference.processBlock (settings, referencePointers.data(), numChannels, n, layout.numIn, layout.numOut);

        for (size_t ch = 0; ch < static_cast<size_t> (numChannels); ++ch)
            for (int i = 0; i < n; ++i)
                result.samples.check (optimisedBuffer[ch][static_cast<size_t> (i)],
                                      referenceBuffer[ch][static_cast<size_t> (i)],
                                      "channel " + std::to_string (ch) + ", sample " + std::to_string (position + i));
        position += n;
    }

    for (const bool output : { false, true })
    {
        const auto o = optimised.analysis.getPoints (output);
        const auto r = reference.analysis.getPoints (output);
        for (size_t i = 0; i < o.size(); ++i)
        {
            const auto where = std::string (output ? "output" : "input") + " point " + std::to_string (i);
            result.points.check (o[i].x, r[i].x, where + " x");
            result.points.check (o[i].y, r[i].y, where + " y");
            result.points.check (o[i].level, r[i].level, where + " level");
        }
    }
    result.points.check (static_cast<float> (optimised.analysis.getWriteIndex()),
                         static_cast<float> (reference.analysis.getWriteIndex()), "point write index");

    auto& state = result.state;
    const auto& oc = optimised.center;
    const auto& rc = reference.center;
    state.check (oc.getCenterWeight(), rc.getCenterWeight(), "centre weight");
    state.check (oc.getSlowEnvelope(), rc.getSlowEnvelope(), "slow envelope");
    state.check (oc.getFastEnvelope(), rc.getFastEnvelope(), "fast envelope");
    state.check (oc.getDriftA(), rc.getDriftA(), "centre drift A");
    state.check (oc.getDriftB(), rc.getDriftB(), "centre drift B");
    state.check (oc.getDriftTargetA(), rc.getDriftTargetA(), "centre drift target A");
    state.check (static_cast<float> (oc.getDriftCountdown()), static_cast<float> (rc.getDriftCountdown()),
                 "centre countdown");
    state.check (static_cast<float> (oc.getRandomState() == rc.getRandomState()), 1.0f, "centre random state");
    const auto& oo = optimised.offCenter;
    const auto& ro = reference.offCenter;
    state.check (oo.getOffCenterWeight(), ro.getOffCenterWeight(), "off-centre weight");
    state.check (oo.getDriftA(), ro.getDriftA(), "off-centre drift A");
    state.check (oo.getDriftB(), ro.getDriftB(), "off-centre drift B");
    state.check (static_cast<float> (oo.getDriftCountdown()), static_cast<float> (ro.getDriftCountdown()),
                 "off-centre countdown");
    state.check (static_cast<float> (oo.getRandomState() == ro.getRandomState()), 1.0f, "off-centre random state");
    for (int i = 0; i < oc.getDiffuserLeft().getStageCount(); ++i)
        state.check (static_cast<float> (oc.getDiffuserLeft().getStage (i).getWriteIndex()),
                     static_cast<float> (rc.getDiffuserLeft().getStage (i).getWriteIndex()),
                     "stage " + std::to_string (i) + " write index");
    for (int j = 0; j < oo.getDiffuserRight().getTapCount(); ++j)
        state.check (static_cast<float> (oo.getDiffuserRight().getTap (j).getWriteIndex()),
                     static_cast<float> (ro.getDiffuserRight().getTap (j).getWriteIndex()),
                     "tap " + std::to_string (j) + " write index");
    return result;
}

void expectMatch (const RunResult& r)
{
    EXPECT_EQ (r.samples.mismatches, 0) << "first: " << r.samples.firstMismatch << ", largest difference "
                                        << r.samples.largestDifference;
    EXPECT_EQ (r.points.mismatches, 0) << "first: " << r.points.firstMismatch << ", largest difference "
                                       << r.points.largestDifference;
    EXPECT_EQ (r.state.mismatches, 0) << "first: " << r.state.firstMismatch << ", largest difference "
                                      << r.state.largestDifference;
}

TEST (ReferenceComparison, EveryQualityLayoutAndOutputModeMatchesThePerSampleEngine)
{
    constexpr std::array<double, 3> sampleRates { 44100.0, 48000.0, 96000.0 };
    int caseIndex = 0;
    for (int quality = 0; quality < morvane::numHaloQualities; ++quality)
        for (const auto& layout : layouts)
            for (int mode = 0; mode < 4; ++mode)
            {
                const double rate = sampleRates[static_cast<size_t> (caseIndex++) % sampleRates.size()];
                SCOPED_TRACE (testing::Message() << layout.name << ", quality " << quality << ", output mode " << mode
                                                 << ", " << rate << " Hz");
                expectMatch (runBoth (rate, layout, quality, static_cast<float> (mode), 24000));
            }
}

TEST (ReferenceComparison, AnOutputModeChangingEveryBlockMatchesToo)
{
    // The engine keeps the last block's choice of read and mix steps; each change must replace it.
    for (const auto& layout : layouts)
    {
        SCOPED_TRACE (layout.name);
        expectMatch (runBoth (48000.0, layout, 1, -1.0f, 6000));
    }
}

TEST (ReferenceComparison, RatesWhoseShortestDelayIsAFewSamplesMatchToo)
{
    // At these rates the shortest all-pass delay is 1 to 8 samples, shorter than most blocks.
    for (const double rate : { 22050.0, 4000.0, 1000.0, 300.0 })
        for (const auto& layout : { layouts[1], layouts[2] })
        {
            SCOPED_TRACE (testing::Message() << layout.name << ", " << rate << " Hz");
            expectMatch (runBoth (rate, layout, 2, 0.0f, 6000));
        }
}

TEST (ReferenceComparison, TheHighestRatesMatchToo)
{
    // Up to the renderer's highest rate, 768 kHz; long enough for the longest early-reflection tap
    // (about 20 ms) to sound several times over, with every quality's delay lengths.
    int caseIndex = 0;
    for (const double rate : { 192000.0, 384000.0, 705600.0, 768000.0 })
        for (const auto& layout : layouts)
        {
            const int quality = caseIndex++ % morvane::numHaloQualities;
            SCOPED_TRACE (testing::Message() << layout.name << ", quality " << quality << ", " << rate << " Hz");
            expectMatch (runBoth (rate, layout, quality, 0.0f, static_cast<int> (rate * 0.06)));
        }
}

TEST (ReferenceComparison, IdenticalStereoChannelsGiveIdenticalSamples)
{
    // With both channels equal the centre weight's power is exactly 1, so nothing may differ at all.
    for (int quality = 0; quality < morvane::numHaloQualities; ++quality)
    {
        SCOPED_TRACE (testing::Message() << "quality " << quality);
        auto noise = morvane::test::makeNoise (9000, 99u + static_cast<uint32_t> (quality), 0.8f);
        std::vector<float> left = noise, right = noise;
        OptimisedEngine optimised;
        ReferenceEngine reference;
        optimised.prepare (48000.0, quality);
        reference.prepare (48000.0, quality);
        std::vector<float> referenceLeft = left, referenceRight = right;
        Comparison samples;
        for (int position = 0, b = 0; position < 9000; ++b)
        {
            const int n = std::min (blockSizes[static_cast<size_t> (b) % blockSizes.size()], 9000 - position);
            float* o[] = { left.data() + position, right.data() + position };
            float* r[] = { referenceLeft.data() + position, referenceRight.data() + position };
            const auto s = settingsForBlock (b, quality, 0.0f);
            optimised.processBlock (s, o, 2, n, 2, 2);
            reference.processBlock (s, r, 2, n, 2, 2);
            position += n;
        }
        for (size_t i = 0; i < left.size(); ++i)
        {
            samples.check (left[i], referenceLeft[i], "left " + std::to_string (i));
            samples.check (right[i], referenceRight[i], "right " + std::to_string (i));
        }
        EXPECT_EQ (samples.mismatches, 0) << samples.firstMismatch;
    }
}

TEST (BlockCutting, IrregularBlocksGiveTheSamplesOfOneLongBlock)
{
    // A host may cut one signal into blocks of any length (automation points, live buffers): blocks
    // of 1 to 40 samples and now and then a few hundred, with the settings held, must give exactly
    // the samples, chart points and state of the whole signal in one block.
    constexpr int numSamples = 6000;
    for (const auto& layout : layouts)
        for (int quality = 0; quality < morvane::numHaloQualities; ++quality)
            for (const float air : { 0.0f, 0.6f })
            {
                SCOPED_TRACE (testing::Message() << layout.name << ", quality " << quality << ", air " << air);
                const auto source = makeSource (layout.numIn, numSamples, 77u + static_cast<uint32_t> (quality));
                Settings settings;
                settings.quality = quality;
                settings.air = air;
                settings.mix = 0.7f;

                std::array<OptimisedEngine, 2> engines;
                std::array<std::vector<std::vector<float>>, 2> outputs;
                for (size_t e = 0; e < engines.size(); ++e)
                {
                    engines[e].prepare (48000.0, quality);
                    auto& buffer = outputs[e];
                    buffer.assign (static_cast<size_t> (layout.numOut), std::vector<float> (numSamples, 0.0f));
                    for (size_t ch = 0; ch < source.size(); ++ch)
                        buffer[ch] = source[ch];

                    uint32_t seed = 2024u + static_cast<uint32_t> (quality);
                    for (int position = 0; position < numSamples;)
                    {
                        seed = seed * 1664525u + 1013904223u;
                        const int irregular = (seed >> 24) < 16 ? 100 + static_cast<int> ((seed >> 8) % 400u)
                                                                : 1 + static_cast<int> ((seed >> 8) % 40u);
                        const int n = std::min (e == 0 ? numSamples : irregular, numSamples - position);
                        std::vector<float*> pointers;
                        for (auto& channel : buffer)
                            pointers.push_back (channel.data() + position);
                        engines[e].processBlock (settings, pointers.data(), layout.numOut, n, layout.numIn,
                                                 layout.numOut);
                        position += n;
                    }
                }

                Comparison samples, points, state;
                for (size_t ch = 0; ch < outputs[0].size(); ++ch)
                    for (size_t i = 0; i < static_cast<size_t> (numSamples); ++i)
                        samples.check (outputs[1][ch][i], outputs[0][ch][i],
                                       "channel " + std::to_string (ch) + ", sample " + std::to_string (i));
                for (const bool output : { false, true })
                {
                    const auto cut = engines[1].analysis.getPoints (output);
                    const auto whole = engines[0].analysis.getPoints (output);
                    for (size_t i = 0; i < cut.size(); ++i)
                    {
                        points.check (cut[i].x, whole[i].x, "point " + std::to_string (i) + " x");
                        points.check (cut[i].y, whole[i].y, "point " + std::to_string (i) + " y");
                    }
                }
                const auto& cutCenter = engines[1].center;
                const auto& wholeCenter = engines[0].center;
                state.check (cutCenter.getCenterWeight(), wholeCenter.getCenterWeight(), "centre weight");
                state.check (cutCenter.getFastEnvelope(), wholeCenter.getFastEnvelope(), "fast envelope");
                state.check (cutCenter.getDriftA(), wholeCenter.getDriftA(), "centre drift A");
                state.check (engines[1].offCenter.getOffCenterWeight(), engines[0].offCenter.getOffCenterWeight(),
                             "off-centre weight");
                state.check (engines[1].offCenter.getDriftB(), engines[0].offCenter.getDriftB(), "off-centre drift B");
                state.check (static_cast<float> (engines[1].offCenter.getDriftCountdown()),
                             static_cast<float> (engines[0].offCenter.getDriftCountdown()), "off-centre countdown");
                EXPECT_EQ (samples.mismatches, 0) << samples.firstMismatch;
                EXPECT_EQ (points.mismatches, 0) << points.firstMismatch;
                EXPECT_EQ (state.mismatches, 0) << state.firstMismatch;
            }
}

} // namespace
