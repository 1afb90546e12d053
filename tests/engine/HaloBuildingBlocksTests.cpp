#include "engine/EngineMath.h"
#include "engine/dsp/AirDrift.h"
#include "engine/dsp/ChunkLimits.h"
#include "engine/dsp/Diffuser.h"
#include "engine/dsp/HighPass.h"
#include "engine/platform/VectorPass.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <utility>
#include <vector>

namespace morvane
{
namespace
{

//==============================================================================
TEST (OnePoleCoefficient, MatchesExponentialOfTimeConstantInSamples)
{
    struct Case
    {
        double timeMs, sampleRate, expected;
    };
    const double eMinusOne = std::exp (-1.0);
    const Case cases[] {
        { 25.0, 48000.0, std::exp (-1.0 / 1200.0) }, // about 0.999167
        { 2.5, 44100.0, std::exp (-1.0 / 110.25) },
        { 1000.0, 96000.0, std::exp (-1.0 / 96000.0) },
        { 0.01, 48000.0, eMinusOne }, // under one sample: clamped to one sample
        { 0.0, 48000.0, eMinusOne },
        { 25.0, 20.0, eMinusOne },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.timeMs << " ms at " << c.sampleRate << " Hz");
        EXPECT_NEAR (onePoleCoefficient (c.timeMs, c.sampleRate), c.expected, 1.2e-7);
    }

    EXPECT_NEAR (onePoleCoefficient (25.0, 48000.0), 0.999167, 1e-6);
}

TEST (DelaySamplesFromMs, RoundsTheFloatProductHalfAwayFromZero)
{
    struct Case
    {
        float timeMs;
        double sampleRate;
        int expected;
    };
    const Case cases[] {
        { 1.3f, 48000.0, 62 },     { 1.3f, 44100.0, 57 },
        { 20.1f, 96000.0, 1930 }, // the longest buffer at 96 kHz: 1934 slots
        { 0.5f, 1000.0, 1 },      // exact halves go away from zero, not to even
        { 1.5f, 1000.0, 2 },       { 2.5f, 1000.0, 3 },
        { 2.5f, 999.9999999, 3 }, // 2.49999999975 in double becomes 2.5 in float before rounding
        { 0.9f, 500.0, 0 },       // under one sample: the stage applies max (1, n) itself
        { -1.0f, 48000.0, -48 },   { 18.0f, 48000.0, 864 },
        { 140.0f, 48000.0, 6720 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.timeMs << " ms at " << c.sampleRate << " Hz");
        EXPECT_EQ (delaySamplesFromMs (c.timeMs, c.sampleRate), c.expected);
    }
}

//==============================================================================
TEST (FirstOrderHighPass, PassesInputUnchangedBeforeSetCutoff)
{
    // The generators run y = b0 x + b1 x[-1] + a1 y[-1] with these coefficients.
    const FirstOrderHighPass filter;
    float previousIn = 0.0f, previousOut = 0.0f;
    for (const float x : test::makeNoise (64, 7u))
    {
        const float y = filter.b0 * x + filter.b1 * previousIn + filter.a1 * previousOut;
        previousIn = x;
        previousOut = y;
        EXPECT_EQ (y, x);
    }
}

TEST (FirstOrderHighPass, ClampsCutoffTo20HzAndFortyFivePercentOfSampleRate)
{
    struct Case
    {
        float hz;
        double sampleRate;
        float expected;
    };
    const Case cases[] {
        { 5.0f, 48000.0, 20.0f },
        { -100.0f, 48000.0, 20.0f },
        { std::numeric_limits<float>::quiet_NaN(), 48000.0, 20.0f },
        { 20.0f, 48000.0, 20.0f },
        { 1000.0f, 48000.0, 1000.0f },
        { 30000.0f, 48000.0, 21600.0f },
        { 30000.0f, 44100.0, 19845.0f },
        { 30000.0f, 96000.0, 30000.0f },
        { 100.0f, 40.0, 18.0f }, // absurd rate: the upper bound wins so the filter stays stable
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hz << " Hz at " << c.sampleRate << " Hz");
        FirstOrderHighPass filter;
        filter.sampleRate = c.sampleRate;
        filter.setCutoff (c.hz);
        EXPECT_EQ (filter.cutoffHz, c.expected);
        EXPECT_TRUE (std::isfinite (filter.b0) && std::isfinite (filter.a1));
        EXPECT_LT (std::abs (filter.a1), 1.0f);
    }
}

