#pragma once

#include "editor/MorvaneAudioProcessorEditor.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace juce
{
// JUCE's own message pump (the body of runDispatchLoopUntil, which this build leaves out).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** Feeds a processor `blocks` blocks of a tone in its first input, so its sound-field rings fill. */
inline void processSomeAudio (MorvaneAudioProcessor& processor, int blocks)
{
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, 0.4f * std::sin (0.05f * static_cast<float> (b * 512 + i)));
        processor.processBlock (buffer, midi);
    }
}

/** True when two sound-field rings hold the same points, bit for bit. */
inline bool sameRing (const SoundFieldPoints& a, const SoundFieldPoints& b)
{
    return std::memcmp (a.data(), b.data(), sizeof (SoundFieldPoints)) == 0;
}

/** The editor's private parts, for tests only. */
struct MorvaneEditorTestAccess
{
    using Editor = MorvaneAudioProcessorEditor;

    /** A slider row by parameter ID. */
    static Editor::SliderRow& row (Editor& e, const juce::String& parameterId)
    {
        for (auto& [id, r] : rows (e))
            if (id == parameterId)
                return *r;
        jassertfalse;
        return e.sliderRows.front();
    }

    /** Every slider row with its parameter ID, in the window's reading order. */
    static std::vector<std::pair<juce::String, Editor::SliderRow*>> rows (Editor& e)
    {
        std::vector<std::pair<juce::String, Editor::SliderRow*>> all;
        for (size_t i = 0; i < Editor::sliderIds.size(); ++i)
            all.push_back ({ Editor::sliderIds[i], &e.sliderRows[i] });
        return all;
    }

    static juce::Label& caption (Editor& e, const juce::String& id) { return row (e, id).label; }
    static juce::Slider& slider (Editor& e, const juce::String& id) { return row (e, id).slider; }

    /** A bottom-row control by parameter ID. */
    static Editor::BottomRowControl& bottomRowControl (Editor& e, const juce::String& parameterId)
    {
        for (size_t i = 0; i < Editor::bottomRowIds.size(); ++i)
            if (parameterId == Editor::bottomRowIds[i])
                return e.bottomRowControls[i];
        jassertfalse;
        return e.bottomRowControls.front();
    }

    /** The choice box of a choice parameter, by ID. */
    static juce::ComboBox& choiceBox (Editor& e, const juce::String& id)
    {
        auto& control = bottomRowControl (e, id);
        jassert (control.box != nullptr);
        return *control.box;
    }

    /** The switch of a toggle parameter, by ID. */
    static juce::ToggleButton& switchButton (Editor& e, const juce::String& id)
    {
        auto& control = bottomRowControl (e, id);
        jassert (control.button != nullptr);
        return *control.button;
    }

    static juce::ComboBox& qualityBox (Editor& e) { return choiceBox (e, morvane::params::quality); }
    static juce::ComboBox& outputModeBox (Editor& e) { return choiceBox (e, morvane::params::outputMode); }
    static juce::ToggleButton& bypassButton (Editor& e) { return switchButton (e, morvane::params::bypass); }

    static juce::Label& titleLabel (Editor& e) { return e.titleLabel; }
    static juce::Label& subtitleLabel (Editor& e) { return e.subtitleLabel; }
    static juce::Label& presetLabel (Editor& e) { return e.presetLabel; }
    static juce::TextButton& presetButton (Editor& e) { return e.presetButton; }
    static juce::TextButton& undoButton (Editor& e) { return e.undoButton; }
    static juce::TextButton& redoButton (Editor& e) { return e.redoButton; }
    static juce::TextButton& slotAButton (Editor& e) { return e.slotAButton; }
    static juce::TextButton& slotBButton (Editor& e) { return e.slotBButton; }
    static juce::TextButton& copyButton (Editor& e) { return e.copyButton; }
    static Editor::SoundFieldChart& chart (Editor& e) { return e.soundFieldChart; }
    static juce::TextButton& inputButton (Editor& e) { return e.inputButton; }
    static juce::TextButton& outputButton (Editor& e) { return e.outputButton; }
    static juce::TooltipWindow& tooltipWindow (Editor& e) { return e.tooltipWindow; }
    static morvane::ui::FocusRing& focusRing (Editor& e) { return e.focusRing; }
    static Editor::SourcePanLookAndFeel& sourcePanLookAndFeel (Editor& e) { return e.sourcePanLookAndFeel; }
    static juce::Timer& timer (Editor& e) { return e; }
    static void savePresetAs (Editor& e, const juce::String& name) { e.presetButton.savePresetAs (name); }
};

namespace morvane::test
{
/** Runs the message loop for a while, so timers fire and async messages arrive. */
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

/** The text a slider's text box shows. */
inline juce::String textBoxText (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label->getText();
    return {};
}
} // namespace morvane::test
