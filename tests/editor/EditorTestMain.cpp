// GoogleTest entry point for the editor tests: JUCE's GUI runtime on an X display.
//
// A bare Xvfb has no window manager, so some window-manager atoms JUCE asks about do not
// exist and the X server answers with errors. JUCE's own standalone apps install a handler
// that ignores such errors; a test executable is not one, so it installs the same kind here
// (otherwise Xlib's default handler ends the process).

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/PresetStore.h"
#include "editor/UpdateCheck.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
int ignoreXError (void*, void*) { return 0; }

void ignoreNonFatalXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
        if (auto setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler (ignoreXError);
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    juce::Desktop::getInstance(); // loads libX11 and opens the display
    ignoreNonFatalXErrors();

    // Every editor loads the user presets and checks the catalogue: keep both away from the real
    // user folder and the network. Port 9 on loopback refuses at once.
    const auto presetFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("morvane-editor-tests", "");
    presetFolder.createDirectory();
    morvane::PresetStore::setUserFolderOverride (presetFolder);
    morvane::update::setCatalogueUrlForTesting (juce::URL ("http://127.0.0.1:9/products.json"));

    const int result = RUN_ALL_TESTS();
    presetFolder.deleteRecursively();
    return result;
}
