#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "EditHistory.h"
#include "MorvaneLayout.h"
#include "Parameters.h"
#include "engine/generators/CenterAnchorGenerator.h"
#include "engine/generators/OffCenterGenerator.h"
#include "engine/SignalPath.h"
#include "engine/SoundFieldAnalysis.h"

#include <array>
#include <atomic>
#include <optional>
#include <utility>

using morvane::SoundFieldPoint;
using morvane::SoundFieldPoints;

/**
    The Morvane plug-in instance: identity, buses and layouts, the parameters, the state
    blob, and the halo engine that grows a diffuse halo from the centred and off-centre parts of
    the source.
*/
class MorvaneAudioProcessor : public juce::AudioProcessor
{
public:
    /** Offers all four layouts and starts in stereo to stereo. */
    MorvaneAudioProcessor();

    /** Starts in `onlyLayout` and refuses every other one: the processor of a plug-in binary made
        for a single layout (each LV2 is one, as an LV2 host sees only the starting layout). */
    explicit MorvaneAudioProcessor (MorvaneLayout onlyLayout);

    ~MorvaneAudioProcessor() override;

    /** The input and output channel sets of a layout. */
    static juce::AudioChannelSet getInputSet (MorvaneLayout layout);
    static juce::AudioChannelSet getOutputSet (MorvaneLayout layout);

    /** The one layout this instance accepts, or nothing when it accepts all four. */
    std::optional<MorvaneLayout> getOnlyLayout() const noexcept { return onlyLayout; }

    /**
        The tail reported to hosts, in seconds: how long the halo rings after the input falls
        silent, until it is below -90 dBFS at the longest-ringing settings. The halo's delays are
        set in milliseconds, so this holds at every sample rate.
    */
    static constexpr double tailSeconds = 0.3;

    /** The name of the one program: the defaults, as the window's preset menu calls them. */
    static constexpr const char* programName = "Init";

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** The parameters' plain values (a choice as its index, the bypass switch as 0 or 1),
        in registration order. */
    using BlockValues = std::array<float, morvane::params::count>;

    /**
        processBlock with this block's parameter values handed in rather than read from the
        parameters: for a host entry that keeps the values itself (the LV2's control ports). The
        values are taken as the parameters' raw values would be (the same rounding of choices and
        of the bypass switch), so the same values give the same samples as processBlock. Touches
        no parameter, listener or lock.
    */
    void processBlockWithValues (juce::AudioBuffer<float>& buffer, const BlockValues& blockValues) noexcept;

    /** The parameters' current plain values, in registration order. */
    BlockValues getParameterValues() const noexcept;

    /** The state blob getStateInformation writes, with `plainValues` in place of what the
        parameters hold: for a host entry that runs the processor on values of its own (the LV2's
        control ports), so that its saved state holds what it plays. */
    void getStateInformationFor (const BlockValues& plainValues, juce::MemoryBlock& destData);

    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The value-tree state that owns the parameters; used by the editor and presets. */
    juce::AudioProcessorValueTreeState& getParameterState() noexcept { return parameterState; }

    /** Every parameter of the table (Parameters.h), in registration order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** The entry names of a choice parameter, by index; empty for any other parameter. */
    static juce::StringArray getChoiceNames (const char* parameterId);

    /** "Low", "Standard", "High". */
    static juce::StringArray getQualityNames();

    /** "Normal", "Halo Only", "Dry Only", "Mono Check". */
    static juce::StringArray getOutputModeNames();

    /** True when the output is left-centre-right (three channels). */
    bool isLcrOutput() const noexcept;

    /** How the current output layout uses the halo, for the editor's Source Pan tooltip. */
    juce::String getOutputLayoutDescription() const;

    /** Maps a raw "quality" value to 0 Low, 1 Standard or 2 High. */
    static int qualityIndexFromRaw (float rawValue) noexcept;

    /** Turns the current parameters into generator settings; rebuilds both generators on a quality change. */
    void updateEngineSettings() noexcept;

    /** Feeds one input and output pair to the sound-field analysis. Audio thread only. */
    void analyseSample (float inL, float inR, float outL, float outR) noexcept;

    /** A copy of the output ring (true) or the input ring (false). Waits for the points lock. */
    SoundFieldPoints getSoundFieldPoints (bool output) const;

    /** Empties both rings. */
    void resetAnalysis();

