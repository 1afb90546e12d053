#pragma once

#include "shell/MorvaneAudioProcessor.h"

namespace morvane::render
{
/** Size of the chart image, in pixels. */
inline constexpr int chartSize = 248;

/** True when this build has the editor's sound-field chart to draw with. */
bool isChartAvailable() noexcept;

/** Draws the processor's output ring as the editor's chart does; an invalid image when unavailable. */
juce::Image renderOutputChart (const MorvaneAudioProcessor& processor);
} // namespace morvane::render
