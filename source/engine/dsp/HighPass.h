#pragma once

namespace morvane
{

/**
    Coefficients of the bilinear first-order high-pass. The filter memory lives in the owner,
    so one coefficient set can run several channels.
*/
struct FirstOrderHighPass
{
    /** Clamps the cutoff to 20 Hz .. 0.45 * sampleRate and recomputes the coefficients; set sampleRate first. */
    void setCutoff (float hz) noexcept;

    double sampleRate = 44100.0;
    float cutoffHz = 350.0f;
    float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;

private:
    // The cutoff and rate the coefficients were last computed for (none before the first setCutoff).
    float coefficientCutoffHz = -1.0f;
    double coefficientSampleRate = 0.0;
};

} // namespace morvane
