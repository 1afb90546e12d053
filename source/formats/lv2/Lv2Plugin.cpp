// The LV2 plug-in: one layout's plug-in per binary, its parameters as control ports.
//
// The binary is compiled with its identity in front (JucePlugin_LV2URI, MORVANE_LV2_LAYOUT, given
// by the build). The instance owns a processor of that layout; run() hands it the audio and the
// parameter ports' values for the block, and the state interface saves and restores the
// processor's state blob under the key JUCE's LV2 wrapper used, so sessions and presets saved by
// earlier builds load.
//
// Ports and state. The ports are the host's truth about the parameters, but a session saved
// before the parameters were ports keeps them only in the state, and its host starts every port at
// its default. So each parameter's value comes from whichever changed last:
// - a restored state sets every parameter;
// - a port takes a parameter over when the host writes it a value other than the one the port
//   held before (each port starts out holding its default, so the host's first write of a
//   default value changes nothing and the state's value stays).
// A host that restores a state and writes the matching port values gets the same values either
// way; a host that saved an old session gets the state's values until it moves a control.
//
// Threads. run() reads each parameter port once, keeps the values the processor gets in this
// object and hands them over in processBlockWithValues, which touches no parameter object,
// listener or lock: nothing on the audio thread allocates, locks or waits. restore() runs only
// while run() does not (LV2's threading rules; the plug-in does not declare thread-safe restore),
// so it sets the processor's parameters and the values directly. save() may run beside run(): it
// reads the values through atomics that run() writes.

// The framework's message thread for plug-ins (below) needs the window system's declarations,
// which the framework's headers give only when asked before they are first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "Lv2Features.h"
#include "Lv2Instance.h"
#include "Lv2Ports.h"

#include "formats/common/BinaryLayout.h"
#include "shell/MorvaneAudioProcessor.h"

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include "lv2/atom/atom.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/core/lv2.h"
#include "lv2/options/options.h"
#include "lv2/state/state.h"
#include "lv2/urid/urid.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef JucePlugin_LV2URI
#error "JucePlugin_LV2URI names the binary's plug-in; the build gives it"
#endif

#ifndef MORVANE_LV2_LAYOUT
#error "MORVANE_LV2_LAYOUT names the layout of the binary's plug-in; the build gives it"
#endif

namespace morvane::lv2
{
namespace
{
const BinaryLayoutChoice layoutChoice { MorvaneLayout::MORVANE_LV2_LAYOUT };
constexpr auto layout = MorvaneLayout::MORVANE_LV2_LAYOUT;
constexpr auto ports = portLayoutOf (layout);
constexpr auto ranges = parameterPortRanges();

/** The block length the plug-in prepares for when the host names none that can be read. Longer
    run() calls are processed in pieces of this length. */
constexpr int32_t fallbackMaxBlockLength = 8192;

/** Larger block lengths are taken as garbage rather than as a request for that much memory. */
constexpr int64_t largestMaxBlockLength = 1 << 20;

/** Where JUCE's LV2 wrapper kept the processor's state blob (as JUCE's base-64 text), and so where
    sessions and presets hold it. */
const std::string stateKey = std::string (JucePlugin_LV2URI) + ":StateString";

/** A URID map for hosts that give none: the plug-in needs URIDs only for its options and state. */
class PrivateUridMap
{
public:
    PrivateUridMap()
    {
        feature.handle = this;
        feature.map = [] (LV2_URID_Map_Handle handle, const char* uri)
        {
            auto& self = *static_cast<PrivateUridMap*> (handle);
            const std::lock_guard<std::mutex> lock (self.mutex);
            const auto found = std::find (self.uris.begin(), self.uris.end(), uri);
            if (found != self.uris.end())
                return static_cast<LV2_URID> (found - self.uris.begin() + 1);
            self.uris.emplace_back (uri);
            return static_cast<LV2_URID> (self.uris.size());
        };
    }

