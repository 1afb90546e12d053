#include "RenderCommand.h"
#include "RenderOptions.h"
#include "engine/EngineMath.h"
#include "shell/TextChecks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <iostream>

int main (int argc, char* argv[])
{
    // The processor's parameter state and the chart need JUCE's message manager; no display is opened.
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
    {
        // JUCE's decoder reads past the end of text that is not UTF-8, so such an argument is refused.
        const auto length = std::strlen (argv[i]);
        if (! morvane::isWellFormedUtf8 (reinterpret_cast<const std::uint8_t*> (argv[i]), length))
        {
            std::cerr << "morvane-render: argument " << i << " is not valid UTF-8 text\n";
            return morvane::render::exitStatus::usage;
        }
        arguments.add (juce::String::fromUTF8 (argv[i], static_cast<int> (length)));
    }

    // A run in a narrower instruction set than the processor's (MORVANE_INSTRUCTION_SET) says so, on
    // stderr so that the report on stdout stays as it is; the samples are the same in every set.
    if (morvane::engineInstructionSetNarrowed())
        std::cerr << "morvane-render: the engine runs narrowed to "
                  << morvane::instructionSetName (morvane::engineInstructionSet())
                  << " (MORVANE_INSTRUCTION_SET); the processor has "
                  << morvane::instructionSetName (morvane::processorInstructionSet()) << "\n";

    return morvane::render::runRenderCommand (arguments, std::cout, std::cerr);
}
