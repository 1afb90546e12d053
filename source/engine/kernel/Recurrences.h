#pragma once

#include "engine/kernel/Kernel.h"
#include "engine/platform/Compiler.h"

namespace morvane
{
namespace signalpath
{
// Each of these recurrences is a chain of dependent multiply-adds that leaves the processor mostly
// idle when run alone; the two sets depend on nothing of each other, so their chains overlap. Every
// recurrence still runs in sample order, so the samples are those of running the generators one
// chunk after the other. Either chunk may be absent (length 0) at the ends of a block.
template <typename AfterHighPass>
MORVANE_ALWAYS_INLINE void Kernel::runRecurrences (CenterAnchorGenerator& centerAnchor, OffCenterGenerator& offCenter,
                                                   Chunk& newer, Chunk& older, AfterHighPass&& afterHighPass) noexcept
{
    auto centerWeights = centerAnchor.beginWeightRun (newer.centerWork, newer.buffers.centerWeight);
    auto offWeights = offCenter.beginWeightRun (newer.buffers.offCenterWeight);
    auto centerHighPass = centerAnchor.beginHighPassRun (older.centerWork);
    auto offHighPass = offCenter.beginHighPassRun (older.offWork);

    withDriftActivity (
        centerAnchor.driftActivity(),
        [&] (auto centerActivity) noexcept MORVANE_INLINE_LAMBDA
        {
            withDriftActivity (
                offCenter.driftActivity(),
                [&] (auto offActivity) noexcept MORVANE_INLINE_LAMBDA
                {
                    runChunkPair<decltype (centerActivity)::value, decltype (offActivity)::value> (
                        centerAnchor.chunkDrift(), newer.centerWork.driftA, newer.centerWork.driftB, newer.length,
                        [&] (int k) noexcept MORVANE_INLINE_LAMBDA { offWeights.step (k, centerWeights.step (k)); },
                        offCenter.chunkDrift(), older.offWork.driftA, older.offWork.driftB, older.length,
                        [&] (int k) noexcept MORVANE_INLINE_LAMBDA
                        {
                            centerHighPass.step (k);
                            offHighPass.step (k);
                            afterHighPass (k);
                        });
                });
        });

    centerAnchor.endWeightRun (centerWeights);
    offCenter.endWeightRun (offWeights);
    centerAnchor.endHighPassRun (centerHighPass);
    offCenter.endHighPassRun (offHighPass);
}

struct Kernel::NoDiffusion
{
    MORVANE_ALWAYS_INLINE void operator() (int) const noexcept {}
};
} // namespace signalpath
} // namespace morvane