    LV2_URID_Map feature {};

private:
    std::mutex mutex;
    std::vector<std::string> uris;
};

template <typename Value>
Value readValue (const void* data)
{
    Value value;
    std::memcpy (&value, data, sizeof (Value));
    return value;
}

/** The option's value as a block length, whatever width and number type the host gave it
    (Audacity 3.2 sends an 8-byte atom:Int). */
std::optional<int64_t> readBlockLength (const LV2_Options_Option& option, const LV2_URID_Map& map)
{
    if (option.value == nullptr)
        return std::nullopt;

    const auto type = option.type;
    const auto isInteger = type == map.map (map.handle, LV2_ATOM__Int) || type == map.map (map.handle, LV2_ATOM__Long);
    const auto isReal = type == map.map (map.handle, LV2_ATOM__Float) || type == map.map (map.handle, LV2_ATOM__Double);
    std::optional<double> value;

    if (isInteger && option.size == sizeof (int32_t))
        value = readValue<int32_t> (option.value);
    else if (isInteger && option.size == sizeof (int64_t))
        value = static_cast<double> (readValue<int64_t> (option.value));
    else if (isReal && option.size == sizeof (float))
        value = readValue<float> (option.value);
    else if (isReal && option.size == sizeof (double))
        value = readValue<double> (option.value);

    // Written so that NaN fails too.
    if (! value.has_value() || ! (*value >= 1.0 && *value <= static_cast<double> (largestMaxBlockLength)))
        return std::nullopt;

    return static_cast<int64_t> (*value);
}

int32_t maxBlockLengthFrom (const LV2_Feature* const* features, const LV2_URID_Map& map)
{
    std::optional<int64_t> length;
    const auto key = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);

    if (const auto* options = featureData<LV2_Options_Option> (features, LV2_OPTIONS__options))
        for (auto* o = options; o->key != 0 || o->value != nullptr; ++o)
            if (o->key == key)
                length = readBlockLength (*o, map);

    return static_cast<int32_t> (length.value_or (fallbackMaxBlockLength));
}

class Instance
{
public:
    Instance (double sampleRate, const LV2_Feature* const* features)
    {
        const auto* hostMap = featureData<LV2_URID_Map> (features, LV2_URID__map);
        map = hostMap != nullptr ? *hostMap : privateMap.feature;
        stringType = map.map (map.handle, LV2_ATOM__String);
        stateUrid = map.map (map.handle, stateKey.c_str());
        rate = sampleRate;
        maxBlockLength = maxBlockLengthFrom (features, map);

        scratch.setSize (static_cast<int> (std::max (ports.numInputs, ports.numOutputs)), maxBlockLength);
        for (size_t i = 0; i < numParameterPorts; ++i)
        {
            parameters[i] = processor.getParameterState().getParameter (params::registrationOrder[i]);
            if (parameters[i] == nullptr)
                throw std::logic_error ("a parameter of the port table is missing");
        }
        takeParameterValues();
    }

    ~Instance() = default;

    void connect (uint32_t port, void* data) noexcept
    {
        if (port < numParameterPorts)
            parameterPorts[port] = static_cast<const float*> (data);
        else if (port >= ports.audioInput (0) && port < ports.audioOutput (0))
            audioInputs[port - ports.audioInput (0)] = static_cast<const float*> (data);
        else if (port >= ports.audioOutput (0) && port < ports.latency())
            audioOutputs[port - ports.audioOutput (0)] = static_cast<float*> (data);
        else if (port == ports.latency())
            latency = static_cast<float*> (data);
        else if (port == ports.freeWheeling())
            freeWheeling = static_cast<const float*> (data);
        else if (port == ports.enabled())
            enabled = static_cast<const float*> (data);
    }

    void activate()
    {
        processor.setRateAndBufferSizeDetails (rate, maxBlockLength);
        processor.prepareToPlay (rate, maxBlockLength);
    }

    void deactivate() { processor.releaseResources(); }

