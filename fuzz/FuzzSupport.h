#pragma once

// Shared by the libFuzzer targets. Each target defines LLVMFuzzerTestOneInput; the same sources
// also build into replay programs for the normal test run (ReplayMain.cpp), which feed every file
// of the seed corpus and of the regression folder through the target.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace morvane::fuzz
{
/** Stops the run with a message when an invariant fails, so the fuzzer records the input. */
[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "fuzz invariant failed: %s\n", what);
    std::abort();
}

/** JUCE's message manager, which parameters and value trees expect; made once per process and
    never shut down, so objects the targets keep in statics can still use it while they are destroyed. */
inline void initialiseJuce()
{
    static const bool initialised = []
    {
        juce::initialiseJuce_GUI();
        return true;
    }();
    juce::ignoreUnused (initialised);
}
} // namespace morvane::fuzz

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
