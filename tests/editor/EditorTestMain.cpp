// GoogleTest entry point for the editor tests: JUCE's GUI runtime on an X display.
//
// A bare Xvfb has no window manager, so some window-manager atoms JUCE asks about do not
// exist and the X server answers with errors. JUCE's own standalone apps install a handler
// that ignores such errors; a test executable is not one, so it installs the same kind here
// (otherwise Xlib's default handler ends the process).

#include "support/HeadlessEditor.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    juce::Desktop::getInstance(); // loads libX11 and opens the display
    morvane::test::forgiveXErrors();

    // Every editor loads the user presets and checks the catalogue: keep both away from the real
    // user folder and the network.
    const morvane::test::IsolatedEditorSettings settings ("morvane-editor-tests");
    return RUN_ALL_TESTS();
}