    void run (uint32_t numFrames) noexcept
    {
        readParameterPorts();

        const auto nonRealtime = freeWheeling != nullptr && *freeWheeling >= 0.5f;
        if (nonRealtime != processor.isNonRealtime())
            processor.setNonRealtime (nonRealtime);

        // The host's enable switch: off passes the input through as the processor's own bypass does.
        const auto hostEnabled = enabled == nullptr || *enabled >= 0.5f;

        for (uint32_t done = 0; done < numFrames;)
        {
            const auto n = std::min (numFrames - done, static_cast<uint32_t> (maxBlockLength));
            processPiece (done, n, hostEnabled);
            done += n;
        }

        if (latency != nullptr)
            *latency = static_cast<float> (processor.getLatencySamples());
    }

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle)
    {
        // The processor's state blob, as getStateInformation writes it, with the values this
        // instance runs on (the ports may have taken some over).
        MorvaneAudioProcessor::BlockValues running {};
        for (size_t i = 0; i < numParameterPorts; ++i)
            running[i] = published[i].load (std::memory_order_relaxed);

        juce::MemoryBlock blob;
        processor.getStateInformationFor (running, blob);
        const auto text = blob.toBase64Encoding();
        return store (handle, stateUrid, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, stringType,
                      LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }

    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
    {
        size_t size = 0;
        uint32_t type = 0;
        uint32_t flags = 0;
        const auto* data = static_cast<const char*> (retrieve (handle, stateUrid, &size, &type, &flags));

        if (data == nullptr)
            return LV2_STATE_ERR_NO_PROPERTY;
        if (type != stringType)
            return LV2_STATE_ERR_BAD_TYPE;

        // The text may or may not count its closing zero.
        const auto length = static_cast<size_t> (std::find (data, data + size, '\0') - data);
        juce::MemoryBlock blob;
        if (! blob.fromBase64Encoding (juce::String::fromUTF8 (data, static_cast<int> (length))))
            return LV2_STATE_ERR_UNKNOWN;

        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        takeParameterValues();
        return LV2_STATE_SUCCESS;
    }

    MorvaneAudioProcessor& getProcessor() noexcept { return processor; }

    RunningValues getRunningValues() const noexcept
    {
        RunningValues running;
        for (size_t i = 0; i < numParameterPorts; ++i)
        {
            running.values[i] = published[i].load (std::memory_order_relaxed);
            running.onPort[i] = ! heldByState[i].load (std::memory_order_relaxed);
        }
        return running;
    }

private:
    /** The processor's parameters become the values run() hands it (at the start and after a
        restored state). */
    void takeParameterValues() noexcept
    {
        current = processor.getParameterValues();
        for (size_t i = 0; i < numParameterPorts; ++i)
        {
            published[i].store (current[i], std::memory_order_relaxed);
            const auto port = portValues[i];
            const auto portHolds = ! std::isnan (port) && heldValue (i, port) == current[i];
            heldByState[i].store (! portHolds, std::memory_order_relaxed);
        }
    }

    /** The value the parameter itself would hold when set to `value`: inside its range, on its
        steps, a choice as its index, the switch as 0 or 1. Pure arithmetic on the parameter's range
        (no listener is told, nothing is locked). */
    float heldValue (size_t i, float value) const noexcept
    {
        return parameters[i]->convertFrom0to1 (parameters[i]->convertTo0to1 (value));
    }

    void readParameterPorts() noexcept
    {
        for (size_t i = 0; i < numParameterPorts; ++i)
        {
            if (parameterPorts[i] == nullptr)
                continue;

            const auto value = *parameterPorts[i];
            // Compared by bits, so that a port the host leaves at NaN does not take over again on
            // every block (and NaN itself changes nothing).
            if (std::memcmp (&value, &portValues[i], sizeof (float)) == 0)
                continue;

            portValues[i] = value;
            if (std::isnan (value))
                continue;

            // Taken as the parameter would hold it, so a port set to the value a renderer or
            // another format is given produces the same samples.
            current[i] = heldValue (i, value);
            published[i].store (current[i], std::memory_order_relaxed);
            heldByState[i].store (false, std::memory_order_relaxed);
        }
    }

    void processPiece (uint32_t offset, uint32_t n, bool hostEnabled) noexcept
    {
        const auto frames = static_cast<size_t> (n);
        const auto numChannels = scratch.getNumChannels();

        // The host may hand the same buffer as an input and an output, so the inputs are all
        // copied before anything is written.
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* dest = scratch.getWritePointer (ch);
            const auto* source =
                static_cast<uint32_t> (ch) < ports.numInputs ? audioInputs[static_cast<size_t> (ch)] : nullptr;
            if (source != nullptr)
                std::memcpy (dest, source + offset, frames * sizeof (float));
            else
                std::fill (dest, dest + frames, 0.0f);
        }

        juce::AudioBuffer<float> block (scratch.getArrayOfWritePointers(), numChannels, static_cast<int> (n));
        if (hostEnabled)
            processor.processBlockWithValues (block, current);
        else
            processor.processBlockBypassed (block, midi);

        for (uint32_t ch = 0; ch < ports.numOutputs; ++ch)
            if (auto* dest = audioOutputs[ch])
                std::memcpy (dest + offset, scratch.getReadPointer (static_cast<int> (ch)), frames * sizeof (float));
    }

