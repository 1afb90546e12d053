#include "SoundFieldChart.h"

#include "EditorPalette.h"

#include <cmath>

namespace morvane::ui
{
SoundFieldChart::SoundFieldChart()
{
    setInterceptsMouseClicks (false, false);
    setTitle ("Sound-field chart");
}

juce::String SoundFieldChart::describe() const
{
    if (notice.isNotEmpty())
        return notice;

    return juce::String ("Live sound field of the ") + (showOutput ? "output (OUT selected)" : "input (IN selected)")
           + ". Each dot is a recent moment of the signal: across from left to right by how far it leans to one "
             "channel, upward by how much of it both channels share; louder moments are brighter. A narrow cloud "
             "is enlarged to fill the chart.";
}

namespace
{
/** The chart is a picture: its description follows whichever signal it shows. */
class SoundFieldChartHandler : public juce::AccessibilityHandler
{
public:
    explicit SoundFieldChartHandler (SoundFieldChart& c)
        : AccessibilityHandler (c, juce::AccessibilityRole::image), chart (c)
    {
    }

    juce::String getDescription() const override { return chart.describe(); }

private:
    SoundFieldChart& chart;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> SoundFieldChart::createAccessibilityHandler()
{
    return std::make_unique<SoundFieldChartHandler> (*this);
}

void SoundFieldChart::setPoints (const SoundFieldPoints& newPoints)
{
    points = newPoints;
    repaint();
}

void SoundFieldChart::setNotice (const juce::String& text)
{
    if (notice != text)
    {
        notice = text;
        repaint();
    }
}

juce::Colour SoundFieldChart::dotColourFor (bool output) noexcept
{
    return colour (output ? palette::outputDotBase : palette::inputDotBase)
        .interpolatedWith (juce::Colours::white, 0.46f);
}

std::optional<SoundFieldChart::Frame> SoundFieldChart::computeFrame (float width, float height) noexcept
{
    if (width < 40.0f || height < 48.0f)
        return std::nullopt;

    const auto area =
        juce::Rectangle<float> (8.0f, 8.0f, juce::jmax (0.0f, width - 16.0f), juce::jmax (0.0f, height - 16.0f));
    Frame frame;
    frame.centerX = area.getCentreX();
    frame.centerY = area.getCentreY();
    frame.radius = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;
    const auto side = 2.0f * frame.radius;
    frame.square = { area.getX() + (area.getWidth() - side) * 0.5f, area.getY() + (area.getHeight() - side) * 0.5f,
                     side, side };
    return frame;
}

namespace
{
constexpr float silentLevel = 0.001f;

/** Points that are silent or not finite are not part of the picture. */
bool isDrawable (const SoundFieldPoint& p) noexcept
{
    return p.level > silentLevel && std::isfinite (p.x) && std::isfinite (p.y) && std::isfinite (p.level);
}
} // namespace

float SoundFieldChart::computeZoom (const SoundFieldPoints& ring) noexcept
{
    float maxRadius = 0.0f;
    for (const auto& p : ring)
        if (isDrawable (p))
            maxRadius = juce::jmax (maxRadius, std::sqrt (p.x * p.x + p.y * p.y));

    if (! (maxRadius > 0.001f))
        return 1.0f;

    return juce::jlimit (1.0f, 18.0f, 0.78f / maxRadius);
}

bool SoundFieldChart::computeDot (const SoundFieldPoint& point, float zoom, const Frame& frame, Dot& dot) noexcept
{
    if (! isDrawable (point))
        return false;

    auto px = zoom * point.x;
    auto py = zoom * point.y;
    const auto r = std::sqrt (px * px + py * py);

    // Points past the edge sit on the 0.985 circle but keep the fade of their true distance.
    if (r > 0.985f)
    {
        px *= 0.985f / r;
        py *= 0.985f / r;
    }

    const auto fade = juce::jlimit (0.0f, 1.0f, 1.0f - 0.24f * r);
    dot.centerX = frame.centerX + px * frame.radius;
    dot.centerY = frame.centerY - py * frame.radius;
    dot.alpha = juce::jlimit (0.026f, 0.72f, 0.1f + 0.54f * point.level * fade);
    dot.diameter = 0.72f + 0.34f * point.level;
    return true;
}

void SoundFieldChart::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto w = bounds.getWidth(), h = bounds.getHeight();

