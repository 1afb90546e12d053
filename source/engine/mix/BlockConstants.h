#pragma once

// A block's mixing values as the parameters give them, and the constants the mixer derives from them
// once per block (gain, the equal-power mix law, the source-pan law, the output mode and layout).

namespace morvane
{
/** Which signal the output carries, by the "outputMode" choice index. */
enum class OutputMode
{
    normal = 0,
    haloOnly = 1,
    dryOnly = 2,
    monoCheck = 3
};

/** The mixing values of one block, read once from the parameters. */
struct MixParameters
{
    float amount = 0.0f;
    float sourcePan = 0.0f;
    float centerBlur = 0.0f;
    float offCenterBlur = 0.0f;
    float outputGainDb = 0.0f;
    float mix = 0.0f;
    float outputMode = 0.0f; // the raw choice value, rounded here
};

/** Per-block constants derived from the mixing values and the channel layout. */
struct BlockConstants
{
    float amount = 0.0f;
    float centerBlur = 0.0f;
    float offCenterBlur = 0.0f;
    float gain = 1.0f;
    float dry = 1.0f;
    float wet = 0.0f;
    float panLeft = 1.0f; // source-pan gains, 1 unless a mono source feeds a stereo output
    float panRight = 1.0f;
    OutputMode mode = OutputMode::normal;
    int numIn = 0;
    int numOut = 0;
};

/** Output gain from decibels: 10^(dB/20) in single precision, silence at -100 dB and below. */
float outputGainFromDb (float decibels) noexcept;

/** Rounds a raw choice value to its index, halves away from zero. */
int roundChoice (float rawValue) noexcept;

/** Maps a raw "outputMode" value to a mode; unknown indices fall back to Normal. */
OutputMode outputModeFromRaw (float rawValue) noexcept;

/** Derives the block constants: gain, the equal-power mix law and the source-pan law. */
BlockConstants makeBlockConstants (const MixParameters& mix, int numIn, int numOut) noexcept;
} // namespace morvane