    // The framework's message thread serves the processor's and the window's timers and messages.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::SharedResourcePointer<juce::MessageThread> messageThread;

    PrivateUridMap privateMap;
    LV2_URID_Map map {};
    LV2_URID stringType = 0, stateUrid = 0;
    double rate = 44100.0;
    int32_t maxBlockLength = fallbackMaxBlockLength;

    MorvaneAudioProcessor processor { layout };
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer midi;

    std::array<juce::RangedAudioParameter*, numParameterPorts> parameters {};
    std::array<const float*, numParameterPorts> parameterPorts {};
    std::array<const float*, maxChannels> audioInputs {};
    std::array<float*, maxChannels> audioOutputs {};
    float* latency = nullptr;
    const float* freeWheeling = nullptr;
    const float* enabled = nullptr;

    // The values the processor runs on; what each port held when last read (its default at first);
    // the values for save(), which may run beside run().
    MorvaneAudioProcessor::BlockValues current {};
    std::array<float, numParameterPorts> portValues = []
    {
        std::array<float, numParameterPorts> defaults {};
        for (size_t i = 0; i < numParameterPorts; ++i)
            defaults[i] = ranges[i].defaultValue;
        return defaults;
    }();
    std::array<std::atomic<float>, numParameterPorts> published {};
    std::array<std::atomic<bool>, numParameterPorts> heldByState {}; // a restored value the port does not hold
};

Instance& instanceOf (LV2_Handle handle) noexcept { return *static_cast<Instance*> (handle); }

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
{
    if (! (sampleRate > 0.0))
        return nullptr;

    try
    {
        return new Instance (sampleRate, features);
    }
    catch (...)
    {
        return nullptr;
    }
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface state {
        [] (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*)
        { return instanceOf (h).save (store, handle); },
        [] (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
            const LV2_Feature* const*) { return instanceOf (h).restore (retrieve, handle); }
    };

    return std::strcmp (uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

const LV2_Descriptor descriptor {
    JucePlugin_LV2URI,
    instantiate,
    [] (LV2_Handle h, uint32_t port, void* data) { instanceOf (h).connect (port, data); },
    [] (LV2_Handle h) { instanceOf (h).activate(); },
    [] (LV2_Handle h, uint32_t numFrames) { instanceOf (h).run (numFrames); },
    [] (LV2_Handle h) { instanceOf (h).deactivate(); },
    [] (LV2_Handle h) { delete &instanceOf (h); },
    extensionData,
};
} // namespace

MorvaneAudioProcessor& processorOf (LV2_Handle instance) noexcept { return instanceOf (instance).getProcessor(); }

RunningValues runningValuesOf (LV2_Handle instance) noexcept { return instanceOf (instance).getRunningValues(); }
} // namespace morvane::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &morvane::lv2::descriptor : nullptr;
}
