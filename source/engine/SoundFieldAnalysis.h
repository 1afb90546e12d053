#pragma once

#include "EngineMath.h"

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

/** Turns sample pairs into points: side and mid scaled by 2.2 and soft-limited, and four times the RMS. */
inline void makeSoundFieldPoints (const float* left, const float* right, SoundFieldPoint* points, int count) noexcept
{
    // Up to 32 pairs share one call of the vectorised tanh, so that its vectors overlap in the processor.
    constexpr int batch = 32;
    for (int first = 0; first < count; first += batch)
    {
        const int pairs = count - first < batch ? count - first : batch;
        float safeLeft[batch], safeRight[batch], scaled[2 * batch];
        for (int i = 0; i < pairs; ++i)
        {
            // A non-finite sample would poison the chart's zoom; it counts as silence here.
            safeLeft[i] = std::isfinite (left[first + i]) ? left[first + i] : 0.0f;
            safeRight[i] = std::isfinite (right[first + i]) ? right[first + i] : 0.0f;
            scaled[2 * i] = ((safeRight[i] - safeLeft[i]) * 0.70710677f) * 2.2f;
            scaled[2 * i + 1] = ((safeLeft[i] + safeRight[i]) * 0.70710677f) * 2.2f;
        }
        soundFieldTanh (scaled, 2 * pairs);
        for (int i = 0; i < pairs; ++i)
        {
            const float l = safeLeft[i], r = safeRight[i];
            auto& p = points[first + i];
            p.x = scaled[2 * i];
            p.y = scaled[2 * i + 1];
            // min (1, level) as std::fmin has it (NaN gives 1), as a selection instead of a library call.
            const float level = 4.0f * std::sqrt ((l * l + r * r) * 0.5f);
            p.level = level < 1.0f ? level : 1.0f;
        }
    }
}

/** Turns a sample pair into a point: side and mid scaled by 2.2 and soft-limited, and four times the RMS. */
inline SoundFieldPoint makeSoundFieldPoint (float left, float right) noexcept
{
    SoundFieldPoint p;
    makeSoundFieldPoints (&left, &right, &p, 1);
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
    Keeps the last 3072 input and output points for the editor's chart (as sample pairs, turned into
    points when read).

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
        due are kept, a batch at a time, and the lock is tried once for each batch.
    */
    void analyseChunk (const float* inL, const float* inR, const float* outL, const float* outR, int n) noexcept
    {
        constexpr int batch = 32;
        for (int k = 0; k < n;)
        {
            // Which samples are due depends only on the countdown, not on the lock, so they can all be
            // gathered before any lock is tried.
            float lefts[2 * batch], rights[2 * batch];
            int due = 0;
            while (due < batch && k < n)
            {
                const int remaining = n - k;
                if (pointCountdown >= remaining)
                {
                    pointCountdown -= remaining;
                    k = n;
                    break;
                }
                k += pointCountdown;
                pointCountdown = pointInterval;
                lefts[2 * due] = inL[k];
                rights[2 * due] = inR[k];
                lefts[2 * due + 1] = outL[k];
                rights[2 * due + 1] = outR[k];
                ++due;
                ++k;
            }

            if (due == 0)
                continue;

            // One try of the lock for the whole batch (an atomic exchange per point costs more than the
            // points): while a reader holds it, the batch's pairs are dropped and the index stays.
            if (! pointsLock.tryEnter())
                continue;
            for (int i = 0; i < due; ++i)
                storeLocked ({ lefts[2 * i], rights[2 * i], 0.0f }, { lefts[2 * i + 1], rights[2 * i + 1], 0.0f });
            pointsLock.exit();
        }
    }

    /** Returns a copy of the output ring (true) or the input ring (false), waiting for the lock. */
    SoundFieldPoints getPoints (bool output) const noexcept
    {
        pointsLock.enter();
        SoundFieldPoints copy = output ? outputPoints : inputPoints;
        pointsLock.exit();

        // The rings hold the sample pairs (left in x, right in y); the reader turns them into points,
        // which keeps the tanh and square root off the audio thread. An empty slot (0, 0) gives the
        // empty point.
        constexpr int batch = 64;
        for (int first = 0; first < pointsPerRing; first += batch)
        {
            const int count = pointsPerRing - first < batch ? pointsPerRing - first : batch;
            float lefts[batch], rights[batch];
            for (int i = 0; i < count; ++i)
            {
                lefts[i] = copy[static_cast<size_t> (first + i)].x;
                rights[i] = copy[static_cast<size_t> (first + i)].y;
            }
            makeSoundFieldPoints (lefts, rights, copy.data() + first, count);
        }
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
        store ({ inL, inR, 0.0f }, { outL, outR, 0.0f });
    }

    /** Tries the lock once; while a reader holds it, the pair is dropped and the index stays. */
    void store (const SoundFieldPoint& input, const SoundFieldPoint& output) noexcept
    {
        if (! pointsLock.tryEnter())
            return;
        storeLocked (input, output);
        pointsLock.exit();
    }

    /** Writes a pair of sample pairs at the write index and advances it; the caller holds the lock. */
    void storeLocked (const SoundFieldPoint& input, const SoundFieldPoint& output) noexcept
    {
        inputPoints[static_cast<size_t> (pointWriteIndex)] = input;
        outputPoints[static_cast<size_t> (pointWriteIndex)] = output;
        if (++pointWriteIndex == pointsPerRing)
            pointWriteIndex = 0;
    }

    SoundFieldPoints inputPoints {};
    SoundFieldPoints outputPoints {};
    int pointWriteIndex = 0;
    int pointCountdown = 0;
    int pointInterval = intervalForSampleRate (44100.0);
    mutable PointsSpinLock pointsLock;
};
} // namespace morvane
