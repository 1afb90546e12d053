#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>

namespace morvane
{
/** One point of the sound-field display: side position, mid position and level of a sample pair. */
struct SoundFieldPoint
{
    float x = 0.0f;
    float y = 0.0f;
    float level = 0.0f;
};

inline constexpr int pointsPerRing = 3072;

/** A whole ring of points, copied by value between the audio and the message thread. */
using SoundFieldPoints = std::array<SoundFieldPoint, pointsPerRing>;

/** Turns a sample pair into a point: side and mid scaled by 2.2 and soft-limited, and four times the RMS. */
inline SoundFieldPoint makeSoundFieldPoint (float left, float right) noexcept
{
    // A non-finite sample would poison the chart's zoom; it counts as silence here.
    if (! std::isfinite (left))
        left = 0.0f;
    if (! std::isfinite (right))
        right = 0.0f;

    SoundFieldPoint p;
    p.x = std::tanh (((right - left) * 0.70710677f) * 2.2f);
    p.y = std::tanh (((left + right) * 0.70710677f) * 2.2f);
    p.level = std::fmin (1.0f, 4.0f * std::sqrt ((left * left + right * right) * 0.5f));
    return p;
}

/** A spin lock whose owner can either try once (audio thread) or wait (message thread). */
class PointsSpinLock
{
public:
    /** Takes the lock if it is free; never waits. */
    bool tryEnter() noexcept { return ! locked.exchange (true, std::memory_order_acquire); }

    /** Takes the lock, spinning briefly and then yielding between attempts. */
    void enter() noexcept
    {
        for (int attempt = 0; ! tryEnter(); ++attempt)
            if (attempt >= 40)
                std::this_thread::yield();
    }

    void exit() noexcept { locked.store (false, std::memory_order_release); }

private:
    std::atomic<bool> locked { false };
};

/**
    Keeps the last 3072 input and output points for the editor's chart.

    The audio thread records a point pair every N + 1 samples (N from the sample rate) and only
    tries the lock: while a reader holds it, the pair due is dropped and the index stays.
*/
class SoundFieldAnalysis
{
public:
    /** Sets the sample rate that decides how many samples lie between two points. */
    void setSampleRate (double sampleRate) noexcept { pointInterval = intervalForSampleRate (sampleRate); }

    /** Samples skipped between two recorded points at a sample rate: rate / 4000, limited to 4..24. */
    static int intervalForSampleRate (double sampleRate) noexcept
    {
        const double samples = sampleRate / 4000.0;
        if (! (samples < 24.0))
            return 24;
        const auto n = static_cast<int> (samples);
        return n < 4 ? 4 : n;
    }

    /** Feeds one input and output pair; records a point pair when the countdown has run out. */
    void analyseSample (float inL, float inR, float outL, float outR) noexcept
    {
        if (pointCountdown > 0)
        {
            --pointCountdown;
            return;
        }
        record (inL, inR, outL, outR);
    }

    /**
        Feeds n input and output pairs, the same as n calls of analyseSample: only the samples that are
        due are turned into points.
    */
    void analyseChunk (const float* inL, const float* inR, const float* outL, const float* outR, int n) noexcept
    {
        for (int k = 0;;)
        {
            const int remaining = n - k;
            if (pointCountdown >= remaining)
            {
                pointCountdown -= remaining;
                return;
            }
            k += pointCountdown;
            record (inL[k], inR[k], outL[k], outR[k]);
            ++k;
        }
    }

    /** Returns a copy of the output ring (true) or the input ring (false), waiting for the lock. */
    SoundFieldPoints getPoints (bool output) const noexcept
    {
        pointsLock.enter();
        SoundFieldPoints copy = output ? outputPoints : inputPoints;
        pointsLock.exit();
        return copy;
    }

    /** Clears both rings and restarts recording at slot 0. */
    void reset() noexcept
    {
        pointCountdown = 0;
        pointWriteIndex = 0;
        pointsLock.enter();
        inputPoints.fill ({});
        outputPoints.fill ({});
        pointsLock.exit();
    }

    int getWriteIndex() const noexcept { return pointWriteIndex; }
    int getPointInterval() const noexcept { return pointInterval; }

    /** The lock shared with readers, exposed so a test can hold it like a slow reader. */
    PointsSpinLock& getLock() const noexcept { return pointsLock; }

private:
    void record (float inL, float inR, float outL, float outR) noexcept
    {
        pointCountdown = pointInterval;
        if (! pointsLock.tryEnter())
            return;

        inputPoints[static_cast<size_t> (pointWriteIndex)] = makeSoundFieldPoint (inL, inR);
        outputPoints[static_cast<size_t> (pointWriteIndex)] = makeSoundFieldPoint (outL, outR);
        if (++pointWriteIndex == pointsPerRing)
            pointWriteIndex = 0;
        pointsLock.exit();
    }

    SoundFieldPoints inputPoints {};
    SoundFieldPoints outputPoints {};
    int pointWriteIndex = 0;
    int pointCountdown = 0;
    int pointInterval = intervalForSampleRate (44100.0);
    mutable PointsSpinLock pointsLock;
};
} // namespace morvane
