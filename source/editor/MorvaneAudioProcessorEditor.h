#pragma once

#include "AccessibleControls.h"
#include "PresetMenu.h"
#include "SoundFieldChart.h"
#include "presets/EditSession.h"
#include "presets/PresetStore.h"
#include "shell/MorvaneAudioProcessor.h"
#include "shell/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/**
    The plug-in window: a header with the product name and the preset button, a panel of
    labelled sliders with the choice boxes and the bypass switch, and a panel with the live
    sound-field chart and its IN/OUT switch. A 30 Hz timer keeps the chart and the
    layout-dependent Source Pan row current.
*/
class MorvaneAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    //==============================================================================
    /**
        The Source Pan slider's look: a bipolar track that fills from the centre toward the
        thumb, a centre tick and a round thumb with a soft halo. Other slider styles are drawn
        by the base class unchanged.
    */
    class SourcePanLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                               juce::Slider& slider) override;
    };

    //==============================================================================
    /** Undo's and Redo's button: a curved arrow pointing back (Undo) or forward (Redo). */
    class HistoryButton : public morvane::ui::PushButton
    {
    public:
        explicit HistoryButton (bool forward) : pointsForward (forward) {}
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    private:
        bool pointsForward;
    };

    //==============================================================================
    /** The live sound-field chart (its own files, SoundFieldChart.h: the renderer draws it too). */
    using SoundFieldChart = morvane::ui::SoundFieldChart;

    //==============================================================================
    /** One user preset: its name and the parameter state it restores (shared with the preset store). */
    using PresetEntry = morvane::PresetEntry;

    //==============================================================================
    explicit MorvaneAudioProcessorEditor (MorvaneAudioProcessor& processor);
    ~MorvaneAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& event) override;

    /** A click on the window's background takes keyboard focus off the controls. */
    void mouseDown (const juce::MouseEvent& event) override;

    /** Tab and Shift+Tab while the window itself has keyboard focus enter its controls. */
    bool keyPressed (const juce::KeyPress& key) override;
    void focusLost (FocusChangeType cause) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;

    /** One refresh: the Source Pan row for the current layout, then a fresh ring for the chart. */
    void timerCallback() override;

    /** Source Pan as text: "0", or "L:" / "R:" and the position in percent, rounded. */
    static juce::String formatSourcePan (double value);

    /** Dims and disables the Source Pan row in LCR output, restores it in stereo output. */
    void updateSourcePanForLayout();

    /** Shows the output ring (true) or the input ring (false) at once and updates IN/OUT. */
    void selectChartSource (bool output);

    /** Draws the chart from the rings of `source` rather than of the processor whose parameters the
        window edits: a window that edits a copy of the parameters (the LV2 window, whose controls
        follow the host's ports) while `source` runs the audio. `source` outlives the editor. */
    void showChartOf (const MorvaneAudioProcessor& source);

    /** Shows `notice` in the chart's area instead of a ring: the window cannot reach the processor
        that runs the audio. */
    void showChartNotice (const juce::String& notice);

    /** Marks the window title with the update dot (true) or removes it, and repaints. */
    void setUpdateAvailable (bool available);
    bool isUpdateAvailable() const noexcept { return updateAvailable; }

    /** Opens a web address in the default browser. Tests replace it to see the address without launching anything. */
    std::function<void (const juce::String& address)> openWebPage;

    /** The editor's fixed size limits and default size. */
    static constexpr int minimumWidth = 600, minimumHeight = 330;
    static constexpr int maximumWidth = 1400, maximumHeight = 900;
    static constexpr int defaultWidth = 720, defaultHeight = 410;

