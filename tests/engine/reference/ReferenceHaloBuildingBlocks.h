#pragma once

// The straightforward per-sample engine as it was before the block-wise optimisation, kept
// unchanged (apart from its namespace, and the diffusers' layouts, which it reads from the engine's
// one table in engine/dsp/DiffuserLayouts.h) as the reference the optimised engine is compared with.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace morvane::reference
{

/** Number of halo quality settings: 0 Low, 1 Standard, 2 High. */
inline constexpr int numHaloQualities = 3;

/** Maps any quality value to 0 (Low), 1 (Standard) or 2 (High); unknown values count as Standard. */
constexpr int haloQualityIndex (int quality) noexcept { return (quality == 0 || quality == 2) ? quality : 1; }

/** Clamps to 0..1; NaN becomes 0 so a bad host value cannot poison the audio path. */
constexpr float clampUnit (float x) noexcept { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

/** One-pole smoothing coefficient k for a time constant in ms: y <- (1 - k) * target + k * y per sample. */
float onePoleCoefficient (double timeMs, double sampleRate) noexcept;

/** A time in ms rounded to whole samples (halves away from zero), before the max (1, n) of a delay line. */
int delaySamplesFromMs (float timeMs, double sampleRate) noexcept;

/**
    Coefficients of the bilinear first-order high-pass. The filter memory lives in the owner,
    so one coefficient set can run several channels.
*/
struct FirstOrderHighPass
{
    /** Clamps the cutoff to 20 Hz .. 0.45 * sampleRate and recomputes the coefficients; set sampleRate first. */
    void setCutoff (float hz) noexcept;

    /** Filters one sample with the owner's memory (previous input and output), updating both. */
    float processSample (float x, float& previousIn, float& previousOut) const noexcept
    {
        const float y = b0 * x + b1 * previousIn + a1 * previousOut;
        previousIn = x;
        previousOut = y;
        return y;
    }

    double sampleRate = 44100.0;
    float cutoffHz = 350.0f;
    float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;
};

/**
    A ring-buffer delay of D samples in a buffer of D + 4 slots, run either as a Schroeder
    all-pass stage (gain = all-pass coefficient) or as a plain reflection tap (gain = tap level).
*/
class DelayStage
{
public:
    /** Creates an unprepared all-pass stage (gain 0.55). */
    DelayStage() noexcept = default;

    /** Creates an unprepared stage with the given gain (0 for a reflection tap). */
    explicit DelayStage (float initialGain) noexcept : gain (initialGain) {}

    /** Sizes the buffer to D + 4 zeroed slots for a delay D = max (1, delayInSamples); allocates only beyond the reserved capacity. */
    void prepare (int delayInSamples);

    /** Grows the buffer's capacity to at least length slots without changing its contents or size. */
    void reserve (int length);

    /** Sets the all-pass coefficient or tap level. */
    void setGain (float newGain) noexcept { gain = newGain; }

    /** Zeroes every slot and rewinds the write position; length, delay and gain stay. */
    void clear() noexcept;

    /** Runs one sample through the all-pass (z^-D - g) / (1 - g z^-D). */
    float processAllPass (float s) noexcept
    {
        const float d = buffer[static_cast<size_t> (readIndex())];
        const float y = d - gain * s;
        // The slot first receives s and is then overwritten with s + g * y; only the final value matters.
        buffer[static_cast<size_t> (writeIndex)] = s + gain * y;
        advance();
        return y;
    }

    /** Feeds one sample into the tap and returns the sample from D samples ago, scaled by the tap gain. */
    float processTap (float b) noexcept
    {
        const float c = buffer[static_cast<size_t> (readIndex())];
        buffer[static_cast<size_t> (writeIndex)] = b;
        advance();
        return gain * c;
    }

    /** Delay D in samples. */
    int getDelaySamples() const noexcept { return delaySamples; }
    /** Buffer length L in slots (D + 4 once prepared, 0 before). */
    int getLength() const noexcept { return static_cast<int> (buffer.size()); }
    /** Slots the buffer can hold without reallocating. */
    int getCapacity() const noexcept { return static_cast<int> (buffer.capacity()); }
    /** All-pass coefficient or tap level. */
    float getGain() const noexcept { return gain; }
    /** Slot that receives the next sample. */
    int getWriteIndex() const noexcept { return writeIndex; }

private:
    int readIndex() const noexcept
    {
        // D <= L - 1, so a single wrap is enough.
        int r = writeIndex - delaySamples;
        if (r < 0)
            r += static_cast<int> (buffer.size());
        return r;
    }

    void advance() noexcept
    {
        if (++writeIndex >= static_cast<int> (buffer.size()))
            writeIndex = 0;
    }

    std::vector<float> buffer;
    int writeIndex = 0;
    int delaySamples = 1;
    float gain = 0.55f;
};

/**
    One channel of the halo's diffusion network: a chain of Schroeder all-pass stages, a crossfade
    between the dry input and the chain (diffusion), and a group of early-reflection taps fed by that
    crossfade (reflections). Channel 0 and channel 1 use different delay tables to decorrelate.
*/
class HaloDiffuser
{
public:
    static constexpr int maxStages = 6;
    static constexpr int maxTaps = 4;

    /** Sizes, configures and clears all stages and taps for a sample rate, channel (0 or 1) and quality. */
    void prepare (double sampleRate, int channel, int quality);

    /** Clears all six stages and all four taps, used or not. */
    void clear() noexcept;

    /** Diffuses one sample. */
    float processSample (float x) noexcept
    {
        float s = x;
        for (int i = 0; i < stageCount; ++i)
            s = stages[static_cast<size_t> (i)].processAllPass (s);

        const float b = (1.0f - diffusion) * x + diffusion * s;

        float sum = 0.0f;
        for (int j = 0; j < tapCount; ++j)
            sum += taps[static_cast<size_t> (j)].processTap (b);

        return sum * reflections + b;
    }

    /** Number of all-pass stages run (3, 4 or 6; 0 before the first prepare). */
    int getStageCount() const noexcept { return stageCount; }
    /** Number of reflection taps run (2, 3 or 4; 0 before the first prepare). */
    int getTapCount() const noexcept { return tapCount; }
    /** All-pass stage i, 0 <= i < maxStages. */
    const DelayStage& getStage (int i) const { return stages[static_cast<size_t> (i)]; }
    /** Reflection tap i, 0 <= i < maxTaps. */
    const DelayStage& getTap (int i) const { return taps[static_cast<size_t> (i)]; }

    float diffusion = 0.75f;
    float reflections = 0.0f;

private:
    std::array<DelayStage, maxStages> stages {};
    int stageCount = 0;
    std::array<DelayStage, maxTaps> taps { DelayStage (0.0f), DelayStage (0.0f), DelayStage (0.0f), DelayStage (0.0f) };
    int tapCount = 0;
};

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
    void drawTargets() noexcept;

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

} // namespace morvane::reference
