// GoogleTest entry point for the preset and version-check tests: JUCE's message manager, plus an
// X error handler that lets the preset prompt and menu open under a bare X server.

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#if JUCE_LINUX
    #include <dlfcn.h>
#endif

namespace
{
#if JUCE_LINUX
int ignoreXError (void*, void*) { return 0; }

/** Without a window manager some window-type atoms JUCE names do not exist, and Xlib's default
    handler ends the process over the resulting BadAtom. JUCE installs a forgiving handler only in
    stand-alone apps (a host installs its own), so a test process installs one itself. */
void forgiveXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto* setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler (ignoreXError);
}
#else
void forgiveXErrors() {}
#endif
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    forgiveXErrors();
    return RUN_ALL_TESTS();
}
