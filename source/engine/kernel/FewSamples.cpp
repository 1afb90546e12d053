/*
 * Runs both generators over a short chunk, interleaved sample by sample in one loop when their
 * diffuser layouts and Air states match, and one after the other when they don't. The centre
 * weight of each sample feeds the off-centre step of the same sample.
 */
#include "engine/kernel/Kernel.h"

namespace morvane
{
namespace signalpath
{
MORVANE_CHUNK_CALL void Kernel::runFewSamples (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter,
                                               CenterAnchorGenerator::ChunkWork& work, ChunkBuffers& c, int n) noexcept
{
    const auto& centerDiffuser = centerAnchor.chunkDiffuser (0);
    const auto& offDiffuser = offCenter.chunkDiffuser (0);
    if (centerDiffuser.getStageCount() != offDiffuser.getStageCount()
        || centerDiffuser.getTapCount() != offDiffuser.getTapCount() || centerAnchor.airIsUp() != offCenter.airIsUp())
    {
        // Generators prepared at different qualities, or given different Air settings: never in the
        // processor, which prepares and sets both together. Each then runs its own steps in turn.
        centerAnchor.runFewSamples (work, c.centerWeight, c.centerLeft, c.centerRight, n);
        // This has to follow the centre generator's run, because it reads the centre weights from
        // the chunk buffers.
        offCenter.runFewSamples (c.genL, c.genR, c.centerWeight, c.offLeft, c.offRight, c.offCenterWeight, n);
        return;
    }

    const auto run = [&] (auto airUp, auto stageCount, auto tapCount) noexcept
    {
        constexpr bool air = decltype (airUp)::value;
        constexpr int stages = decltype (stageCount)::value;
        constexpr int taps = decltype (tapCount)::value;
        CenterAnchorGenerator::FewSamplesRun<air, stages, taps> center (centerAnchor);
        OffCenterGenerator::FewSamplesRun<air, stages, taps> off (offCenter);
        for (int k = 0; k < n; ++k)
        {
            // The weight must come first in each iteration, as off.step takes it directly.
            const float weight = center.weightStep (work, k);
            c.centerWeight[k] = weight;
            c.offCenterWeight[k] = off.step (c.genL[k], c.genR[k], weight, c.offLeft[k], c.offRight[k]);
            center.outputStep (work, k, c.centerLeft[k], c.centerRight[k]);
        }
        // Both runs hold state in local copies, so each needs its own end() before its generator
        // is used again.
        center.end();
        off.end();
    };
    centerDiffuser.withLayoutAndAir (centerAnchor.airIsUp(), run);
}
} // namespace signalpath
} // namespace morvane
