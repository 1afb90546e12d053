// The figures of --analyze over small signals whose answers are known.
#include "Analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using morvane::render::analyseSignal;
using morvane::render::SignalFigures;

constexpr int length = 4800; // whole periods of every sine below at 48 kHz
constexpr double twoPi = 6.283185307179586;

float sine (int i, double cyclesPerLength, double amplitude = 0.5)
{
    return static_cast<float> (amplitude * std::sin (twoPi * cyclesPerLength * i / length));
}

/** A buffer of `channels` channels, each sample made by make (channel, index). */
juce::AudioBuffer<float> makeBuffer (int channels, const std::function<float (int, int)>& make)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, make (ch, i));
    return buffer;
}

constexpr double none = -1000.0; // "no figure" in the table
constexpr double infinite = 1000.0;

struct Case
{
    const char* name;
    juce::AudioBuffer<float> signal;
    double peakDb, rmsDb, correlation, lossDb;
};

TEST (Analysis, KnownSignalsGiveTheirFigures)
{
    const double sineRmsDb = 20.0 * std::log10 (0.5 / std::sqrt (2.0)); // -9.03
    const double unrelatedLossDb = 10.0 * std::log10 (2.0);             // 3.01
    // RMS of a sine of 0.5 on the centre and 0.29289 and -1.70711 times it on left and right.
    const double sideToSide =
        0.5 / std::sqrt (2.0) * std::sqrt ((0.29289322 * 0.29289322 + 1.70710678 * 1.70710678 + 1.0) / 3.0);

    const Case cases[] {
        { "mono sine", makeBuffer (1, [] (int, int i) { return sine (i, 10); }), -6.02, sineRmsDb, 1.0, 0.0 },
        { "centred: the same on both sides", makeBuffer (2, [] (int, int i) { return sine (i, 10); }), -6.02, sineRmsDb,
          1.0, 0.0 },
        { "opposite polarity", makeBuffer (2, [] (int ch, int i) { return ch == 0 ? sine (i, 10) : -sine (i, 10); }),
          -6.02, sineRmsDb, -1.0, infinite },
        { "unrelated sides of equal level", makeBuffer (2, [] (int ch, int i) { return sine (i, ch == 0 ? 10 : 17); }),
          -6.02, sineRmsDb, 0.0, unrelatedLossDb },
        { "left only", makeBuffer (2, [] (int ch, int i) { return ch == 0 ? sine (i, 10) : 0.0f; }), -6.02,
          sineRmsDb - unrelatedLossDb, none, 0.0 },
        { "LCR, centre only", makeBuffer (3, [] (int ch, int i) { return ch == 2 ? sine (i, 10) : 0.0f; }), -6.02,
          sineRmsDb - 10.0 * std::log10 (3.0), none, 0.0 },
        // The centre folds in at -3 dB; what the sides add on top of it is opposite: silent in mono.
        { "LCR folding to opposite sides",
          makeBuffer (3, [] (int ch, int i)
                      { return ch == 2 ? sine (i, 10) : (ch == 0 ? 0.29289322f : -1.70710678f) * sine (i, 10); }),
          20.0 * std::log10 (0.5 * 1.70710678), 20.0 * std::log10 (sideToSide), -1.0, infinite },
        { "silence", makeBuffer (2, [] (int, int) { return 0.0f; }), none, none, none, none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto figures = analyseSignal (c.signal);
        const auto toDb = [] (double gain) { return gain > 0.0 ? 20.0 * std::log10 (gain) : none; };

        EXPECT_NEAR (toDb (figures.peak), c.peakDb, 0.01);
        EXPECT_NEAR (toDb (figures.rms), c.rmsDb, 0.01);

        if (c.correlation == none)
        {
            EXPECT_FALSE (figures.correlation.has_value());
        }
        else
        {
            EXPECT_NEAR (figures.correlation.value_or (none), c.correlation, 1.0e-6);
        }

        if (c.lossDb == none)
        {
            EXPECT_FALSE (figures.foldDownLossDb.has_value());
        }
        else if (c.lossDb == infinite)
        {
            EXPECT_TRUE (figures.foldDownLossDb && std::isinf (*figures.foldDownLossDb) && *figures.foldDownLossDb > 0);
        }
        else
        {
            EXPECT_NEAR (figures.foldDownLossDb.value_or (none), c.lossDb, 0.01);
        }

        // The printed line never shows a number that is not one.
        const auto text = morvane::render::describeFigures (figures);
        EXPECT_FALSE (text.containsIgnoreCase ("nan")) << text;
        EXPECT_TRUE (text.contains ("correlation") && text.contains ("mono fold-down loss")) << text;
    }
}

TEST (Analysis, OnlyTheFirstSamplesCountWhenAskedAndLevelChangesReadAsSignedDecibels)
{
    // A loud tail after the first half is not counted when the span is the first half.
    auto buffer = makeBuffer (2, [] (int, int i) { return i < length / 2 ? sine (i, 10, 0.25) : sine (i, 10, 1.0); });
    EXPECT_NEAR (20.0 * std::log10 (analyseSignal (buffer, length / 2).peak), -12.04, 0.01);
    EXPECT_NEAR (20.0 * std::log10 (analyseSignal (buffer).peak), 0.0, 0.01);

    EXPECT_EQ (morvane::render::describeLevelChange (1.0, 0.5), "+6.02 dB");
    EXPECT_EQ (morvane::render::describeLevelChange (0.5, 1.0), "-6.02 dB");
    EXPECT_EQ (morvane::render::describeLevelChange (0.5, 0.5), "+0.00 dB");
    EXPECT_EQ (morvane::render::describeLevelChange (0.0, 0.5), "-inf dB");
    EXPECT_FALSE (morvane::render::describeLevelChange (0.5, 0.0).containsIgnoreCase ("nan"));
}
} // namespace

