#include "engine/EngineMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace morvane
{
namespace
{

float floatOfBits (uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

// Every 61st float from 2^-24 (the smallest non-zero base the centre weight can see) up to 1.
std::vector<float> basesUpToOne()
{
    std::vector<float> bases;
    for (uint32_t bits = 0x33800000u; bits <= 0x3f800000u; bits += 61u)
        bases.push_back (floatOfBits (bits));
    bases.push_back (1.0f);
    return bases;
}

// The exponents of Center Sensitivity 0, 0.65 and 1, and a few between.
constexpr float exponents[] { 2.4f, 1.048f, 0.32f, 1.0f, 0.5f, 1.7777f };

TEST (UnitPower, WithinOnePointTwoTenMillionthsOfTheLibraryPower)
{
    // The power feeds a smoothed weight that scales audio of at most full scale, so its absolute
    // error is what reaches the output.
    const auto bases = basesUpToOne();
    for (const float y : exponents)
    {
        SCOPED_TRACE (testing::Message() << "exponent " << y);
        double largest = 0.0;
        for (const float x : bases)
            largest = std::max (largest, std::abs (static_cast<double> (unitPower (x, y))
                                                   - std::pow (static_cast<double> (x), static_cast<double> (y))));
        EXPECT_LE (largest, 1.2e-7);
    }
}

TEST (UnitPower, BlockVersionGivesTheScalarResultsAtEveryPosition)
{
    auto bases = basesUpToOne();
    bases.resize (bases.size() - bases.size() % 4 + 3); // a tail that is not a multiple of four
    for (const float y : exponents)
    {
        auto values = bases;
        unitPower (values.data(), y, static_cast<int> (values.size()));
        long mismatches = 0;
        for (size_t i = 0; i < bases.size(); ++i)
            mismatches += std::memcmp (&values[i], &(bases[i] = unitPower (bases[i], y)), sizeof (float)) != 0 ? 1 : 0;
        EXPECT_EQ (mismatches, 0) << "exponent " << y;
    }
}

TEST (UnitPower, ScaledComplementPassGivesTheStepwiseResultsAtEveryPosition)
{
    // Inputs are clamped distances in 0..1; chunks of every length up to two AVX-512 vectors and a
    // tail, including chunks that are all zero (the centred source), one zero among others and NaN.
    const auto bases = basesUpToOne();
    constexpr float scale = 0.99895f;
    for (const float y : exponents)
    {
        for (int n = 1; n <= 35; ++n)
        {
            SCOPED_TRACE (testing::Message() << "exponent " << y << ", " << n << " values");
            for (const int pattern : { 0, 1, 2 })
            {
                std::vector<float> values (static_cast<size_t> (n));
                for (int i = 0; i < n; ++i)
                    values[static_cast<size_t> (i)] =
                        pattern == 0 ? 0.0f : bases[static_cast<size_t> (i * 977 + n) % bases.size()];
                if (pattern == 2)
                {
                    values[0] = 0.0f;
                    values.back() = std::numeric_limits<float>::quiet_NaN();
                }
                auto expected = values;
                for (auto& x : expected)
                    x = scale * unitPower (1.0f - x, y);
                scaledComplementPower (values.data(), y, scale, n);
                EXPECT_EQ (std::memcmp (values.data(), expected.data(), values.size() * sizeof (float)), 0)
                    << "pattern " << pattern;
            }
        }
    }
}

TEST (UnitPower, ScaledComplementOfASingleValueGivesTheLaneResults)
{
    // A block of one sample takes scalar code; a chunk takes vectors. Both must round alike for every
    // distance, or a host that cuts blocks differently would hear different samples.
    const auto bases = basesUpToOne();
    constexpr float scale = 0.99895f;
    for (const float y : exponents)
    {
        long mismatches = 0;
        for (size_t i = 0; i < bases.size(); i += 3)
        {
            const float distance = bases[i];
            float alone = distance;
            scaledComplementPower (&alone, y, scale, 1);
            float inAGroup[] { distance, 0.5f, 0.25f, 0.125f };
            scaledComplementPower (inAGroup, y, scale, 4);
            mismatches += std::memcmp (&alone, &inAGroup[0], sizeof (float)) != 0 ? 1 : 0;
        }
        EXPECT_EQ (mismatches, 0) << "exponent " << y;
    }
}

TEST (UnitPower, EdgesOfTheDomain)
{
    struct Case
    {
        const char* name;
        float x;
        float y;
        float expected;
    };
    const Case cases[] {
        { "one stays exactly one", 1.0f, 2.4f, 1.0f },
        { "one with a small exponent", 1.0f, 0.32f, 1.0f },
        { "zero gives zero", 0.0f, 0.32f, 0.0f },
        { "negative zero gives zero", -0.0f, 1.0f, 0.0f },
        { "negative base gives zero", -0.5f, 2.4f, 0.0f },
        { "not a number gives zero", std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f },
        { "exponent one is the identity", 0.3f, 1.0f, 0.3f },
        { "half to the 2.4", 0.5f, 2.4f, std::pow (0.5f, 2.4f) },
        { "smallest base to the 2.4", 5.9604645e-08f, 2.4f, std::pow (5.9604645e-08f, 2.4f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (unitPower (c.x, c.y), c.expected);
        float values[] { c.x, c.x, c.x, c.x, c.x };
        unitPower (values, c.y, 5);
        for (const float v : values)
            EXPECT_EQ (v, c.expected);
    }

    // Below the documented range the result only has to stay tiny, finite and not negative.
    const float tinyBase = std::numeric_limits<float>::denorm_min();
    EXPECT_GE (unitPower (tinyBase, 2.4f), 0.0f);
    EXPECT_LT (unitPower (tinyBase, 2.4f), 1.0e-36f);
    EXPECT_NEAR (unitPower (tinyBase, 0.32f), std::pow (std::numeric_limits<float>::min(), 0.32f), 1.0e-15f);
}

TEST (SoundFieldTanh, WithinTwoAndAHalfTenMillionthsOfTheExactValue)
{
    double largest = 0.0;
    long checked = 0;
    std::vector<float> values;
    // Every 37th float from 1e-30 up to 20, both signs; the block version must agree with the scalar one.
    for (uint32_t bits = 0x0DA24260u; bits <= 0x41A00000u; bits += 37u)
        for (const float sign : { 1.0f, -1.0f })
        {
            const float x = sign * floatOfBits (bits);
            const float actual = soundFieldTanh (x);
            largest = std::max (largest, std::abs (static_cast<double> (actual) - std::tanh (static_cast<double> (x))));
            values.push_back (x);
            ++checked;
        }
    EXPECT_GT (checked, 1000000);
    EXPECT_LE (largest, 2.5e-7);

    auto block = values;
    soundFieldTanh (block.data(), static_cast<int> (block.size()));
    long mismatches = 0;
    for (size_t i = 0; i < values.size(); ++i)
    {
        const float single = soundFieldTanh (values[i]);
        mismatches += std::memcmp (&block[i], &single, sizeof (float)) != 0 ? 1 : 0;
    }
    EXPECT_EQ (mismatches, 0);
}

TEST (SoundFieldTanh, ZeroLimitsAndNotANumber)
{
    EXPECT_EQ (soundFieldTanh (0.0f), 0.0f);
    EXPECT_TRUE (std::signbit (soundFieldTanh (-0.0f)));
    EXPECT_EQ (soundFieldTanh (9.5f), 1.0f);
    EXPECT_EQ (soundFieldTanh (-1.0e30f), -1.0f);
    EXPECT_EQ (soundFieldTanh (std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_TRUE (std::isnan (soundFieldTanh (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_NEAR (soundFieldTanh (1.0e-20f), 1.0e-20f, 3.0e-27f);
    EXPECT_NEAR (soundFieldTanh (-0.3f), std::tanh (-0.3f), 2.5e-7f);
}

} // namespace
} // namespace morvane

namespace morvane
{
namespace
{
TEST (InstructionSet, NamesReadInAnyCaseAndNothingElse)
{
    struct Case
    {
        const char* text;
        bool known;
        InstructionSet set;
    };
    constexpr Case cases[] {
        { "sse2", true, InstructionSet::baseline },
        { "SSE2", true, InstructionSet::baseline },
        { "avx2", true, InstructionSet::avx2 },
        { "Avx2", true, InstructionSet::avx2 },
        { "avx512", true, InstructionSet::avx512 },
        { "AVX512", true, InstructionSet::avx512 },
        { "", false, {} },
        { "avx", false, {} },
        { "avx5", false, {} },
        { "avx5120", false, {} },
        { "sse2 ", false, {} },
        { " avx2", false, {} },
        { "avx-512", false, {} },
        { "sse4", false, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("\"") + c.text + "\"");
        InstructionSet set = InstructionSet::avx2;
        EXPECT_EQ (parseInstructionSet (c.text, set), c.known);
        EXPECT_EQ (set, c.known ? c.set : InstructionSet::avx2); // unchanged when unknown
        if (c.known)
        {
            EXPECT_STRCASEEQ (instructionSetName (set), c.text);
        }
    }
    InstructionSet set = InstructionSet::avx2;
    EXPECT_FALSE (parseInstructionSet (nullptr, set));
}

// The test program runs three times: as it is, and with MORVANE_INSTRUCTION_SET=sse2 and =avx2
// (tests/engine/CMakeLists.txt). The engine must use exactly the narrower of the named set and the
// processor's, or those runs would test the processor's own code a second time.
TEST (InstructionSet, TheEnvironmentVariableOnlyNarrows)
{
    const char* const variable = std::getenv ("MORVANE_INSTRUCTION_SET");
    const std::string requested = variable != nullptr ? variable : "";
    const InstructionSet available = processorInstructionSet();
    InstructionSet expected = available;
    ASSERT_TRUE (requested.empty() || requested == "sse2" || requested == "avx2" || requested == "avx512")
        << "the test runs name only sse2, avx2 or avx512, not " << requested;
    if (requested == "sse2")
        expected = InstructionSet::baseline;
    else if (requested == "avx2" && available == InstructionSet::avx512)
        expected = InstructionSet::avx2;

    EXPECT_EQ (engineInstructionSet(), expected);
    EXPECT_EQ (engineInstructionSetNarrowed(), expected != available);
    EXPECT_EQ (processorHasAvx2(), expected >= InstructionSet::avx2);
    EXPECT_EQ (processorHasAvx512(), expected == InstructionSet::avx512);
    std::printf ("engine instruction set %s (processor %s)\n", instructionSetName (engineInstructionSet()),
                 instructionSetName (available));
}
} // namespace
} // namespace morvane
