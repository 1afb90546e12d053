#include "engine/mix/BlockConstants.h"

#include "engine/BlockMath.h"

#include <algorithm>
#include <cmath>

namespace morvane
{
float outputGainFromDb (float decibels) noexcept
{
    return decibels > -100.0f ? blockrate::pow10 (decibels * 0.05f) : 0.0f;
}

int roundChoice (float rawValue) noexcept
{
    const float rounded = std::round (rawValue);
    if (! (rounded > -1.0e9f && rounded < 1.0e9f))
        return -1; // not a number or far outside every choice list
    return static_cast<int> (rounded);
}

OutputMode outputModeFromRaw (float rawValue) noexcept
{
    switch (roundChoice (rawValue))
    {
        case 1: return OutputMode::haloOnly;
        case 2: return OutputMode::dryOnly;
        case 3: return OutputMode::monoCheck;
        default: return OutputMode::normal;
    }
}

BlockConstants makeBlockConstants (const MixParameters& mix, int numIn, int numOut) noexcept
{
    BlockConstants block;
    block.amount = mix.amount;
    block.centerBlur = mix.centerBlur;
    block.offCenterBlur = mix.offCenterBlur;
    block.gain = outputGainFromDb (mix.outputGainDb);

    const float c = std::clamp (mix.mix, 0.0f, 1.0f);
    block.dry = blockrate::cos (c * 1.5707964f);
    block.wet = blockrate::sin (c * 1.5707964f);

    block.mode = outputModeFromRaw (mix.outputMode);
    block.numIn = numIn;
    block.numOut = numOut;

    // Follow Source: a mono source on a stereo output is placed by an equal-power pan that is
    // unity at the centre.
    if (numIn <= 1 && numOut == 2)
    {
        const float p = std::clamp (mix.sourcePan, -1.0f, 1.0f);
        const float theta = (p + 1.0f) * 3.1415927f * 0.25f;
        block.panLeft = blockrate::cos (theta) * 1.4142135f;
        block.panRight = blockrate::sin (theta) * 1.4142135f;
    }
    return block;
}
} // namespace morvane