namespace
{
/** The comparison figures a case expects (none: not what the case is about). */
struct ComparisonCase
{
    const char* name;
    std::function<float (int channel, int index)> dry, output, halo, placed;
    double sideChangeDb, lowChangeDb, sourceBalanceDb, haloBalanceDb, directShare;
};

float cosine (int i, double cyclesPerLength, double amplitude = 0.5)
{
    return static_cast<float> (amplitude * std::cos (twoPi * cyclesPerLength * i / length));
}

TEST (Analysis, ComparisonsWithTheDrySourceReadSideLowsBalanceAndDirectCopy)
{
    // 200 cycles over the length are 2 kHz at 48 kHz, 5 cycles 50 Hz; the 20 Hz high-pass leaves 2 kHz
    // as it is but for a phase shift of a thousandth of a cycle.
    const auto mid = [] (int, int i) { return sine (i, 200.0); };
    const auto wide = [] (int ch, int i) { return sine (i, 200.0) + (ch == 0 ? 1.0f : -1.0f) * sine (i, 300.0, 0.2); };
    const auto wider = [] (int ch, int i) { return sine (i, 200.0) + (ch == 0 ? 1.0f : -1.0f) * sine (i, 300.0, 0.4); };
    const auto withLows = [] (int, int i) { return sine (i, 200.0) + sine (i, 5.0); };
    const auto lowsHalved = [] (int, int i) { return sine (i, 200.0) + sine (i, 5.0, 0.25); };
    const auto rightTwice = [] (int ch, int i) { return (ch == 0 ? 1.0f : 2.0f) * sine (i, 200.0); };
    const auto leftTwice = [] (int ch, int i) { return (ch == 0 ? 2.0f : 1.0f) * sine (i, 200.0); };
    const auto quadrature = [] (int, int i) { return cosine (i, 200.0); };
    const auto partCopy = [] (int, int i) { return 0.6f * sine (i, 200.0) + 0.8f * cosine (i, 200.0); };

    const ComparisonCase cases[] = {
        { "the side raised 6 dB", wide, wider, mid, mid, 6.02, none, 0.0, 0.0, 1.0 },
        { "the lows 6 dB down", withLows, lowsHalved, mid, mid, none, -6.02, 0.0, 0.0, none },
        { "source left, halo right", mid, mid, rightTwice, leftTwice, none, none, -6.02, 6.02, 1.0 },
        { "a halo at right angles to the input", mid, mid, quadrature, mid, none, none, 0.0, 0.0, 0.0 },
        { "a halo that is 60 % copy", mid, mid, partCopy, mid, none, none, 0.0, 0.0, 0.6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto dry = makeBuffer (2, c.dry), output = makeBuffer (2, c.output);
        const auto halo = makeBuffer (2, c.halo), placed = makeBuffer (2, c.placed);
        const auto figures = morvane::render::compareWithDry (dry, output, dry, halo, placed, length, 48000.0, 20.0);

        auto expect = [] (const std::optional<double>& figure, double expected, double tolerance, const char* what)
        {
            if (expected == none)
                return; // not what the case is about
            ASSERT_TRUE (figure.has_value()) << what;
            EXPECT_NEAR (*figure, expected, tolerance) << what;
        };
        expect (figures.sideChangeDb, c.sideChangeDb, 0.01, "side change");
        expect (figures.lowChangeDb, c.lowChangeDb, 0.3, "below 150 Hz");
        expect (figures.sourceBalanceDb, c.sourceBalanceDb, 0.01, "source balance");
        expect (figures.haloBalanceDb, c.haloBalanceDb, 0.01, "halo balance");
        expect (figures.directShare, c.directShare, 0.01, "direct copy");
    }
}
} // namespace
