// GoogleTest entry point for the preset and version-check tests: JUCE's message manager, plus an
// X error handler that lets the preset prompt and menu open under a bare X server.

#include "support/HeadlessEditor.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    morvane::test::forgiveXErrors();
    return RUN_ALL_TESTS();
}
