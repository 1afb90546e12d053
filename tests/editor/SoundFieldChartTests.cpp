// The chart's geometry (zoom, dot placement, fade and size), what a too-small chart draws, and its notice.

#include "EditorTestSupport.h"
#include "editor/EditorPalette.h"

#include <gtest/gtest.h>

#include <limits>

using Chart = MorvaneAudioProcessorEditor::SoundFieldChart;

namespace
{
/** A ring holding the given points, the rest silent. */
SoundFieldPoints ringOf (std::initializer_list<SoundFieldPoint> loud)
{
    SoundFieldPoints ring {};
    size_t i = 0;
    for (const auto& p : loud)
        ring[i++] = p;
    return ring;
}

Chart::Frame defaultFrame()
{
    const auto frame = Chart::computeFrame (248.0f, 248.0f);
    EXPECT_TRUE (frame.has_value());
    return frame.value_or (Chart::Frame {});
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST (ChartFrame, DefaultChartAndTheSizeThreshold)
{
    const auto frame = defaultFrame();
    EXPECT_FLOAT_EQ (frame.centerX, 124.0f);
    EXPECT_FLOAT_EQ (frame.centerY, 124.0f);
    EXPECT_FLOAT_EQ (frame.radius, 116.0f);
    EXPECT_EQ (frame.square, juce::Rectangle<float> (8.0f, 8.0f, 232.0f, 232.0f));

    // A non-square chart keeps a centred square grid.
    const auto wide = Chart::computeFrame (300.0f, 100.0f);
    ASSERT_TRUE (wide.has_value());
    EXPECT_EQ (wide->square, juce::Rectangle<float> (108.0f, 8.0f, 84.0f, 84.0f));

    EXPECT_FALSE (Chart::computeFrame (39.0f, 200.0f).has_value());
    EXPECT_FALSE (Chart::computeFrame (200.0f, 47.0f).has_value());
    EXPECT_TRUE (Chart::computeFrame (40.0f, 48.0f).has_value());
}

TEST (ChartZoom, BringsTheFarthestAudiblePointToPoint78WithinOneToEighteen)
{
    struct Case
    {
        const char* what;
        SoundFieldPoints ring;
        float zoom;
    };
    const Case cases[] = {
        { "worked example", ringOf ({ { 0.5f, 0.0f, 1.0f } }), 1.56f },
        { "silence", ringOf ({}), 1.0f },
        { "narrow cloud clamps to 18", ringOf ({ { 0.01f, 0.015f, 0.5f } }), 18.0f },
        { "just under 0.78/18", ringOf ({ { 0.0, 0.0433f, 0.5f } }), 18.0f },
        { "just above 0.001", ringOf ({ { 0.0011f, 0.0f, 0.5f } }), 18.0f },
        { "at 0.001 or less: no zoom", ringOf ({ { 0.0006f, 0.0008f, 0.5f } }), 1.0f },
        { "wide cloud never shrinks", ringOf ({ { 0.9f, 0.0f, 1.0f } }), 1.0f },
        { "exactly 0.78", ringOf ({ { 0.0f, -0.78f, 1.0f } }), 1.0f },
        { "farthest of several", ringOf ({ { 0.1f, 0.0f, 1.0f }, { 0.0f, 0.3f, 0.2f }, { -0.2f, 0.0f, 1.0f } }), 2.6f },
        { "silent points do not count", ringOf ({ { 0.1f, 0.0f, 1.0f }, { 0.9f, 0.0f, 0.001f } }), 7.8f },
        { "non-finite points do not count",
          ringOf ({ { 0.1f, 0.0f, 1.0f },
                    { std::numeric_limits<float>::infinity(), 0.0f, 1.0f },
                    { std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f } }),
          7.8f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (Chart::computeZoom (c.ring), c.zoom, 1e-4f) << c.what;
}

TEST (ChartDots, PlacementFadeAndSize)
{
    const auto frame = defaultFrame();
    Chart::Dot dot;

    // The worked example: one point at (0.5, 0) with full level.
    const SoundFieldPoint worked { 0.5f, 0.0f, 1.0f };
    ASSERT_TRUE (Chart::computeDot (worked, Chart::computeZoom (ringOf ({ worked })), frame, dot));
    EXPECT_NEAR (dot.centerX, 214.48f, 1e-3f);
    EXPECT_NEAR (dot.centerY, 124.0f, 1e-4f);
    EXPECT_NEAR (dot.diameter, 1.06f, 1e-5f);
    EXPECT_NEAR (dot.alpha, 0.1f + 0.54f * (1.0f - 0.24f * 0.78f), 1e-5f);

    // Mid is up: a positive y lands above the centre.
    ASSERT_TRUE (Chart::computeDot ({ 0.0f, 0.5f, 0.5f }, 1.0f, frame, dot));
    EXPECT_NEAR (dot.centerX, 124.0f, 1e-4f);
    EXPECT_NEAR (dot.centerY, 124.0f - 58.0f, 1e-4f);

    // Past the edge: pulled onto the 0.985 circle, faded by the true distance.
    const SoundFieldPoint far { 0.9f, 0.6f, 1.0f };
    ASSERT_TRUE (Chart::computeDot (far, 1.0f, frame, dot));
    const auto trueRadius = std::sqrt (0.9f * 0.9f + 0.6f * 0.6f);
    const auto dx = (dot.centerX - 124.0f) / 116.0f, dy = (124.0f - dot.centerY) / 116.0f;
    EXPECT_NEAR (std::sqrt (dx * dx + dy * dy), 0.985f, 1e-5f);
    EXPECT_NEAR (dy / dx, 0.6f / 0.9f, 1e-4f);
    EXPECT_NEAR (dot.alpha, 0.1f + 0.54f * (1.0f - 0.24f * trueRadius), 1e-5f);

    // Zoom scales before the pull-in: a point at 0.1 with zoom 18 sits on the 0.985 circle.
    ASSERT_TRUE (Chart::computeDot ({ -0.1f, 0.0f, 0.5f }, 18.0f, frame, dot));
    EXPECT_NEAR (dot.centerX, 124.0f - 0.985f * 116.0f, 1e-3f);

    // Silent and non-finite points are not drawn.
    EXPECT_FALSE (Chart::computeDot ({ 0.2f, 0.2f, 0.001f }, 1.0f, frame, dot));
    EXPECT_FALSE (Chart::computeDot ({ std::numeric_limits<float>::quiet_NaN(), 0.2f, 1.0f }, 1.0f, frame, dot));
    EXPECT_FALSE (Chart::computeDot ({ 0.2f, 0.2f, std::numeric_limits<float>::infinity() }, 1.0f, frame, dot));
}

TEST (ChartDots, AlphaAndDiameterStayWithinTheirLimits)
{
    const auto frame = defaultFrame();
    Chart::Dot dot;

    // Levels past 1 (never made by the analysis, but accepted) are held at the alpha ceiling.
    ASSERT_TRUE (Chart::computeDot ({ 0.0f, 0.0f, 3.0f }, 1.0f, frame, dot));
    EXPECT_FLOAT_EQ (dot.alpha, 0.72f);

    juce::Random random (7);
    for (int i = 0; i < 5000; ++i)
    {
        const SoundFieldPoint p { random.nextFloat() * 2.0f - 1.0f, random.nextFloat() * 2.0f - 1.0f,
                                  0.0011f + random.nextFloat() * 0.9989f };
        const auto zoom = 1.0f + random.nextFloat() * 17.0f;
        ASSERT_TRUE (Chart::computeDot (p, zoom, frame, dot));
        EXPECT_GE (dot.alpha, 0.026f);
        EXPECT_LE (dot.alpha, 0.72f);
        EXPECT_GT (dot.diameter, 0.72f);
        EXPECT_LE (dot.diameter, 1.06f);
        const auto dx = dot.centerX - frame.centerX, dy = dot.centerY - frame.centerY;
        EXPECT_LE (std::sqrt (dx * dx + dy * dy), 0.985f * frame.radius + 1e-3f);
    }
}

TEST (ChartDots, OutputIsTealAndInputIsAmber)
{
    EXPECT_EQ (Chart::dotColourFor (true).getARGB(), 0xffa4f7e8u);
    EXPECT_EQ (Chart::dotColourFor (false).getARGB(), 0xffffddabu);
}

TEST (ChartPaint, TooSmallChartDrawsOnlyItsBackground)
{
    SoundFieldPoints loud {};
    juce::Random random (3);
    for (auto& p : loud)
        p = { random.nextFloat() * 0.4f - 0.2f, random.nextFloat() * 0.4f - 0.2f, 1.0f };

    struct Case
    {
        int width, height;
        bool drawsDots;
    };
    const Case cases[] = { { 39, 120, false }, { 120, 47, false }, { 40, 48, true }, { 120, 120, true } };
    for (const auto& c : cases)
    {
        Chart quiet, busy;
        busy.setPoints (loud);
        const auto quietImage = quiet.renderToImage (c.width, c.height);
        const auto busyImage = busy.renderToImage (c.width, c.height);
        EXPECT_EQ (! sameImage (quietImage, busyImage), c.drawsDots) << c.width << " x " << c.height;

        // The rounded background reaches the middle; the corners stay transparent.
        EXPECT_EQ (quietImage.getPixelAt (0, 0).getAlpha(), 0);
        if (! c.drawsDots)
        {
            EXPECT_EQ (quietImage.getPixelAt (c.width / 2, c.height / 2).getARGB(), 0xff0f1218u);
            EXPECT_EQ (quietImage.getPixelAt (c.width / 2, 10).getARGB(), 0xff0f1218u); // no grid line
        }
    }
}

TEST (ChartPaint, DotsLandWhereTheGeometrySaysInTheirColour)
{
    // Many identical points stack into one coloured pixel at the computed centre (8-bit
    // alpha blending stops a few steps short of the dot colour itself).
    for (const bool output : { true, false })
    {
        SoundFieldPoints ring {};
        ring.fill ({ 0.5f, 0.0f, 1.0f });
        Chart chart;
        chart.showOutput = output;
        chart.setPoints (ring);
        const auto image = chart.renderToImage (248, 248);

        // The dot is centred at (214.48, 124): pixels 214 in x, rows 123 and 124.
        const auto expected = Chart::dotColourFor (output);
        for (const auto& [x, y] : { std::pair { 214, 123 }, std::pair { 214, 124 } })
        {
            const auto pixel = image.getPixelAt (x, y);
            EXPECT_NEAR (pixel.getRed(), expected.getRed(), 8) << output;
            EXPECT_NEAR (pixel.getGreen(), expected.getGreen(), 8) << output;
            EXPECT_NEAR (pixel.getBlue(), expected.getBlue(), 8) << output;
        }
        // Two pixels away the chart shows its plain background.
        EXPECT_EQ (image.getPixelAt (217, 130).getARGB(), 0xff0f1218u);
    }
}

TEST (ChartPaint, FastDotsLookLikeRoundDots)
{
    // The chart draws its one-pixel dots as squares of equal area; drawn as round paths from the
    // same geometry they must look the same to within a few steps per channel.
    SoundFieldPoints ring {};
    juce::Random random (11);
    for (auto& p : ring)
        p = { std::tanh (random.nextFloat() * 1.2f - 0.6f), std::tanh (random.nextFloat() * 1.2f - 0.2f),
              0.05f + 0.95f * random.nextFloat() };

    Chart chart;
    chart.setPoints (ring);
    const auto fast = chart.renderToImage (248, 248);

    // Reference: a dot-free chart with every dot drawn on top as an ellipse. The chart draws its
    // outer circle and L/R labels after the dots, so only the inside of the grid is compared.
    Chart empty;
    const auto background = empty.renderToImage (248, 248);
    auto reference = background.createCopy();
    const auto frame = defaultFrame();
    const auto zoom = Chart::computeZoom (ring);
    {
        juce::Graphics g (reference);
        Chart::Dot dot;
        for (const auto& p : ring)
            if (Chart::computeDot (p, zoom, frame, dot))
            {
                g.setColour (Chart::dotColourFor (true).withAlpha (dot.alpha));
                g.fillEllipse (dot.centerX - dot.diameter * 0.5f, dot.centerY - dot.diameter * 0.5f, dot.diameter,
                               dot.diameter);
            }
    }

    int maxDifference = 0, drawn = 0;
    double total = 0.0;
    for (int y = 0; y < 248; ++y)
        for (int x = 0; x < 248; ++x)
        {
            if (juce::Point<float> (x + 0.5f, y + 0.5f).getDistanceFrom ({ frame.centerX, frame.centerY }) > 100.0f)
                continue;

            const auto a = fast.getPixelAt (x, y), b = reference.getPixelAt (x, y);
            const auto d = std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                       std::abs (a.getBlue() - b.getBlue()) });
            maxDifference = std::max (maxDifference, d);
            total += d;
            drawn += fast.getPixelAt (x, y) != background.getPixelAt (x, y) ? 1 : 0;
        }

    ASSERT_GT (drawn, 2000); // the ring is really drawn
    EXPECT_LT (total / drawn, 1.5);
    EXPECT_LE (maxDifference, 6);
}

TEST (ChartNotice, TakesThePlaceOfTheGridAndTheDotsAndClearsAgain)
{
    Chart chart;
    chart.setPoints (ringOf ({ { 0.3f, 0.3f, 0.9f }, { -0.2f, 0.5f, 0.8f } }));
    const auto withChart = chart.renderToImage (248, 248);

    chart.setNotice ("The live chart is not available in this host.");
    const auto withNotice = chart.renderToImage (248, 248);

    // The grid's centre (axes cross there) and the dots are gone; the text is drawn across the middle.
    const auto background = morvane::ui::colour (morvane::ui::palette::chartBackground);
    EXPECT_NE (withChart.getPixelAt (124, 70), background);
    EXPECT_EQ (withNotice.getPixelAt (124, 70), background);
    int textPixels = 0;
    for (int y = 100; y < 148; ++y)
        for (int x = 16; x < 232; ++x)
            textPixels += withNotice.getPixelAt (x, y) != background ? 1 : 0;
    EXPECT_GT (textPixels, 200);
    EXPECT_EQ (chart.describe(), chart.getNotice());

    chart.setNotice ({});
    EXPECT_TRUE (sameImage (chart.renderToImage (248, 248), withChart));
}
