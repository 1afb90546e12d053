#pragma once

#include "shell/MorvaneAudioProcessor.h"

namespace morvane::render
{
/** The outcome of loading a state file: a one-line error and its exit status, or nothing. */
struct StateLoadResult
{
    juce::String error;
    int exitCode = 0;

    bool wasOk() const noexcept { return error.isEmpty(); }
};

/**
    Loads a state file into the processor through setStateInformation, as a host restores a
    project. Takes the binary blob the plug-in saves (and --save-state writes) or the same
    "PARAMETERS" document as plain XML text. A file that is neither is refused, so a wrong file
    is reported instead of silently changing nothing.
*/
StateLoadResult loadStateFile (MorvaneAudioProcessor& processor, const juce::File& file);

/** The processor's state blob, as getStateInformation gives it to a host. */
juce::MemoryBlock getStateBlob (MorvaneAudioProcessor& processor);
} // namespace morvane::render