    /** The window's undo history: kept while the instance lives, across windows, never saved.
        Message thread only. */
    morvane::EditHistory& getEditHistory() noexcept { return editsOwner->editHistory; }

    /** Keeps the window's undo history and A|B slots in `owner` rather than in this processor. A
        window whose controls edit a processor of their own on behalf of a running one (the LV2
        window) keeps them with the running instance this way, so they outlive the window and are
        saved with the instance's state. `owner` must outlive this processor. */
    void keepEditsIn (MorvaneAudioProcessor& owner) noexcept { editsOwner = &owner; }

    /** The A and B slots, saved with the state (see CompareSlotsState.cpp). */
    morvane::CompareSlots getCompareSlots() const;
    void setCompareSlots (const morvane::CompareSlots& slots);

    /** Read-only views of the engine, for tests and tools. */
    const morvane::CenterAnchorGenerator& getCenterAnchor() const noexcept { return centerAnchor; }
    const morvane::OffCenterGenerator& getOffCenter() const noexcept { return offCenter; }
    const morvane::SoundFieldAnalysis& getAnalysis() const noexcept { return analysis; }
    double getCurrentSampleRate() const noexcept { return currentSampleRate; }
    int getCurrentQuality() const noexcept { return currentQuality; }

private:
    MorvaneAudioProcessor (MorvaneLayout startLayout, std::optional<MorvaneLayout> only);

    /** Cached raw-value pointers in registration order, looked up once so the audio thread never
        searches by ID. */
    struct ParameterValues
    {
        explicit ParameterValues (juce::AudioProcessorValueTreeState& state);

        std::array<std::atomic<float>*, morvane::params::count> raw {};
    };

    static float read (const std::atomic<float>* value, float fallback) noexcept
    {
        return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
    }

    bool isParameterBypassed() const noexcept;

    /** Every parameter's raw value, in registration order (the bypass switch's as 0 unless
        `withBypass`). */
    template <bool withBypass, size_t... index>
    void readValuesInto (BlockValues& plain, std::index_sequence<index...>) const noexcept;

    /**
        Every raw value the engine's settings and a block's mixing constants derive from (bypass
        aside), with the channel counts: what one block's control update reads.
    */
    struct ControlSnapshot
    {
        BlockValues values; // the bypass switch's slot held at 0
        int numIn, numOut;
    };

    ControlSnapshot readControls() const noexcept;

    /** The snapshot of a block whose values are handed in. */
    ControlSnapshot controlsFrom (const BlockValues& blockValues) const noexcept;

    /** One block with the bypass switch and the control values already read. */
    void processWithControls (juce::AudioBuffer<float>& buffer, bool bypassed,
                              const ControlSnapshot& controls) noexcept;

    /** Applies a snapshot to both generators and forms the block constants from it. */
    void applyControls (const ControlSnapshot& controls) noexcept;

    /** Applies the snapshot unless it holds, bit for bit, the values applied last. */
    void applyControlsIfChanged (const ControlSnapshot& controls) noexcept;

    /** The A|B slots as an element of the state document, and back (CompareSlotsState.cpp). */
    std::unique_ptr<juce::XmlElement> createCompareSlotsXml (const BlockValues* shownValues) const;

    /** The state blob, with the parameters' values or the given ones. */
    void writeState (const BlockValues* plainValues, juce::MemoryBlock& destData);
    void restoreCompareSlots (const juce::XmlElement* element);

    const std::optional<MorvaneLayout> onlyLayout;

    juce::AudioProcessorValueTreeState parameterState;
    ParameterValues values { parameterState };
    double currentSampleRate = 44100.0;
    int currentQuality = 1;
    morvane::CenterAnchorGenerator centerAnchor;
    morvane::OffCenterGenerator offCenter;
    morvane::SoundFieldAnalysis analysis;
    morvane::HaloBlockScratch haloScratch;

    // The snapshot the generators' settings and blockConstants were last derived from.
    ControlSnapshot appliedControls {};
    bool controlsApplied = false;
    morvane::BlockConstants blockConstants;

    morvane::EditHistory editHistory;
    MorvaneAudioProcessor* editsOwner = this; // whose history and slots the window edits
    morvane::CompareSlots compareSlots;
    juce::CriticalSection compareSlotsLock; // the host may save the state from any thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneAudioProcessor)
};
