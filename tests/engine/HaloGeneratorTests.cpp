#include "engine/generators/CenterAnchorGenerator.h"
#include "engine/generators/OffCenterGenerator.h"
#include "TestSignals.h"
#include "GeneratorSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace morvane
{
namespace
{

constexpr double testRate = 48000.0;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

struct StereoFrame
{
    float left = 0.0f, right = 0.0f, weight = 0.0f;
};

StereoFrame run (CenterAnchorGenerator& generator, float a, float b)
{
    StereoFrame f;
    generator.processSample (a, b, f.left, f.right, f.weight);
    return f;
}

StereoFrame run (OffCenterGenerator& generator, float a, float b, float centerWeight)
{
    StereoFrame f;
    generator.processSample (a, b, centerWeight, f.left, f.right, f.weight);
    return f;
}

float peak (const std::vector<float>& x, size_t begin, size_t end)
{
    float p = 0.0f;
    for (size_t n = begin; n < end; ++n)
        p = std::max (p, std::abs (x[n]));
    return p;
}

//==============================================================================
// Behaviour both generators share, through one adapter per generator.

struct CenterAdapter
{
    CenterAnchorGenerator generator;

    void prepare (double sampleRate, int quality) { generator.prepare (sampleRate, quality); }
    void set (float air, int quality)
    {
        generator.setParameters (test::centerSettings (0.8f, 0.6f, air, 120.0f, 0.8f, 0.4f, quality));
    }
    StereoFrame process (float a, float b) { return run (generator, a, b); }

    // First draw after a preparation: the generator's seed stepped twice.
    static constexpr uint32_t firstState = 4089701415u;
    static constexpr float firstTargetA = -0.20208621f, firstTargetB = 0.58836752f;
    static constexpr int firstHold = 4131;
    static constexpr uint32_t seed = 0x4C6F6F6Du;
};

struct OffCenterAdapter
{
    OffCenterGenerator generator;

    void prepare (double sampleRate, int quality) { generator.prepare (sampleRate, quality); }
    void set (float air, int quality)
    {
        generator.setParameters (test::offCenterSettings (0.9f, 0.7f, air, 120.0f, 0.8f, 0.4f, quality));
    }
    StereoFrame process (float a, float b) { return run (generator, a, b, 0.3f); }

    static constexpr uint32_t firstState = 1607251175u;
    static constexpr float firstTargetA = 0.44276977f, firstTargetB = -0.31848693f;
    static constexpr int firstHold = 3884;
    static constexpr uint32_t seed = 0x4169722Du;
};

template <typename Adapter>
class HaloGenerator : public testing::Test
{
protected:
    std::vector<StereoFrame> render (const std::vector<float>& left, const std::vector<float>& right)
    {
        std::vector<StereoFrame> out;
        out.reserve (left.size());
        for (size_t n = 0; n < left.size(); ++n)
            out.push_back (adapter.process (left[n], right[n]));
        return out;
    }

    Adapter adapter;
};

using GeneratorAdapters = testing::Types<CenterAdapter, OffCenterAdapter>;
TYPED_TEST_SUITE (HaloGenerator, GeneratorAdapters);

TYPED_TEST (HaloGenerator, AirAboveZeroDrawsTargetsOnTheFirstSampleAfterEveryPreparation)
{
    auto& g = this->adapter.generator;
    const auto noise = test::makeNoise (7000, 3u);

    for (int preparation = 0; preparation < 2; ++preparation)
    {
        SCOPED_TRACE (preparation);
        this->adapter.prepare (testRate, 1);
        this->adapter.set (0.4f, 1);
        EXPECT_EQ (g.getDriftCountdown(), 1);
        EXPECT_EQ (g.getRandomState(), TypeParam::seed);

        this->adapter.process (0.1f, 0.2f);
        EXPECT_EQ (g.getRandomState(), TypeParam::firstState);
        EXPECT_NEAR (g.getDriftTargetA(), TypeParam::firstTargetA, 1e-7f);
        EXPECT_NEAR (g.getDriftTargetB(), TypeParam::firstTargetB, 1e-7f);
        EXPECT_EQ (g.getDriftCountdown(), TypeParam::firstHold);

        // Move well past the first hold so the second preparation has something to undo.
        for (const float x : noise)
            this->adapter.process (x, -x);
        EXPECT_NE (g.getRandomState(), TypeParam::firstState);
    }
}

TYPED_TEST (HaloGenerator, AirAtZeroNeverMovesTheCountdown)
{
    auto& g = this->adapter.generator;
    this->adapter.prepare (testRate, 2);
    this->adapter.set (0.0f, 2);

    for (const float x : test::makeNoise (20000, 4u))
        this->adapter.process (x, 0.5f * x);

    EXPECT_EQ (g.getDriftCountdown(), 1);
    EXPECT_EQ (g.getRandomState(), TypeParam::seed);
    EXPECT_EQ (g.getDriftA(), 0.0f);
    EXPECT_EQ (g.getDriftB(), 0.0f);
}

TYPED_TEST (HaloGenerator, TwoPreparationsThenTheSameInputGiveIdenticalOutput)
{
    const auto left = test::makeNoise (30000, 21u);
    const auto right = test::makeNoise (30000, 22u);

    this->adapter.prepare (testRate, 1);
    this->adapter.set (0.7f, 1);
    const auto first = this->render (left, right);

    // Disturb every piece of state, including sizes, before preparing again.
    this->adapter.prepare (96000.0, 2);
    this->adapter.set (0.2f, 0);
    this->render (right, left);

    this->adapter.prepare (testRate, 1);
    this->adapter.set (0.7f, 1);
    const auto second = this->render (left, right);

    int mismatches = 0;
    for (size_t n = 0; n < first.size(); ++n)
        mismatches += (first[n].left != second[n].left || first[n].right != second[n].right
                       || first[n].weight != second[n].weight)
                          ? 1
                          : 0;
    EXPECT_EQ (mismatches, 0);
    EXPECT_TRUE (
        std::any_of (first.begin(), first.end(), [] (const StereoFrame& f) { return std::abs (f.left) > 1e-3f; }));
}

TYPED_TEST (HaloGenerator, QualityChangeInSetParametersReshapesOnlyTheDiffusers)
{
    auto& g = this->adapter.generator;
    this->adapter.prepare (testRate, 0);
    this->adapter.set (0.5f, 0);
    for (const float x : test::makeNoise (6000, 8u))
        this->adapter.process (x, x * 0.25f);

    const auto countdown = g.getDriftCountdown();
    const auto state = g.getRandomState();
    const auto driftA = g.getDriftA();

    struct Case
    {
        int quality, storedQuality, stages;
    };
    for (const auto& c : { Case { 2, 2, 6 }, Case { 7, 1, 4 }, Case { 0, 0, 3 } })
    {
        SCOPED_TRACE (c.quality);
        this->adapter.set (0.5f, c.quality);
        EXPECT_EQ (g.getQuality(), c.storedQuality);
        EXPECT_EQ (g.getDiffuserLeft().getStageCount(), c.stages);
        EXPECT_EQ (g.getDiffuserRight().getStageCount(), c.stages);
        EXPECT_EQ (g.getDiffuserRight().getStage (0).getDelaySamples(),
                   g.getDiffuserRight().getStage (0).getLength() - 4);
    }

    EXPECT_EQ (g.getDriftCountdown(), countdown);
    EXPECT_EQ (g.getRandomState(), state);
    EXPECT_EQ (g.getDriftA(), driftA);
    EXPECT_EQ (g.getSampleRate(), testRate);
}

//==============================================================================
TEST (CenterAnchorGenerator, CenterWeightSettlesToTheRawWeightOfTheInputPair)
{
    struct Case
    {
        const char* name;
        float a, b;
        float sensitivity;
        double expected;
    };
    const Case cases[] {
        { "identical", 0.5f, 0.5f, 0.0f, 1.0 },
        { "identical", 0.5f, 0.5f, 0.65f, 1.0 },
        { "identical", -0.3f, -0.3f, 1.0f, 1.0 },
        { "opposite", 0.5f, -0.5f, 0.0f, 0.0 },
        { "opposite", 0.5f, -0.5f, 0.65f, 0.0 },
        { "opposite", 0.5f, -0.5f, 1.0f, 0.0 },
        { "one-sided", 0.5f, 0.0f, 0.0f, std::pow (0.5, 2.4) },    // 0.189
        { "one-sided", 0.0f, 0.5f, 0.65f, std::pow (0.5, 1.048) }, // 0.484
        { "one-sided", 0.5f, 0.0f, 1.0f, std::pow (0.5, 0.32) },   // 0.801
        { "silence", 0.0f, 0.0f, 0.3f, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.name << " at sensitivity " << c.sensitivity);
        CenterAnchorGenerator generator;
        generator.prepare (testRate, 1);
        generator.setParameters (test::centerSettings (c.sensitivity, 0.35f, 0.0f, 350.0f, 0.75f, 0.0f, 1));

        StereoFrame f;
        for (int n = 0; n < 48000; ++n)
            f = run (generator, c.a, c.b);

        EXPECT_NEAR (f.weight, c.expected, 1e-4);
        EXPECT_EQ (f.weight, generator.getCenterWeight());
    }
}

TEST (CenterAnchorGenerator, OppositeInputsAddNothingToTheHalo)
{
    CenterAnchorGenerator generator;
    generator.prepare (testRate, 2);
    generator.setParameters (test::centerSettings (1.0f, 1.0f, 0.8f, 20.0f, 1.0f, 1.0f, 2));

    for (const float x : test::makeNoise (20000, 9u))
    {
        const auto f = run (generator, x, -x);
        ASSERT_EQ (f.left, 0.0f);
        ASSERT_EQ (f.right, 0.0f);
    }
}

TEST (CenterAnchorGenerator, TransientProtectDucksTheOnsetOfAStep)
{
    // An alternating signal has a constant magnitude, so both envelopes settle with no ripple, and
    // with no diffusion, no reflections and no air the halo is 0.36 times the high-passed input.
    const auto render = [] (float transientProtect)
    {
        CenterAnchorGenerator generator;
        generator.prepare (testRate, 1);
        generator.setParameters (test::centerSettings (0.65f, transientProtect, 0.0f, 20.0f, 0.0f, 0.0f, 1));

        std::vector<float> out;
        for (int n = 0; n < 48000; ++n)
        {
            const float level = n < 1000 ? 0.0f : (n < 36000 ? 0.5f : 0.1f); // silence, step up, step down
            const float x = (n % 2 == 0) ? level : -level;
            const auto f = run (generator, x, x);
            EXPECT_EQ (f.left, f.right);
            out.push_back (f.left);
        }
        return out;
    };

    const auto unprotected = render (0.0f);
    const auto protectedOut = render (1.0f);

    // From about 1 ms after the onset, while the fast envelope leads the slow one, the protected
    // halo is far quieter; the very first sample is not ducked yet.
    EXPECT_EQ (protectedOut[999], 0.0f);
    EXPECT_LT (peak (protectedOut, 1050, 1240), 0.3f * peak (unprotected, 1050, 1240));
    EXPECT_GT (peak (protectedOut, 1050, 1240), 0.0f);

    // Once the slow envelope catches up both agree, and the steady level is 0.36 x 0.5.
    EXPECT_NEAR (peak (unprotected, 30000, 36000), 0.18f, 1e-3f);
    EXPECT_NEAR (peak (protectedOut, 30000, 36000), peak (unprotected, 30000, 36000), 1e-4f);

    // A falling level is never ducked.
    for (size_t n = 36000; n < 48000; ++n)
        ASSERT_NEAR (protectedOut[n], unprotected[n], 1e-4f) << "sample " << n;
}

TEST (CenterAnchorGenerator, SettersClampToTheirRanges)
{
    struct Case
    {
        float value, expected;
    };
    for (const auto& c : { Case { -1.0f, 0.0f }, Case { 2.0f, 1.0f }, Case { nan, 0.0f }, Case { 0.3f, 0.3f } })
    {
        SCOPED_TRACE (c.value);
        CenterAnchorGenerator generator;
        generator.prepare (testRate, 1);
        generator.setParameters (test::centerSettings (c.value, c.value, c.value, 5.0f, c.value, c.value, 1));
        EXPECT_EQ (generator.getCenterSensitivity(), c.expected);
        EXPECT_EQ (generator.getTransientProtect(), c.expected);
        EXPECT_EQ (generator.getAir(), c.expected);
        EXPECT_EQ (generator.getDiffuserLeft().diffusion, c.expected);
        EXPECT_EQ (generator.getDiffuserRight().reflections, c.expected);
        EXPECT_EQ (generator.getHighPass().cutoffHz, 20.0f);
    }
}

TEST (CenterAnchorGenerator, PreparationKeepsTheCutoffAndRefitsItToTheNewRate)
{
    CenterAnchorGenerator generator;
    generator.prepare (96000.0, 1);
    generator.setParameters (test::centerSettings (0.65f, 0.35f, 0.0f, 30000.0f, 0.75f, 0.0f, 1));
    EXPECT_EQ (generator.getHighPass().cutoffHz, 30000.0f);

    generator.prepare (48000.0, 1);
    EXPECT_EQ (generator.getHighPass().sampleRate, 48000.0);
    EXPECT_EQ (generator.getHighPass().cutoffHz, 21600.0f);
}

//==============================================================================
TEST (HaloGenerators, ConstantInputLeavesNoHalo)
{
    for (const float cutoffHz : { 20.0f, 350.0f, 2000.0f })
    {
        SCOPED_TRACE (cutoffHz);
        CenterAnchorGenerator center;
        OffCenterGenerator offCenter;
        center.prepare (testRate, 2);
        offCenter.prepare (testRate, 2);
        center.setParameters (test::centerSettings (0.65f, 0.35f, 0.5f, cutoffHz, 0.75f, 1.0f, 2));
        offCenter.setParameters (test::offCenterSettings (1.0f, 0.5f, 0.5f, cutoffHz, 0.75f, 1.0f, 2));

        float centerPeak = 0.0f, offPeak = 0.0f, earlyPeak = 0.0f;
        for (int n = 0; n < 3 * 48000; ++n)
        {
            const auto c = run (center, 0.5f, 0.4f);
            const auto o = run (offCenter, 0.5f, -0.2f, 0.0f);
            const float level =
                std::max ({ std::abs (c.left), std::abs (c.right), std::abs (o.left), std::abs (o.right) });
            if (n < 4800)
                earlyPeak = std::max (earlyPeak, level);
            if (n >= 3 * 48000 - 4800)
            {
                centerPeak = std::max ({ centerPeak, std::abs (c.left), std::abs (c.right) });
                offPeak = std::max ({ offPeak, std::abs (o.left), std::abs (o.right) });
            }
        }
        EXPECT_GT (earlyPeak, 1e-4f); // the onset does come through
        EXPECT_LT (centerPeak, 1e-5f);
        EXPECT_LT (offPeak, 1e-5f);
    }
}

//==============================================================================
TEST (OffCenterGenerator, OffCenterWeightFollowsOneMinusCenterWeight)
{
    struct Case
    {
        float centerWeight, expected;
    };
    for (const auto& c :
         { Case { 0.0f, 1.0f }, Case { 1.0f, 0.0f }, Case { 0.25f, 0.75f }, Case { -0.5f, 1.0f }, Case { 1.5f, 0.0f } })
    {
        SCOPED_TRACE (c.centerWeight);
        OffCenterGenerator generator;
        generator.prepare (testRate, 1);
        generator.setParameters (test::offCenterSettings (1.0f, 0.5f, 0.0f, 350.0f, 0.75f, 0.3f, 1));
        StereoFrame f;
        for (int n = 0; n < 48000; ++n)
            f = run (generator, 0.0f, 0.0f, c.centerWeight);
        // A float one-pole with k near 1 stalls a few 1e-5 short of its target.
        EXPECT_NEAR (f.weight, c.expected, 1e-4f);
    }
}

TEST (OffCenterGenerator, CenterWeightOutsideTheUnitRangeIsClamped)
{
    const auto left = test::makeNoise (20000, 31u);
    const auto right = test::makeNoise (20000, 32u);

    struct Case
    {
        float outside, inside;
    };
    for (const auto& c : { Case { -0.5f, 0.0f }, Case { 1.5f, 1.0f }, Case { -1.0e30f, 0.0f } })
    {
        SCOPED_TRACE (c.outside);
        OffCenterGenerator clamped, reference;
        for (auto* g : { &clamped, &reference })
        {
            g->prepare (testRate, 1);
            g->setParameters (test::offCenterSettings (1.0f, 0.8f, 0.6f, 200.0f, 0.75f, 0.5f, 1));
        }
        // Start from a mid weight so both ends of the range have somewhere to go.
        for (int n = 0; n < 2000; ++n)
        {
            run (clamped, left[(size_t) n], right[(size_t) n], 0.5f);
            run (reference, left[(size_t) n], right[(size_t) n], 0.5f);
        }

        int mismatches = 0;
        for (size_t n = 2000; n < left.size(); ++n)
        {
            const auto a = run (clamped, left[n], right[n], c.outside);
            const auto b = run (reference, left[n], right[n], c.inside);
            mismatches += (a.left != b.left || a.right != b.right || a.weight != b.weight) ? 1 : 0;
        }
        EXPECT_EQ (mismatches, 0);
    }
}

TEST (OffCenterGenerator, BlurZeroGivesExactZerosWhileTheStateRuns)
{
    const auto left = test::makeNoise (20000, 41u);
    const auto right = test::makeNoise (20000, 42u);

    OffCenterGenerator silent, audible;
    silent.prepare (testRate, 2);
    audible.prepare (testRate, 2);
    silent.setParameters (test::offCenterSettings (0.0f, 0.6f, 0.8f, 200.0f, 0.75f, 0.5f, 2));
    audible.setParameters (test::offCenterSettings (1.0f, 0.6f, 0.8f, 200.0f, 0.75f, 0.5f, 2));

    for (size_t n = 0; n < 10000; ++n)
    {
        const auto f = run (silent, left[n], right[n], 0.2f);
        run (audible, left[n], right[n], 0.2f);
        ASSERT_EQ (f.left, 0.0f) << "sample " << n;
        ASSERT_EQ (f.right, 0.0f) << "sample " << n;
    }

    // Turning the blur up continues from exactly the state the audible twin has.
    silent.setParameters (test::offCenterSettings (1.0f, 0.6f, 0.8f, 200.0f, 0.75f, 0.5f, 2));
    int mismatches = 0;
    for (size_t n = 10000; n < left.size(); ++n)
    {
        const auto a = run (silent, left[n], right[n], 0.2f);
        const auto b = run (audible, left[n], right[n], 0.2f);
        mismatches += (a.left != b.left || a.right != b.right) ? 1 : 0;
    }
    EXPECT_EQ (mismatches, 0);
}

TEST (OffCenterGenerator, SpreadZeroGivesEqualOutputs)
{
    OffCenterGenerator generator;
    generator.prepare (testRate, 1);
    generator.setParameters (test::offCenterSettings (0.9f, 0.0f, 1.0f, 150.0f, 0.75f, 0.7f, 1));

    const auto left = test::makeNoise (30000, 51u);
    const auto right = test::makeNoise (30000, 52u);
    float loudest = 0.0f;
    for (size_t n = 0; n < left.size(); ++n)
    {
        const auto f = run (generator, left[n], right[n], 0.1f);
        ASSERT_EQ (f.left, f.right) << "sample " << n;
        loudest = std::max (loudest, std::abs (f.left));
    }
    EXPECT_GT (loudest, 0.01f);
}

TEST (OffCenterGenerator, SpreadOneCrossCancelsASilentRightInput)
{
    for (const float blur : { 1.0f, 0.6f })
    {
        SCOPED_TRACE (blur);
        OffCenterGenerator generator;
        generator.prepare (testRate, 1);
        generator.setParameters (test::offCenterSettings (blur, 1.0f, 0.0f, 200.0f, 0.75f, 0.5f, 1));

        float loudest = 0.0f;
        for (const float x : test::makeNoise (20000, 61u))
        {
            const auto f = run (generator, x, 0.0f, 0.0f);
            // offLeft = v * blur and offRight = -0.35 * v * blur.
            ASSERT_NEAR (f.right, -0.35f * f.left, 1e-6f * std::abs (f.left) + 1e-12f);
            loudest = std::max (loudest, std::abs (f.left));
        }
        EXPECT_GT (loudest, 0.01f);
    }
}

TEST (OffCenterGenerator, SettersClampToTheirRanges)
{
    struct Case
    {
        float value, expected;
    };
    for (const auto& c : { Case { -1.0f, 0.0f }, Case { 2.0f, 1.0f }, Case { nan, 0.0f }, Case { 0.3f, 0.3f } })
    {
        SCOPED_TRACE (c.value);
        OffCenterGenerator generator;
        generator.prepare (testRate, 1);
        generator.setParameters (test::offCenterSettings (c.value, c.value, c.value, 1.0e6f, c.value, c.value, 1));
        EXPECT_EQ (generator.getOffCenterBlur(), c.expected);
        EXPECT_EQ (generator.getSpread(), c.expected);
        EXPECT_EQ (generator.getAir(), c.expected);
        EXPECT_EQ (generator.getDiffuserLeft().diffusion, c.expected);
        EXPECT_EQ (generator.getDiffuserRight().reflections, c.expected);
        EXPECT_EQ (generator.getHighPassLeft().cutoffHz, 21600.0f);
        EXPECT_EQ (generator.getHighPassRight().cutoffHz, 21600.0f);
    }
}

} // namespace
} // namespace morvane