TEST (FirstOrderHighPass, ReusedFilterGetsTheCoefficientsOfAFreshOneAfterEveryChange)
{
    // setCutoff skips the tan while the cutoff and rate stay; every change of either must still count.
    struct Step
    {
        double sampleRate;
        float hz;
    };
    const Step steps[] { { 48000.0, 350.0f },  { 48000.0, 350.0f }, { 96000.0, 350.0f }, { 96000.0, 1200.0f },
                         { 48000.0, 1200.0f }, { 48000.0, 5.0f },   { 48000.0, 20.0f },  { 44100.0, 20.0f } };

    FirstOrderHighPass reused;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (testing::Message() << step.hz << " Hz at " << step.sampleRate << " Hz");
        reused.sampleRate = step.sampleRate;
        reused.setCutoff (step.hz);

        FirstOrderHighPass fresh;
        fresh.sampleRate = step.sampleRate;
        fresh.setCutoff (step.hz);
        EXPECT_EQ (reused.cutoffHz, fresh.cutoffHz);
        EXPECT_EQ (reused.b0, fresh.b0);
        EXPECT_EQ (reused.b1, fresh.b1);
        EXPECT_EQ (reused.a1, fresh.a1);
    }
}

TEST (FirstOrderHighPass, CoefficientsGiveBilinearHighPassResponse)
{
    struct Case
    {
        float cutoffHz;
        double sampleRate;
    };
    const Case cases[] {
        { 20.0f, 48000.0 }, { 350.0f, 48000.0 }, { 350.0f, 44100.0 }, { 2000.0f, 96000.0 }, { 21600.0f, 48000.0 }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.cutoffHz << " Hz at " << c.sampleRate << " Hz");
        FirstOrderHighPass filter;
        filter.sampleRate = c.sampleRate;
        filter.setCutoff (c.cutoffHz);

        const double k = std::tan (3.14159265358979323846 * c.cutoffHz / c.sampleRate);
        EXPECT_NEAR (filter.b0, 1.0 / (k + 1.0), 2e-6);
        EXPECT_NEAR (filter.a1, (1.0 - k) / (k + 1.0), 4e-6);
        EXPECT_EQ (filter.b1, -filter.b0);

        const auto gainAt = [&] (double hz)
        {
            const auto z1 = std::polar (1.0, -2.0 * 3.14159265358979323846 * hz / c.sampleRate);
            return std::abs ((double) filter.b0 + (double) filter.b1 * z1) / std::abs (1.0 - (double) filter.a1 * z1);
        };
        EXPECT_EQ (gainAt (0.0), 0.0);
        EXPECT_NEAR (gainAt (c.sampleRate * 0.5), 1.0, 1e-5);
        EXPECT_NEAR (gainAt (c.cutoffHz), std::sqrt (0.5), 1e-5);
    }
}

//==============================================================================
struct DelayTableCase
{
    double sampleRate;
    int quality;
    int channel;
    std::vector<int> stageDelays;
    std::vector<int> tapDelays;
};

const std::vector<DelayTableCase> delayTable {
    { 48000.0, 0, 0, { 82, 139, 197 }, { 298, 523 } },
    { 48000.0, 0, 1, { 101, 158, 226 }, { 341, 605 } },
    { 48000.0, 1, 0, { 62, 101, 178, 245 }, { 298, 523, 710 } },
    { 48000.0, 1, 1, { 72, 130, 206, 283 }, { 341, 605, 782 } },
    { 48000.0, 2, 0, { 43, 82, 139, 197, 274, 350 }, { 298, 523, 710, 898 } },
    { 48000.0, 2, 1, { 53, 110, 158, 235, 312, 389 }, { 341, 605, 782, 965 } },
    { 44100.0, 0, 0, { 75, 128, 181 }, { 273, 481 } },
    { 44100.0, 0, 1, { 93, 146, 207 }, { 313, 556 } },
    { 44100.0, 1, 0, { 57, 93, 163, 225 }, { 273, 481, 653 } },
    { 44100.0, 1, 1, { 66, 119, 190, 260 }, { 313, 556, 719 } },
    { 44100.0, 2, 0, { 40, 75, 128, 181, 251, 322 }, { 273, 481, 653, 825 } },
    { 44100.0, 2, 1, { 49, 101, 146, 216, 287, 357 }, { 313, 556, 719, 886 } },
    { 500.0, 2, 0, { 1, 1, 1, 2, 3, 4 }, { 3, 5, 7, 9 } }, // 0.9 ms is under one sample here
};

