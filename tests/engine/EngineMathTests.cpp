#include "engine/EngineMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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

TEST (UnitPower, WithinOneUnitInTheLastPlaceOfTheLibraryPower)
{
    const auto bases = basesUpToOne();
    for (const float y : exponents)
    {
        SCOPED_TRACE (testing::Message() << "exponent " << y);
        long differing = 0;
        long beyondOneUnit = 0;
        for (const float x : bases)
        {
            const float expected = std::pow (x, y);
            const float actual = unitPower (x, y);
            if (actual != expected)
                ++differing;
            if (std::abs (actual - expected) > std::nextafter (expected, 2.0f) - expected)
                ++beyondOneUnit;
        }
        EXPECT_EQ (beyondOneUnit, 0);
        // The two agree almost everywhere; a one-unit difference is a rare near-halfway case.
        EXPECT_LT (differing, static_cast<long> (bases.size() / 1000));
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

TEST (SoundFieldTanh, WithinOneUnitInTheLastPlaceOfTheExactValue)
{
    long beyondOneUnit = 0;
    long beyondTwoUnitsOfTheLibrary = 0;
    long checked = 0;
    // Every 37th float from 1e-30 up to 20, both signs.
    for (uint32_t bits = 0x0DA24260u; bits <= 0x41A00000u; bits += 37u)
        for (const float sign : { 1.0f, -1.0f })
        {
            const float x = sign * floatOfBits (bits);
            const auto exact = static_cast<float> (std::tanh (static_cast<double> (x)));
            const float actual = soundFieldTanh (x);
            const float unit = std::nextafter (std::abs (exact), 2.0f) - std::abs (exact);
            beyondOneUnit += std::abs (actual - exact) > unit ? 1 : 0;
            // The C library's tanhf is itself up to a unit or so away from the exact value.
            beyondTwoUnitsOfTheLibrary += std::abs (actual - std::tanh (x)) > 2.0f * unit ? 1 : 0;
            ++checked;
        }
    EXPECT_GT (checked, 1000000);
    EXPECT_EQ (beyondOneUnit, 0);
    EXPECT_EQ (beyondTwoUnitsOfTheLibrary, 0);
}

TEST (SoundFieldTanh, ZeroLimitsAndNotANumber)
{
    EXPECT_EQ (soundFieldTanh (0.0f), 0.0f);
    EXPECT_TRUE (std::signbit (soundFieldTanh (-0.0f)));
    EXPECT_EQ (soundFieldTanh (9.5f), 1.0f);
    EXPECT_EQ (soundFieldTanh (-1.0e30f), -1.0f);
    EXPECT_EQ (soundFieldTanh (std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_TRUE (std::isnan (soundFieldTanh (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ (soundFieldTanh (1.0e-20f), 1.0e-20f);
}

} // namespace
} // namespace morvane
