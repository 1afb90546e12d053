#include "engine/dsp/HighPass.h"

#include "engine/BlockMath.h"

#include <algorithm>

namespace morvane
{
void FirstOrderHighPass::setCutoff (float hz) noexcept
{
    const auto upperHz = static_cast<float> (0.45 * sampleRate);

    // A NaN cutoff falls to the 20 Hz floor. The upper clamp comes last so the bilinear
    // warp stays below a quarter turn even at a sample rate under 44.4 Hz.
    cutoffHz = hz >= 20.0f ? hz : 20.0f;
    cutoffHz = std::min (cutoffHz, upperHz);

    // The coefficients depend only on the clamped cutoff and the rate; the control update sets the
    // same cutoff block after block, so the tan is taken only when one of them changes.
    if (cutoffHz == coefficientCutoffHz && sampleRate == coefficientSampleRate)
        return;
    coefficientCutoffHz = cutoffHz;
    coefficientSampleRate = sampleRate;

    const float k = blockrate::tan (cutoffHz * 6.2831855f / static_cast<float> (sampleRate) * 0.5f);
    b0 = 1.0f / (k + 1.0f);
    a1 = (1.0f - k) * b0;
    b1 = -b0;
}
} // namespace morvane