TEST (HaloDiffuser, DelayLengthsAndGainsForEveryQualityAndChannel)
{
    static constexpr float stageGains[] { 0.42f, 0.465f, 0.51f, 0.555f, 0.6f, 0.645f };
    static constexpr float tapGains[] { 0.22f, -0.16f, 0.11f, -0.08f };

    for (const auto& c : delayTable)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, quality " << c.quality << ", channel " << c.channel);
        HaloDiffuser diffuser;
        diffuser.prepare (c.sampleRate, c.channel, c.quality);

        ASSERT_EQ (diffuser.getStageCount(), (int) c.stageDelays.size());
        ASSERT_EQ (diffuser.getTapCount(), (int) c.tapDelays.size());

        for (int i = 0; i < diffuser.getStageCount(); ++i)
        {
            const auto& stage = diffuser.getStage (i);
            EXPECT_EQ (stage.getDelaySamples(), c.stageDelays[(size_t) i]) << "stage " << i;
            EXPECT_EQ (stage.getLength(), c.stageDelays[(size_t) i] + 4) << "stage " << i;
            EXPECT_NEAR (stage.getGain(), stageGains[i], 1e-6f) << "stage " << i;
        }
        for (int j = 0; j < diffuser.getTapCount(); ++j)
        {
            const auto& tap = diffuser.getTap (j);
            EXPECT_EQ (tap.getDelaySamples(), c.tapDelays[(size_t) j]) << "tap " << j;
            EXPECT_EQ (tap.getLength(), c.tapDelays[(size_t) j] + 4) << "tap " << j;
            EXPECT_EQ (tap.getGain(), tapGains[j]) << "tap " << j;
        }
    }
}

TEST (HaloDiffuser, QualityValuesOutsideTheTableCountAsStandard)
{
    struct Case
    {
        int quality, stages, taps;
    };
    const Case cases[] { { 0, 3, 2 }, { 1, 4, 3 }, { 2, 6, 4 }, { -1, 4, 3 }, { 3, 4, 3 }, { 99, 4, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.quality);
        HaloDiffuser diffuser;
        diffuser.prepare (48000.0, 0, c.quality);
        EXPECT_EQ (diffuser.getStageCount(), c.stages);
        EXPECT_EQ (diffuser.getTapCount(), c.taps);
    }

    const HaloDiffuser unprepared;
    EXPECT_EQ (unprepared.getStageCount(), 0);
    EXPECT_EQ (unprepared.getTapCount(), 0);
}

//==============================================================================
std::vector<float> impulseResponse (HaloDiffuser& diffuser, int numSamples)
{
    std::vector<float> out ((size_t) numSamples);
    for (int n = 0; n < numSamples; ++n)
        out[(size_t) n] = diffuser.processSample (n == 0 ? 1.0f : 0.0f);
    return out;
}

TEST (HaloDiffuser, PassesInputExactlyWithNoDiffusionAndNoReflections)
{
    const auto input = test::makeNoise (4000, 11u);

    for (int quality = 0; quality < numHaloQualities; ++quality)
        for (int channel = 0; channel < 2; ++channel)
        {
            SCOPED_TRACE (testing::Message() << "quality " << quality << ", channel " << channel);
            HaloDiffuser diffuser;
            diffuser.prepare (48000.0, channel, quality);
            diffuser.diffusion = 0.0f;
            diffuser.reflections = 0.0f;

            int mismatches = 0;
            for (const float x : input)
                mismatches += diffuser.processSample (x) != x ? 1 : 0;
            EXPECT_EQ (mismatches, 0);
        }
}

