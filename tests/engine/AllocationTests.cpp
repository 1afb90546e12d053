#include "engine/generators/CenterAnchorGenerator.h"
#include "engine/generators/OffCenterGenerator.h"
#include "TestSignals.h"
#include "GeneratorSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Every heap allocation in this test binary goes through these, so a test can count them.
namespace
{
std::atomic<long> allocationCount { 0 };

void* countedAllocate (std::size_t size)
{
    allocationCount.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedAllocate (size); }
void* operator new[] (std::size_t size) { return countedAllocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace morvane
{
namespace
{

template <typename Body>
long allocationsDuring (Body&& body)
{
    const long before = allocationCount.load();
    body();
    return allocationCount.load() - before;
}

TEST (EngineAllocations, CountingIsActive)
{
    EXPECT_GE (allocationsDuring (
                   []
                   {
                       HaloDiffuser d;
                       d.prepare (48000.0, 0, 1);
                   }),
               1);
}

TEST (EngineAllocations, NoneAfterTheFirstPreparationAtASampleRate)
{
    const auto noise = morvane::test::makeNoise (4096, 77u);
    CenterAnchorGenerator center;
    OffCenterGenerator offCenter;

    // The first preparation, at the lowest quality, may allocate.
    center.prepare (48000.0, 0);
    offCenter.prepare (48000.0, 0);

    const long count = allocationsDuring (
        [&]
        {
            for (const int quality : { 2, 1, 0, 2 })
            {
                center.prepare (48000.0, quality);
                offCenter.prepare (48000.0, quality);
            }
            center.prepare (44100.0, 2); // a lower rate fits too
            offCenter.prepare (44100.0, 1);
            center.prepare (48000.0, 1);
            offCenter.prepare (48000.0, 1);

            for (const int quality : { 0, 2, 1, 5 })
            {
                center.setParameters (test::centerSettings (0.7f, 0.5f, 1.0f, 200.0f, 0.8f, 0.6f, quality));
                offCenter.setParameters (test::offCenterSettings (0.8f, 0.6f, 1.0f, 200.0f, 0.8f, 0.6f, quality));
                for (const float x : noise)
                {
                    float l = 0.0f, r = 0.0f, w = 0.0f, ol = 0.0f, orr = 0.0f, ow = 0.0f;
                    center.processSample (x, -0.5f * x, l, r, w);
                    offCenter.processSample (x, -0.5f * x, w, ol, orr, ow);
                }
            }
        });

    EXPECT_EQ (count, 0);
    EXPECT_EQ (center.getDiffuserLeft().getStageCount(), 4);
}

TEST (EngineAllocations, ReusedCapacityGivesTheSameSamplesAsAFreshDiffuser)
{
    const auto noise = morvane::test::makeNoise (8000, 78u);

    for (int channel = 0; channel < 2; ++channel)
        for (int quality = 0; quality < numHaloQualities; ++quality)
        {
            SCOPED_TRACE (testing::Message() << "channel " << channel << ", quality " << quality);
            HaloDiffuser reused, fresh;
            reused.prepare (48000.0, channel, (quality + 1) % numHaloQualities);
            for (const float x : noise)
                reused.processSample (x);

            EXPECT_EQ (allocationsDuring ([&] { reused.prepare (48000.0, channel, quality); }), 0);
            fresh.prepare (48000.0, channel, quality);

            for (auto* d : { &reused, &fresh })
            {
                d->diffusion = 0.9f;
                d->reflections = 0.7f;
            }
            int mismatches = 0;
            for (const float x : noise)
                mismatches += reused.processSample (x) != fresh.processSample (x) ? 1 : 0;
            EXPECT_EQ (mismatches, 0);
        }
}

} // namespace
} // namespace morvane