private:
    /** A caption and its slider, attached to one parameter. */
    struct SliderRow
    {
        juce::Label label;
        morvane::ui::ParameterSlider slider;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    /** The parameters shown as slider rows (on the title line and in the grid), in the window's
        reading order: sliderRows[i] is the row of sliderIds[i]. */
    static constexpr auto sliderIds = []
    {
        std::array<const char*, morvane::params::countIn (morvane::params::Area::titleLine)
                                    + morvane::params::countIn (morvane::params::Area::grid)>
            ids {};
        std::size_t next = 0;
        for (const auto* id : morvane::params::windowOrder)
            if (morvane::params::get (id).kind == morvane::params::Kind::continuous)
                ids[next++] = id;
        return ids;
    }();

    /** The row of a slider parameter (one of sliderIds). */
    SliderRow& rowOf (const char* parameterId);

    /** A bottom-row control attached to one parameter: a choice box for a choice, the switch for a
        toggle (the other pointer stays empty). Each attachment is declared after its control, so it
        lets go of the control before the control dies. */
    struct BottomRowControl
    {
        std::unique_ptr<morvane::ui::ChoiceBox> box;
        std::unique_ptr<morvane::ui::SwitchButton> button;
        std::unique_ptr<juce::ComboBoxParameterAttachment> boxAttachment;
        std::unique_ptr<juce::ButtonParameterAttachment> buttonAttachment;

        /** The control, whichever kind it is. */
        juce::Component& component() const;
    };

    /** The parameters shown in the bottom row, in the window's reading order (left to right):
        bottomRowControls[i] is the control of bottomRowIds[i]. */
    static constexpr auto bottomRowIds = []
    {
        std::array<const char*, morvane::params::countIn (morvane::params::Area::bottomRow)> ids {};
        std::size_t next = 0;
        for (const auto* id : morvane::params::windowOrder)
            if (morvane::params::get (id).area == morvane::params::Area::bottomRow)
                ids[next++] = id;
        return ids;
    }();

    void setupSliderRow (SliderRow& row, const morvane::params::Parameter& parameter);
    void setupBottomRowControl (BottomRowControl& control, const morvane::params::Parameter& parameter);
    void layoutBottomRow (juce::Rectangle<int> row);
    static void layoutSliderRow (SliderRow& row, juce::Rectangle<int> cell);
    void layoutMixRow();
    void refreshSoundField();
    void applySourcePanTooltip (const juce::String& tip);
    static void applyRowTooltip (SliderRow& row, const juce::String& tip);
    void setUpAccessibility();
    void updateFocusClaim();

    void applyControlHelp();

    // The preset menu is a component of its own (PresetMenu); the window connects it here.
    void setUpPresetMenu();
    void applyPresetFromWindow (const juce::ValueTree& preset, const juce::String& stepName);

    // The online version check, whose switch is in the preset menu.
    void startUpdateCheck();
    void setUpdateCheckFromMenu (bool enabled);

    // Undo, Redo, A|B and the Mix lock live in MorvaneEditorHistory.cpp.
    void setUpEditHistory();
    void layoutEditHistory();
    void refreshEditHistory();
    bool handleEditHistoryKey (const juce::KeyPress& key);
    void setMixLockFromMenu (bool locked);
    static bool readMixLock();

    // Declaration order matters: members die in reverse, so each attachment goes before its
    // control and the look and feel outlives the slider that uses it.
    MorvaneAudioProcessor& audioProcessor;
    juce::AudioProcessorValueTreeState& parameterState;
    const MorvaneAudioProcessor* chartSource = &audioProcessor; // none while the chart shows a notice
    SourcePanLookAndFeel sourcePanLookAndFeel;

    // Records the window's edits in the processor's history; made before any control can edit.
    morvane::EditSession editSession { audioProcessor };
    bool mixLocked = false; // the user's "Lock Mix", as read when the window opened or last set

    std::array<SliderRow, sliderIds.size()> sliderRows;
    SliderRow& sourcePanRow = rowOf (morvane::params::sourcePan);
    SliderRow& mixRow = rowOf (morvane::params::mix);

    morvane::ui::LinkLabel titleLabel;
    juce::Label subtitleLabel;
    juce::Label presetLabel;
    bool updateAvailable = false;

    std::array<BottomRowControl, bottomRowIds.size()> bottomRowControls;

    morvane::ui::PresetMenu presetButton { parameterState, *this };

    HistoryButton undoButton { false };
    HistoryButton redoButton { true };
    morvane::ui::PushButton slotAButton;
    morvane::ui::PushButton slotBButton;
    morvane::ui::PushButton copyButton;

    SoundFieldChart soundFieldChart;
    morvane::ui::PushButton inputButton;
    morvane::ui::PushButton outputButton;

    // Shows the Source Pan row's LCR message; a plug-in window cannot rely on the host for one.
    juce::TooltipWindow tooltipWindow { this, 600 };

    // Marks the control that holds keyboard focus; above every control, hidden otherwise.
    morvane::ui::FocusRing focusRing { *this };

    friend struct MorvaneEditorTestAccess;
    friend struct MorvaneEditorPresetsTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneAudioProcessorEditor)
};