    g.setColour (colour (palette::chartBackground));
    g.fillRoundedRectangle (bounds, 8.0f);
    g.setColour (colour (palette::chartOutline));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 8.0f, 1.0f);

    if (notice.isNotEmpty())
    {
        g.setColour (colour (palette::secondaryText));
        g.setFont (juce::Font (14.0f));
        g.drawFittedText (notice, getLocalBounds().reduced (16), juce::Justification::centred, 4);
        return;
    }

    const auto frame = computeFrame (w, h);
    if (! frame)
        return;

    const auto& square = frame->square;
    const auto side = square.getWidth();

    g.setColour (colour (palette::chartRings));
    for (const auto fraction : { 0.25f, 0.5f, 0.75f, 1.0f })
    {
        const auto d = side * fraction;
        g.drawEllipse (square.getCentreX() - d * 0.5f, square.getCentreY() - d * 0.5f, d, d, 0.8f);
    }

    g.setColour (colour (palette::chartAxes));
    g.drawLine (square.getX(), frame->centerY, square.getRight(), frame->centerY, 0.8f);
    g.drawLine (frame->centerX, square.getY(), frame->centerX, square.getBottom(), 0.8f);
    g.drawLine (square.getX(), square.getY(), square.getRight(), square.getBottom(), 0.55f);
    g.drawLine (square.getRight(), square.getY(), square.getX(), square.getBottom(), 0.55f);

    paintDots (g, *frame);

    g.setColour (colour (palette::chartOuterCircle));
    g.drawEllipse (square, 1.0f);

    g.setColour (colour (palette::secondaryText));
    g.setFont (juce::Font (10.0f));
    const auto labelBox = square.getSmallestIntegerContainer();
    const auto labelWidth = juce::jmin (18, labelBox.getWidth());
    g.drawText ("L", labelBox.withWidth (labelWidth), juce::Justification::centredLeft, true);
    g.drawText ("R", labelBox.withTrimmedLeft (labelBox.getWidth() - labelWidth), juce::Justification::centredRight,
                true);
}

void SoundFieldChart::paintDots (juce::Graphics& g, const Frame& frame) const
{
    const auto zoom = computeZoom (points);
    const auto dotColour = dotColourFor (showOutput);

    // A dot is about one pixel across. Up to 1.5 physical pixels, a square of the circle's area
    // lights the pixels it touches like the round path does (within 5/255 per channel over a
    // full ring) at a tenth of the cost: the chart repaints 30 times a second while the window
    // is open. Larger dots (high-density displays) keep the round shape.
    const auto physicalScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    constexpr float halfSqrtPi = 0.886226925f; // side of the square with a unit-diameter circle's area

    Dot dot;
    for (const auto& p : points)
    {
        if (! computeDot (p, zoom, frame, dot))
            continue;

        g.setColour (dotColour.withAlpha (dot.alpha));
        if (dot.diameter * physicalScale <= 1.5f)
        {
            const auto side = dot.diameter * halfSqrtPi;
            g.fillRect (juce::Rectangle<float> (dot.centerX - side * 0.5f, dot.centerY - side * 0.5f, side, side));
        }
        else
        {
            g.fillEllipse (dot.centerX - dot.diameter * 0.5f, dot.centerY - dot.diameter * 0.5f, dot.diameter,
                           dot.diameter);
        }
    }
}

juce::Image SoundFieldChart::renderToImage (int width, int height)
{
    setSize (width, height);
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    paint (g);
    return image;
}
} // namespace morvane::ui
