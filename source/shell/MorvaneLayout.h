#pragma once

/** The four main-bus layouts Morvane runs in, input to output. */
enum class MorvaneLayout
{
    monoToStereo,
    stereoToStereo,
    monoToLcr,
    lcrToLcr
};
