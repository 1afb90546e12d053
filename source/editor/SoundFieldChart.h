#pragma once

#include "engine/SoundFieldAnalysis.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace morvane::ui
{
/**
    A square chart of one ring of sound-field points: side position to the right, mid
    position upward, each point a small translucent dot over a circular grid. A narrow
    cloud is zoomed in (up to 18 times) until its farthest point sits at 0.78 of the radius.

    Usable on its own (an offline renderer draws it to an image): setPoints, set showOutput,
    then renderToImage.
*/
class SoundFieldChart : public juce::Component
{
public:
    /** Where the grid and the dots go inside a chart of a given size, in chart pixels. */
    struct Frame
    {
        juce::Rectangle<float> square; // the grid's bounding square
        float centerX = 0.0f;
        float centerY = 0.0f;
        float radius = 0.0f; // pixels per unit of point position
    };

    /** One dot on screen: centre in chart pixels, diameter in pixels, alpha 0..1. */
    struct Dot
    {
        float centerX = 0.0f;
        float centerY = 0.0f;
        float diameter = 0.0f;
        float alpha = 0.0f;
    };

    SoundFieldChart();

    /** Copies a whole ring into the chart and repaints it. */
    void setPoints (const SoundFieldPoints& newPoints);

    /** The ring on display, in the processor's slot order. */
    const SoundFieldPoints& getPoints() const noexcept { return points; }

    /** Shows `text` in the chart's area in place of the grid and the dots (empty: the chart again). */
    void setNotice (const juce::String& text);

    /** The text shown in place of the chart; empty while the chart is drawn. */
    const juce::String& getNotice() const noexcept { return notice; }

    void paint (juce::Graphics& g) override;

    /** Screen readers meet the chart as an image titled "Sound-field chart" with describe()'s text. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** What the chart shows, and which signal (IN or OUT) it shows now, in words (or the notice). */
    juce::String describe() const;

    /** Sizes the chart and draws it into a new ARGB image (transparent outside the rounded corners). */
    juce::Image renderToImage (int width, int height);

    /** The grid frame for a chart of width x height pixels; none when the chart is too small for a grid. */
    static std::optional<Frame> computeFrame (float width, float height) noexcept;

    /** The zoom that brings the farthest audible point to 0.78 of the radius, limited to 1..18. */
    static float computeZoom (const SoundFieldPoints& ring) noexcept;

    /** Places one point; false when the point is not drawn (silent or not a finite position). */
    static bool computeDot (const SoundFieldPoint& point, float zoom, const Frame& frame, Dot& dot) noexcept;

    /** The dot colour for the output (teal) or the input (amber) ring. */
    static juce::Colour dotColourFor (bool output) noexcept;

    /** True: the ring is the output's; false: the input's. */
    bool showOutput = true;

private:
    void paintDots (juce::Graphics& g, const Frame& frame) const;

    SoundFieldPoints points {};
    juce::String notice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundFieldChart)
};
} // namespace morvane::ui
