// Draws the editor window to a PNG for the manual: the demo phrase (mono, placed with Source Pan
// as morvane-render places it) runs through the processor in mono-to-stereo, then the window is
// drawn with its chart showing the output. Needs an X display (scripts/make-pictures.sh uses Xvfb).
//
// Usage: morvane_editor_screenshot OUT.png [SECONDS]   (SECONDS of the demo processed, default 2.2)

#include "DemoSignal.h"
#include "editor/MorvaneAudioProcessorEditor.h"
#include "shell/Parameters.h"
#include "support/HeadlessEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc < 2 || argc > 3)
    {
        std::cerr << "usage: morvane_editor_screenshot OUT.png [SECONDS]" << std::endl;
        return 2;
    }
    const juce::File target (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const double seconds = argc == 3 ? juce::String (argv[2]).getDoubleValue() : 2.2;

    const juce::ScopedJuceInitialiser_GUI juce;
    juce::Desktop::getInstance();
    morvane::test::forgiveXErrors();

    // No user presets and no network: the window shows what a fresh installation shows.
    const morvane::test::IsolatedEditorSettings settings ("morvane-screenshot");

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    int result = 0;
    {
        MorvaneAudioProcessor processor;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        processor.setBusesLayout (layout);
        if (auto* pan = processor.getParameterState().getParameter (morvane::params::sourcePan))
            pan->setValueNotifyingHost (pan->convertTo0to1 (morvane::render::demoSourcePan));

        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
        const auto demo = morvane::render::synthesiseDemo (rate, 6.0);
        const int length = std::min (demo.getNumSamples(), static_cast<int> (seconds * rate));
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        for (int start = 0; start + block <= length; start += block)
        {
            buffer.clear();
            buffer.copyFrom (0, 0, demo, 0, start, block);
            processor.processBlock (buffer, midi);
        }

        std::unique_ptr<MorvaneAudioProcessorEditor> editor (
            static_cast<MorvaneAudioProcessorEditor*> (processor.createEditor()));
        editor->selectChartSource (true);
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

        target.deleteFile();
        juce::FileOutputStream stream (target);
        if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
        {
            std::cerr << "cannot write " << target.getFullPathName() << std::endl;
            result = 1;
        }
        else
        {
            std::cout << "wrote " << target.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight()
                      << ")" << std::endl;
        }
        editor.reset();
        processor.releaseResources();
    }
    return result;
}
