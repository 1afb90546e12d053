#include "RenderCommand.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main (int argc, char* argv[])
{
    // The processor's parameter state and the chart need JUCE's message manager; no display is opened.
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    return morvane::render::runRenderCommand (arguments, std::cout, std::cerr);
}