TEST (HaloDiffuser, ReflectionTapsAloneGiveScaledDelayedImpulses)
{
    struct Case
    {
        double sampleRate;
        int quality, channel;
        float reflections;
        std::vector<std::pair<int, float>> echoes; // sample index, value
    };
    const Case cases[] {
        { 48000.0, 1, 0, 1.0f, { { 298, 0.22f }, { 523, -0.16f }, { 710, 0.11f } } },
        { 48000.0, 0, 0, 1.0f, { { 298, 0.22f }, { 523, -0.16f } } },
        { 48000.0, 2, 1, 1.0f, { { 341, 0.22f }, { 605, -0.16f }, { 782, 0.11f }, { 965, -0.08f } } },
        { 44100.0, 1, 1, 0.5f, { { 313, 0.11f }, { 556, -0.08f }, { 719, 0.055f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, quality " << c.quality << ", channel " << c.channel);
        HaloDiffuser diffuser;
        diffuser.prepare (c.sampleRate, c.channel, c.quality);
        diffuser.diffusion = 0.0f;
        diffuser.reflections = c.reflections;

        auto expected = std::vector<float> (2000, 0.0f);
        expected[0] = 1.0f;
        for (const auto& [index, value] : c.echoes)
            expected[(size_t) index] = value;

        const auto response = impulseResponse (diffuser, 2000);
        for (size_t n = 0; n < response.size(); ++n)
            ASSERT_NEAR (response[n], expected[n], 1e-7f) << "sample " << n;
    }
}

TEST (HaloDiffuser, EchoesArriveOnTimeAcrossTheMovesOfDelaysLongerThanTheRoom)
{
    // At 384 kHz the longest tap (20.1 ms, 7718 samples) is longer than the room the lines have
    // after their heads, so its history moves onto itself. With the dry signal and the taps alone,
    // every output is the input plus the four taps' echoes of it: sample by sample and in chunks of
    // either kind (groups and single samples), across several moves.
    constexpr int length = 20000;
    const std::pair<int, float> taps[] { { 2726, 0.22f }, { 4838, -0.16f }, { 6259, 0.11f }, { 7718, -0.08f } };
    const auto input = test::makeNoise (length, 23u);

    std::vector<float> expected ((size_t) length);
    for (int k = 0; k < length; ++k)
    {
        float sum = 0.0f;
        for (const auto& [delay, gain] : taps)
            sum += gain * (k >= delay ? input[(size_t) (k - delay)] : 0.0f);
        expected[(size_t) k] = sum + input[(size_t) k];
    }

    for (const int chunk : { 1, 37, 128 })
    {
        SCOPED_TRACE (testing::Message() << "chunks of " << chunk);
        HaloDiffuser diffuser;
        diffuser.prepare (384000.0, 1, 2);
        diffuser.diffusion = 0.0f;
        diffuser.reflections = 1.0f;

        std::vector<float> output ((size_t) length, 0.0f);
        for (int start = 0; start < length; start += chunk)
        {
            const int n = std::min (chunk, length - start);
            if (chunk == 1)
                output[(size_t) start] = diffuser.processSample (input[(size_t) start]);
            else
                diffuser.processChunk (input.data() + start, output.data() + start, n);
        }

        int mismatches = 0;
        for (size_t k = 0; k < output.size(); ++k)
            mismatches += std::abs (output[k] - expected[k]) > 1e-6f ? 1 : 0;
        EXPECT_EQ (mismatches, 0);
    }
}

TEST (HaloDiffuser, AllPassChainStartsWithProductOfNegatedGainsAndKeepsEnergy)
{
    struct Case
    {
        double sampleRate;
        int quality;
        double firstSample;
    };
    const Case cases[] {
        { 48000.0, 0, -0.42 * 0.465 * 0.51 },
        { 48000.0, 1, 0.42 * 0.465 * 0.51 * 0.555 }, // about 0.05528
        { 48000.0, 2, 0.42 * 0.465 * 0.51 * 0.555 * 0.6 * 0.645 },
        { 44100.0, 2, 0.42 * 0.465 * 0.51 * 0.555 * 0.6 * 0.645 },
        { 500.0, 2, 0.42 * 0.465 * 0.51 * 0.555 * 0.6 * 0.645 }, // one-sample stages in five-slot rings
    };

    for (const auto& c : cases)
        for (int channel = 0; channel < 2; ++channel)
        {
            SCOPED_TRACE (testing::Message()
                          << c.sampleRate << " Hz, quality " << c.quality << ", channel " << channel);
            HaloDiffuser diffuser;
            diffuser.prepare (c.sampleRate, channel, c.quality);
            diffuser.diffusion = 1.0f;
            diffuser.reflections = 0.0f;

            const auto response = impulseResponse (diffuser, 96000);
            EXPECT_NEAR (response[0], c.firstSample, 1e-6);

            double energy = 0.0;
            for (const float y : response)
                energy += (double) y * y;
            EXPECT_NEAR (energy, 1.0, 1e-4);
        }
}

TEST (HaloDiffuser, ClearSilencesTheTailAndKeepsSizes)
{
    HaloDiffuser diffuser;
    diffuser.prepare (48000.0, 1, 2);
    diffuser.reflections = 1.0f;
    for (const float x : test::makeNoise (3000, 5u))
        diffuser.processSample (x);

    diffuser.clear();

    EXPECT_EQ (diffuser.getStage (5).getLength(), 389 + 4);
    EXPECT_EQ (diffuser.getTap (3).getLength(), 965 + 4);
    for (int n = 0; n < 3000; ++n)
        ASSERT_EQ (diffuser.processSample (0.0f), 0.0f) << "sample " << n;
}

//==============================================================================
struct DriftCase
{
    const char* name;
    AirDriftConstants constants;
    double sampleRate;
    uint32_t shortestHold, longestHold;
};

const DriftCase driftCases[] {
    { "centre", { 18.0f, 95.0f, 0.55f, 0.45f, 70.0, 83.0, 0x4C6F6F6Du }, 48000.0, 864, 4559 },
    { "off-centre", { 26.0f, 140.0f, 0.65f, 0.35f, 92.0, 107.0, 0x4169722Du }, 48000.0, 1248, 6719 },
    { "centre", { 18.0f, 95.0f, 0.55f, 0.45f, 70.0, 83.0, 0x4C6F6F6Du }, 96000.0, 1728, 9119 },
    { "equal holds", { 10.0f, 10.0f, 0.5f, 0.5f, 10.0, 10.0, 1u }, 48000.0, 480, 480 },
};

TEST (AirDrift, HoldLengthsStayWithinTheirRange)
{
    for (const auto& c : driftCases)
    {
        SCOPED_TRACE (testing::Message() << c.name << " at " << c.sampleRate << " Hz");
        AirDrift drift { c.constants };
        drift.prepare (c.sampleRate);
        EXPECT_EQ (drift.getHoldMin(), c.shortestHold);
        EXPECT_EQ (drift.getHoldMin() + drift.getHoldSpan() - 1, c.longestHold);

        // Measure holds from the samples on which targets change.
        uint32_t shortest = std::numeric_limits<uint32_t>::max(), longest = 0;
        int draws = 0;
        long lastDraw = -1;
        uint32_t previousState = drift.getRandomState();
        for (long n = 0; n < 2'000'000; ++n)
        {
            drift.processSample (true);
            ASSERT_GE (drift.getCountdown(), 1);
            ASSERT_LE (std::abs (drift.getTargetA()), 1.0f);
            if (drift.getRandomState() != previousState)
            {
                previousState = drift.getRandomState();
                if (lastDraw >= 0)
                {
                    const auto hold = (uint32_t) (n - lastDraw);
                    shortest = std::min (shortest, hold);
                    longest = std::max (longest, hold);
                }
                lastDraw = n;
                ++draws;
            }
        }

        EXPECT_GT (draws, 100);
        EXPECT_GE (shortest, c.shortestHold);
        EXPECT_LE (longest, c.longestHold);
        // The holds really cover the range rather than sticking to one value.
        const auto slack = (c.longestHold - c.shortestHold) / 10;
        EXPECT_LE (shortest, c.shortestHold + slack);
        EXPECT_GE (longest, c.longestHold - slack);
    }
}

TEST (AirDrift, WithoutAirOnlyDecaysAndNeverMovesTheCountdown)
{
    for (const auto& c : driftCases)
    {
        SCOPED_TRACE (c.name);
        AirDrift drift { c.constants };
        drift.prepare (c.sampleRate);
        for (int n = 0; n < 5000; ++n)
            drift.processSample (true);

        const auto countdown = drift.getCountdown();
        const auto state = drift.getRandomState();
        const auto targetA = drift.getTargetA();
        const auto targetB = drift.getTargetB();
        auto previousA = std::abs (drift.getA());
        auto previousB = std::abs (drift.getB());
        const auto startLevel = previousA + previousB;
        ASSERT_GT (startLevel, 0.0f);

        for (int n = 0; n < 50'000; ++n)
        {
            drift.processSample (false);
            ASSERT_LE (std::abs (drift.getA()), previousA);
            ASSERT_LE (std::abs (drift.getB()), previousB);
            previousA = std::abs (drift.getA());
            previousB = std::abs (drift.getB());
        }

        EXPECT_EQ (drift.getCountdown(), countdown);
        EXPECT_EQ (drift.getRandomState(), state);
        EXPECT_EQ (drift.getTargetA(), targetA);
        EXPECT_EQ (drift.getTargetB(), targetB);
        EXPECT_LT (previousA + previousB, 0.01f * startLevel);
    }
}

} // namespace
} // namespace morvane
