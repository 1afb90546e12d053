#pragma once

#include "engine/platform/Compiler.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace morvane
{

/** Per-generator constants of the air drift. */
struct AirDriftConstants
{
    float holdMinMs;
    float holdMaxMs;
    float weightB;
    float weightA;
    double driftATimeMs;
    double driftBTimeMs;
    uint32_t initialRandomState;
};

/**
    The air drift: two slowly smoothed random values that wander while Air is up. New targets come from
    a linear congruential generator and are held for a random number of samples; with Air at 0 the
    values decay to 0 and the generator and countdown stand still.
*/
class AirDrift
{
public:
    /** Creates a drift with its generator's constants. */
    explicit AirDrift (const AirDriftConstants& driftConstants) noexcept
        : constants (driftConstants), randomState (driftConstants.initialRandomState)
    {
    }

    /** Computes coefficients and hold lengths for the sample rate and restarts the random sequence. */
    void prepare (double sampleRate) noexcept;

    /** Advances the drift by one sample; airActive is whether the Air setting is above 0. */
    void processSample (bool airActive) noexcept
    {
        if (airActive)
        {
            if (--countdown <= 0)
                drawTargets();

            valueA = (1.0f - coeffA) * targetA + coeffA * valueA;
            valueB = (1.0f - coeffB) * targetB + coeffB * valueB;
        }
        else
        {
            valueA = coeffA * valueA;
            valueB = coeffB * valueB;
        }
    }

    /** What the drift does over a chunk: follows its targets (Air up), decays towards 0, or rests at 0. */
    enum class Activity
    {
        following,
        decaying,
        resting
    };

    /** The activity for the Air setting: a drift with both values at 0 and Air at 0 has nothing to do. */
    Activity activityFor (bool airActive) const noexcept
    {
        if (airActive)
            return Activity::following;
        return (valueA == 0.0f && valueB == 0.0f) ? Activity::resting : Activity::decaying;
    }

    /**
        Starts a run of at most maxSamples samples at the current sample, for block-wise processing.
        With Air up, this advances the countdown for the run's first sample (drawing new targets when
        due) and for the rest of the run, which ends before the next draw. The caller then smooths its
        copies of the values once per sample of the run: with Air up value = runInput + coeff * value
        (runInputA(), runInputB()), otherwise value = coeff * value; and stores them with setValues.
        Returns the run's length (at least 1 when maxSamples is).
    */
    int beginRun (bool airActive, int maxSamples) noexcept
    {
        if (! airActive)
            return maxSamples;

        if (--countdown <= 0)
            drawTargets();

        const int run = std::min (maxSamples, countdown);
        countdown -= run - 1;
        return run;
    }

    /** The target's share of one smoothing step while Air is up: (1 - coeff) * target. */
    float runInputA() const noexcept { return (1.0f - coeffA) * targetA; }
    float runInputB() const noexcept { return (1.0f - coeffB) * targetB; }

    /**
        The smoothing of a chunk, for block-wise loops: local copies of the values (so that they stay
        in registers) and the current run's target shares. step (k) smooths once and, while Air is up
        (activity following), writes the values to valuesA[k] and valuesB[k].
    */
    template <Activity activity>
    struct Smoother
    {
        MORVANE_ALWAYS_INLINE void step (int k) noexcept
        {
            if constexpr (activity == Activity::following)
            {
                a = inputA + kA * a;
                b = inputB + kB * b;
                valuesA[k] = a;
                valuesB[k] = b;
            }
            else if constexpr (activity == Activity::decaying)
            {
                a = kA * a;
                b = kB * b;
            }
        }

        float* valuesA;
        float* valuesB;
        float a, b, kA, kB;
        float inputA = 0.0f, inputB = 0.0f;
    };

    template <Activity activity>
    Smoother<activity> beginSmoothing (float* valuesA, float* valuesB) const noexcept
    {
        return { valuesA, valuesB, valueA, valueB, coeffA, coeffB };
    }

    /** Starts the next run of at most maxSamples samples (see beginRun) and returns its length. */
    template <Activity activity>
    int nextRun (Smoother<activity>& smoother, int maxSamples) noexcept
    {
        const int run = beginRun (activity == Activity::following, maxSamples);
        smoother.inputA = runInputA();
        smoother.inputB = runInputB();
        return run;
    }

    template <Activity activity>
    void endSmoothing (const Smoother<activity>& smoother) noexcept
    {
        setValues (smoother.a, smoother.b);
    }

    /**
        Runs one loop over n samples (at most maxChunkSamples) that calls step (k) for every sample k
        and smooths the drift values alongside; new targets are drawn between runs, exactly where
        processSample would draw them.
    */
    template <Activity activity, typename Step>
    MORVANE_ALWAYS_INLINE void runChunk (float* valuesA, float* valuesB, int n, Step&& step) noexcept
    {
        auto smoother = beginSmoothing<activity> (valuesA, valuesB);
        for (int start = 0; start < n;)
        {
            const int end = start + nextRun (smoother, n - start);
            for (int k = start; k < end; ++k)
            {
                step (k);
                smoother.step (k);
            }
            start = end;
        }
        endSmoothing (smoother);
    }

    /** Stores the smoothed values that a block-wise caller computed for a run. */
    void setValues (float newA, float newB) noexcept
    {
        valueA = newA;
        valueB = newB;
    }

    // Smoothed drift values, their coefficients, targets and generator state (read-only).
    float getA() const noexcept { return valueA; }
    float getB() const noexcept { return valueB; }
    float getCoeffA() const noexcept { return coeffA; }
    float getCoeffB() const noexcept { return coeffB; }
    float getTargetA() const noexcept { return targetA; }
    float getTargetB() const noexcept { return targetB; }
    int getCountdown() const noexcept { return countdown; }
    uint32_t getRandomState() const noexcept { return randomState; }
    /** Shortest hold in samples. */
    uint32_t getHoldMin() const noexcept { return holdMin; }
    /** Number of distinct hold lengths: holds run from getHoldMin() to getHoldMin() + getHoldSpan() - 1. */
    uint32_t getHoldSpan() const noexcept { return holdSpan; }

private:
    MORVANE_CHUNK_CALL void drawTargets() noexcept;

    AirDriftConstants constants;
    float valueA = 0.0f;
    float coeffA = 0.0f;
    float valueB = 0.0f;
    float coeffB = 0.0f;
    float targetA = 0.0f;
    float targetB = 0.0f;
    int countdown = 1;
    uint32_t randomState;
    uint32_t holdMin = 1;
    uint32_t holdSpan = 1;
};

/**
    Two chunk loops in one, so that their dependency chains overlap: stepX (k) with the smoothing of
    drift x for k below nx, and stepY (k) with that of drift y for k below ny. Each side keeps its
    sample order and its own runs (new targets drawn where processSample would draw them); the two
    go side by side while both have samples left.
*/
template <AirDrift::Activity activityX, AirDrift::Activity activityY, typename StepX, typename StepY>
MORVANE_ALWAYS_INLINE void runChunkPair (AirDrift& x, float* xA, float* xB, int nx, StepX&& stepX, AirDrift& y,
                                         float* yA, float* yB, int ny, StepY&& stepY) noexcept
{
    auto smootherX = x.beginSmoothing<activityX> (xA, xB);
    auto smootherY = y.beginSmoothing<activityY> (yA, yB);
    int endX = 0, endY = 0;
    const int both = std::min (nx, ny);
    for (int k = 0; k < both;)
    {
        if (k == endX)
            endX = k + x.nextRun (smootherX, nx - k);
        if (k == endY)
            endY = k + y.nextRun (smootherY, ny - k);
        for (const int end = std::min (std::min (endX, endY), both); k < end; ++k)
        {
            stepX (k);
            smootherX.step (k);
            stepY (k);
            smootherY.step (k);
        }
    }
    for (int k = both; k < nx;)
    {
        if (k == endX)
            endX = k + x.nextRun (smootherX, nx - k);
        for (; k < endX; ++k)
        {
            stepX (k);
            smootherX.step (k);
        }
    }
    for (int k = both; k < ny;)
    {
        if (k == endY)
            endY = k + y.nextRun (smootherY, ny - k);
        for (; k < endY; ++k)
        {
            stepY (k);
            smootherY.step (k);
        }
    }
    x.endSmoothing (smootherX);
    y.endSmoothing (smootherY);
}

/**
    Calls f with the drift activity as a compile-time constant (std::integral_constant), so that a
    chunk's loop is compiled once per activity and carries no test of it inside.
*/
template <typename Function>
MORVANE_ALWAYS_INLINE void withDriftActivity (AirDrift::Activity activity, Function&& f) noexcept
{
    using Activity = AirDrift::Activity;
    switch (activity)
    {
        case Activity::following: f (std::integral_constant<Activity, Activity::following> {}); break;
        case Activity::decaying: f (std::integral_constant<Activity, Activity::decaying> {}); break;
        case Activity::resting: f (std::integral_constant<Activity, Activity::resting> {}); break;
    }
}

} // namespace morvane
