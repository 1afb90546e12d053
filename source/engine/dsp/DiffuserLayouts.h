#pragma once

#include "engine/dsp/ChunkLimits.h"

#include <array>
#include <type_traits>

// The diffusers' layouts, written once: for each quality the number of all-pass stages and
// reflection taps and the stages' delay times per channel, and the taps' times and gains. The
// engine's diffusers, the block-wise code's compile-time layouts and the reference engine all read
// this table, so a layout cannot be changed in one of them alone.

namespace morvane::diffuserlayouts
{
inline constexpr int maxStages = 6;
inline constexpr int maxTaps = 4;

struct Layout
{
    int stageCount;
    int tapCount;
    std::array<std::array<float, maxStages>, 2> stageTimesMs; // [channel][stage], unused entries 0
};

/** All-pass stages per quality (Low, Standard, High). */
inline constexpr std::array<Layout, numHaloQualities> byQuality {
    { { 3, 2, { { { 1.7f, 2.9f, 4.1f, 0.0f, 0.0f, 0.0f }, { 2.1f, 3.3f, 4.7f, 0.0f, 0.0f, 0.0f } } } },
      { 4, 3, { { { 1.3f, 2.1f, 3.7f, 5.1f, 0.0f, 0.0f }, { 1.5f, 2.7f, 4.3f, 5.9f, 0.0f, 0.0f } } } },
      { 6, 4, { { { 0.9f, 1.7f, 2.9f, 4.1f, 5.7f, 7.3f }, { 1.1f, 2.3f, 3.3f, 4.9f, 6.5f, 8.1f } } } } }
};

/** Early-reflection taps: times per channel, and one gain per tap shared by both channels. */
inline constexpr std::array<std::array<float, maxTaps>, 2> tapTimesMs { { { 6.2f, 10.9f, 14.8f, 18.7f },
                                                                          { 7.1f, 12.6f, 16.3f, 20.1f } } };
inline constexpr std::array<float, maxTaps> tapGains { 0.22f, -0.16f, 0.11f, -0.08f };

/** The stage count of quality q as a compile-time constant. */
template <int q>
using StageCount = std::integral_constant<int, byQuality[q].stageCount>;

/** The tap count of quality q as a compile-time constant. */
template <int q>
using TapCount = std::integral_constant<int, byQuality[q].tapCount>;

// The block-wise code tells the qualities apart by their counts.
static_assert (byQuality[0].stageCount != byQuality[1].stageCount && byQuality[1].stageCount != byQuality[2].stageCount
                   && byQuality[0].stageCount != byQuality[2].stageCount,
               "each quality needs a stage count of its own");
} // namespace morvane::diffuserlayouts
