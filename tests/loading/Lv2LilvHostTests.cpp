// Each built LV2 bundle driven as a plain C host drives it, with Debian's lilv: found from its
// Turtle, instantiated with the least that hosts give (no feature at all, only the URID map) and
// with Audacity's options, its ports connected by symbol. The sixteen control ports must drive the
// sound exactly as the in-process processor's parameters do; a state saved by the build before the
// native entry must restore every value; each preset's port values alone must carry the bank's
// values; and run() must allocate nothing.
#include "BuiltLv2Plugins.h"
#include "host/AllocationCounting.h"

#include "presets/FactoryPresets.h"
#include "shell/MorvaneAudioProcessor.h"
#include "shell/Parameters.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using morvane::params::registrationOrder;
using Values = MorvaneAudioProcessor::BlockValues;

/** The host's URID map (also its unmap, which lilv's state functions need). */
class Urids
{
public:
    Urids()
    {
        map.handle = this;
        map.map = [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Urids*> (h)->idOf (uri); };
        unmap.handle = this;
        unmap.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID id) -> const char*
        {
            auto& self = *static_cast<Urids*> (h);
            return id >= 1 && id <= self.uris.size() ? self.uris[id - 1].c_str() : nullptr;
        };
    }

    LV2_URID idOf (const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return static_cast<LV2_URID> (i + 1);
        uris.emplace_back (uri);
        return static_cast<LV2_URID> (uris.size());
    }

    LV2_URID_Map map {};
    LV2_URID_Unmap unmap {};

private:
    std::vector<std::string> uris;
};

/** One lilv world holding the four built bundles (and nothing installed on the machine). */
class World
{
public:
    World()
    {
        for (const auto& plugin : builtPlugins())
        {
            const auto bundle = std::filesystem::path (plugin.binary).parent_path().string() + "/";
            LilvNode* node = lilv_new_file_uri (world, nullptr, bundle.c_str());
            lilv_world_load_bundle (world, node);
            lilv_node_free (node);
        }
    }

    ~World() { lilv_world_free (world); }

    const LilvPlugin* plugin (const char* uri) const
    {
        LilvNode* node = lilv_new_uri (world, uri);
        const auto* found = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
        lilv_node_free (node);
        return found;
    }

    LilvWorld* const world = lilv_world_new();
};

World& world()
{
    static World w;
    return w;
}

/** Which features the host hands the plug-in. */
enum class Features
{
    none,
    uridMapOnly,
    audacity // the map, bounded block length and the options with 8-byte atom:Int block lengths
};

/** A lilv instance with every port connected, by symbol, to buffers of its own. */
class Hosted
{
public:
    Hosted (const LilvPlugin& p, Features features, int64_t maxBlock) : plugin (p)
    {
        const auto atomInt = urids.idOf (LV2_ATOM__Int);
        blockLength = maxBlock;
        options = {
            { LV2_OPTIONS_INSTANCE, 0, urids.idOf (LV2_BUF_SIZE__minBlockLength), 8, atomInt, &one },
            { LV2_OPTIONS_INSTANCE, 0, urids.idOf (LV2_BUF_SIZE__maxBlockLength), 8, atomInt, &blockLength },
            { LV2_OPTIONS_INSTANCE, 0, urids.idOf (LV2_BUF_SIZE__nominalBlockLength), 8, atomInt, &blockLength },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        mapFeature = { LV2_URID__map, &urids.map };
        unmapFeature = { LV2_URID__unmap, &urids.unmap };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        if (features != Features::none)
            featureList.push_back (&mapFeature);
        if (features == Features::audacity)
            for (auto* f : { &unmapFeature, &optionsFeature, &boundedFeature })
                featureList.push_back (f);
        featureList.push_back (nullptr);

        instance =
            lilv_plugin_instantiate (&plugin, sampleRate, features == Features::none ? nullptr : featureList.data());
        if (instance == nullptr)
            return;

        auto* w = world().world;
        LilvNode* audioClass = lilv_new_uri (w, LV2_CORE__AudioPort);
        LilvNode* inputClass = lilv_new_uri (w, LV2_CORE__InputPort);
        const auto numPorts = lilv_plugin_get_num_ports (&plugin);
        controls.assign (numPorts, 0.0f);
        std::vector<float> minimums (numPorts), maximums (numPorts), defaults (numPorts);
        lilv_plugin_get_port_ranges_float (&plugin, minimums.data(), maximums.data(), defaults.data());

        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (&plugin, i);
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (&plugin, port));
            if (lilv_port_is_a (&plugin, port, audioClass))
            {
                auto& buffers = lilv_port_is_a (&plugin, port, inputClass) ? inputs : outputs;
                buffers.emplace_back (static_cast<size_t> (longest), 0.0f);
                lilv_instance_connect_port (instance, i, buffers.back().data());
            }
            else
            {
                controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
                portOfSymbol[symbol] = i;
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
        }
        lilv_node_free (audioClass);
        lilv_node_free (inputClass);
        for (size_t i = 0; i < parameterControls.size(); ++i)
            parameterControls[i] = &control (registrationOrder[i]);
        lilv_instance_activate (instance);
    }

    ~Hosted()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    Hosted (const Hosted&) = delete;
    Hosted& operator= (const Hosted&) = delete;

    bool started() const noexcept { return instance != nullptr; }

    float& control (const std::string& symbol) { return controls.at (portOfSymbol.at (symbol)); }

    /** Writes the sixteen parameter ports (without looking a symbol up, which may allocate). */
    void setParameters (const Values& values) noexcept
    {
        for (size_t i = 0; i < values.size(); ++i)
            *parameterControls[i] = values[i];
    }

    void run (uint32_t n) { lilv_instance_run (instance, n); }

    /** The processor's state blob as the plug-in saves it through its state interface (decoded
        from the text it stores under its state key). */
    juce::MemoryBlock savedState()
    {
        return lastStoredBlob (std::string (lilv_node_as_uri (lilv_plugin_get_uri (&plugin))) + ":StateString");
    }

    /** Restores `state` into the instance (its port values, when it has any, as lilv sets them). */
    void restore (const LilvState& state)
    {
        lilv_state_restore (
            &state, instance,
            [] (const char* symbol, void* self, const void* value, uint32_t size, uint32_t)
            {
                if (size == sizeof (float))
                    std::memcpy (&static_cast<Hosted*> (self)->control (symbol), value, sizeof (float));
            },
            this, 0, featureList.data());
    }

    LilvInstance* get() const noexcept { return instance; }

    static constexpr double sampleRate = 48000.0;
    static constexpr int longest = 20000; // the longest run() the tests make

    std::vector<std::vector<float>> inputs, outputs;
    Urids urids;

private:
    /** Saves the instance's state through its state interface and returns the stored blob. */
    juce::MemoryBlock lastStoredBlob (const std::string& key)
    {
        const auto* iface =
            static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        struct Store
        {
            LV2_URID key, stringType;
            std::string text;
            bool found = false;
        } store { urids.idOf (key.c_str()), urids.idOf (LV2_ATOM__String), {}, false };
        if (iface == nullptr)
            return {};
        iface->save (
            lilv_instance_get_handle (instance),
            [] (LV2_State_Handle h, uint32_t k, const void* value, size_t size, uint32_t type, uint32_t)
            {
                auto& s = *static_cast<Store*> (h);
                if (k != s.key || type != s.stringType)
                    return static_cast<LV2_State_Status> (LV2_STATE_ERR_BAD_TYPE);
                s.text.assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));
                s.found = true;
                return LV2_STATE_SUCCESS;
            },
            &store, LV2_STATE_IS_POD, nullptr);
        juce::MemoryBlock blob;
        if (store.found)
            blob.fromBase64Encoding (store.text);
        return blob;
    }

    const LilvPlugin& plugin;
    LilvInstance* instance = nullptr;
    std::vector<float> controls;
    std::map<std::string, uint32_t> portOfSymbol;
    std::array<float*, std::tuple_size_v<Values>> parameterControls {};
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    std::vector<const LV2_Feature*> featureList;
    int64_t one = 1, blockLength = 0;
};

/** The in-process processor the plug-in is compared with. */
struct Local
{
    explicit Local (MorvaneLayout layout, int maxBlock) : processor (layout), buffer (3, maxBlock)
    {
        processor.setRateAndBufferSizeDetails (Hosted::sampleRate, maxBlock);
        processor.prepareToPlay (Hosted::sampleRate, maxBlock);
    }

    /** Sets the parameters as a host does (each to a plain value, which the parameter puts on its
        steps) and returns the values they then hold. */
    Values set (const Values& values)
    {
        auto& state = processor.getParameterState();
        for (size_t i = 0; i < values.size(); ++i)
        {
            auto* parameter = state.getParameter (registrationOrder[i]);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[i]));
        }
        return processor.getParameterValues();
    }

    MorvaneAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

float testInput (int channel, int i)
{
    const auto t = static_cast<float> (i);
    const float burst = (i % 1500) < 30 ? 0.6f : 0.0f;
    return 0.35f * std::sin (t * (0.021f + 0.013f * static_cast<float> (channel))) + burst;
}

/** Runs `n` frames through both, the processor in pieces of at most `maxBlock` as the plug-in
    must cut an over-long run() call, and checks every output sample is the same. */
void runAndCompare (Hosted& hosted, Local& local, int n, int maxBlock, int& position)
{
    for (size_t ch = 0; ch < hosted.inputs.size(); ++ch)
        for (int i = 0; i < n; ++i)
            hosted.inputs[ch][static_cast<size_t> (i)] = testInput (static_cast<int> (ch), position + i);
    hosted.run (static_cast<uint32_t> (n));

    const auto numIn = local.processor.getTotalNumInputChannels();
    const auto numOut = local.processor.getTotalNumOutputChannels();
    ASSERT_EQ (static_cast<size_t> (numIn), hosted.inputs.size());
    ASSERT_EQ (static_cast<size_t> (numOut), hosted.outputs.size());
    for (int done = 0; done < n;)
    {
        const auto piece = std::min (n - done, maxBlock);
        local.buffer.setSize (std::max (numIn, numOut), piece, false, false, true);
        local.buffer.clear();
        for (int ch = 0; ch < numIn; ++ch)
            for (int i = 0; i < piece; ++i)
                local.buffer.setSample (ch, i, testInput (ch, position + done + i));
        local.processor.processBlock (local.buffer, local.midi);
        for (int ch = 0; ch < numOut; ++ch)
            for (int i = 0; i < piece; ++i)
                ASSERT_EQ (hosted.outputs[static_cast<size_t> (ch)][static_cast<size_t> (done + i)],
                           local.buffer.getSample (ch, i))
                    << "channel " << ch << ", sample " << position + done + i;
        done += piece;
    }
    position += n;
}

/** The values a processor restores from a state blob. */
Values valuesOfState (const juce::MemoryBlock& blob)
{
    MorvaneAudioProcessor processor;
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    return processor.getParameterValues();
}

/** Settings away from every default, then others: what the host automates in the tests. */
const Values firstSettings { 0.8f,  -0.35f, 0.7f,  0.2f,  0.3f, 800.0f, 0.9f, 0.5f,
                             0.75f, 0.6f,   -6.5f, 0.85f, 2.0f, 0.0f,   0.0f, 0.4f };
const Values laterSettings { 0.5f, 0.4f, 0.1f, 0.9f, 0.8f, 200.0f, 0.3f, 0.05f,
                             0.2f, 0.1f, 3.0f, 0.6f, 0.0f, 3.0f,   0.0f, 0.9f };

struct FeatureCase
{
    const char* name;
    Features features;
    int64_t statedMaxBlock; // what the host states (Audacity only)
    int preparedMaxBlock;   // the pieces the plug-in cuts a longer run() into
};

const FeatureCase featureCases[] {
    { "no features at all", Features::none, 0, 8192 },
    { "only the URID map", Features::uridMapOnly, 0, 8192 },
    { "Audacity's options (8-byte atom:Int block lengths)", Features::audacity, 1024, 1024 },
};
} // namespace

TEST (Lv2LilvHost, EveryBundleStartsWithTheLeastFeaturesAndItsPortsDriveTheSoundExactly)
{
    ASSERT_EQ (builtPlugins().size(), 4u);
    for (const auto& built : builtPlugins())
    {
        for (const auto& c : featureCases)
        {
            SCOPED_TRACE (std::string (built.uri) + ", " + c.name);
            const auto* plugin = world().plugin (built.uri);
            ASSERT_NE (plugin, nullptr);
            Hosted hosted (*plugin, c.features, c.statedMaxBlock);
            ASSERT_TRUE (hosted.started());
            Local local (built.layout, c.preparedMaxBlock);

            // At the ports' defaults, then the host moves every control, then again, then the
            // host's own bypass; the blocks include 1 frame and a call longer than the maximum.
            int position = 0;
            runAndCompare (hosted, local, 256, c.preparedMaxBlock, position);
            local.set (firstSettings);
            hosted.setParameters (firstSettings);
            for (const auto n : { 1, 300, 64 })
                runAndCompare (hosted, local, n, c.preparedMaxBlock, position);
            runAndCompare (hosted, local, c.preparedMaxBlock + 1500, c.preparedMaxBlock, position);
            local.set (laterSettings);
            hosted.setParameters (laterSettings);
            for (const auto n : { 512, 7 })
                runAndCompare (hosted, local, n, c.preparedMaxBlock, position);

            auto bypassed = laterSettings;
            bypassed[14] = 1.0f;
            local.set (bypassed);
            hosted.setParameters (bypassed);
            runAndCompare (hosted, local, 128, c.preparedMaxBlock, position);
            if (HasFatalFailure())
                return;

            // What the plug-in saves holds the values its ports gave it (a host without a URID map
            // cannot keep a state at all).
            if (c.features != Features::none)
            {
                const auto blob = hosted.savedState();
                EXPECT_EQ (valuesOfState (blob), local.processor.getParameterValues());

                // The A|B slots are saved too, the slot heard holding what the ports gave.
                const auto xml =
                    juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
                ASSERT_NE (xml, nullptr);
                const auto* slots = xml->getChildByName (morvane::compareSlotsTag);
                ASSERT_NE (slots, nullptr);
                const auto* slotA = slots->getChildByAttribute ("name", "A");
                ASSERT_NE (slotA, nullptr);
                for (size_t i = 0; i < registrationOrder.size(); ++i)
                    EXPECT_FLOAT_EQ (static_cast<float> (slotA->getDoubleAttribute (registrationOrder[i])),
                                     local.processor.getParameterValues()[i])
                        << registrationOrder[i];
            }
        }
    }
}

TEST (Lv2LilvHost, EachUnitsFormatAndSymbolComeWithTheBundleForHostsWithoutLv2sOwnUnitsDescription)
{
    // The world holds the built bundles only, as on a machine without LV2's development files
    // (where LV2's own units description lives): a host that prints values in their unit's format
    // (Ardour) or puts the unit's symbol after the control's name (Audacity) must still find them.
    struct UnitCase
    {
        const char* symbol;
        const char* unitUri;
        const char* render;
        const char* unitSymbol;
    };
    const UnitCase cases[] {
        { morvane::params::haloHpf, LV2_UNITS__hz, "%f Hz", "Hz" },
        { morvane::params::outputGain, LV2_UNITS__db, "%f dB", "dB" },
    };

    auto* const w = world().world;
    LilvNode* unitProperty = lilv_new_uri (w, LV2_UNITS__unit);
    LilvNode* renderProperty = lilv_new_uri (w, LV2_UNITS__render);
    LilvNode* symbolProperty = lilv_new_uri (w, LV2_UNITS__symbol);

    for (const auto& built : builtPlugins())
    {
        const auto* plugin = world().plugin (built.uri);
        ASSERT_NE (plugin, nullptr);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (built.uri) + ", " + c.symbol);
            LilvNode* portSymbol = lilv_new_string (w, c.symbol);
            const auto* port = lilv_plugin_get_port_by_symbol (plugin, portSymbol);
            lilv_node_free (portSymbol);
            ASSERT_NE (port, nullptr);

            LilvNodes* units = lilv_port_get_value (plugin, port, unitProperty);
            ASSERT_EQ (lilv_nodes_size (units), 1u);
            const auto* unit = lilv_nodes_get_first (units);
            EXPECT_STREQ (lilv_node_as_uri (unit), c.unitUri);

            LilvNodes* renders = lilv_world_find_nodes (w, unit, renderProperty, nullptr);
            LilvNodes* symbols = lilv_world_find_nodes (w, unit, symbolProperty, nullptr);
            ASSERT_EQ (lilv_nodes_size (renders), 1u);
            ASSERT_EQ (lilv_nodes_size (symbols), 1u);
            EXPECT_STREQ (lilv_node_as_string (lilv_nodes_get_first (renders)), c.render);
            EXPECT_STREQ (lilv_node_as_string (lilv_nodes_get_first (symbols)), c.unitSymbol);
            // What Audacity shows after the control's name.
            LilvNode* shownSymbol = lilv_world_get_symbol (w, unit);
            ASSERT_NE (shownSymbol, nullptr);
            EXPECT_STREQ (lilv_node_as_string (shownSymbol), c.unitSymbol);
            lilv_node_free (shownSymbol);
            lilv_nodes_free (renders);
            lilv_nodes_free (symbols);
            lilv_nodes_free (units);
        }
    }

    lilv_node_free (unitProperty);
    lilv_node_free (renderProperty);
    lilv_node_free (symbolProperty);
}

TEST (Lv2LilvHost, AStateSavedBeforeTheControlPortsRestoresEveryValueWhileThePortsSitAtTheirDefaults)
{
    // The session file as the host keeps it; its plug-in is the stereo one.
    const auto path = std::filesystem::path (MORVANE_TEST_SOURCE_DIR) / "lv2" / "old-session-state.ttl";
    const auto* plugin = world().plugin (builtPlugins()[1].uri);
    ASSERT_EQ (builtPlugins()[1].layout, MorvaneLayout::stereoToStereo);
    ASSERT_NE (plugin, nullptr);
    Hosted hosted (*plugin, Features::audacity, 1024);
    ASSERT_TRUE (hosted.started());

    LilvNode* subject = lilv_new_uri (world().world, "urn:morvane:old-session-state");
    LilvState* state = lilv_state_new_from_file (world().world, &hosted.urids.map, subject, path.c_str());
    lilv_node_free (subject);
    ASSERT_NE (state, nullptr);
    hosted.restore (*state);
    lilv_state_free (state);

    const Values recorded { 0.8f,  -0.35f, 0.7f,  0.2f,  0.3f, 800.0f, 0.9f, 0.5f,
                            0.75f, 0.6f,   -6.5f, 0.85f, 2.0f, 1.0f,   1.0f, 0.4f };
    // Every value, as the plug-in saves it again; the in-process processor restores the same.
    const auto blob = hosted.savedState();
    Local local (MorvaneLayout::stereoToStereo, 1024);
    local.processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    const auto restored = local.processor.getParameterValues();
    for (size_t i = 0; i < recorded.size(); ++i)
        EXPECT_NEAR (restored[i], recorded[i], 1.0e-6f * std::max (1.0f, std::abs (recorded[i])))
            << registrationOrder[i];
    int position = 0;

    // The ports have stayed at their defaults; the restored values hold for the sound too. The host
    // then switches the plug-in's bypass on and off: the bypass port takes over, the rest stay.
    for (const auto n : { 256, 1 })
        runAndCompare (hosted, local, n, 1024, position);
    auto bypassOff = restored;
    bypassOff[14] = 0.0f;
    hosted.control (morvane::params::bypass) = 1.0f;
    runAndCompare (hosted, local, 32, 1024, position);
    hosted.control (morvane::params::bypass) = 0.0f;
    local.set (bypassOff);
    for (const auto n : { 512, 3000 })
        runAndCompare (hosted, local, n, 1024, position);
    EXPECT_EQ (valuesOfState (hosted.savedState()), local.processor.getParameterValues());
}

TEST (Lv2LilvHost, EveryPresetCarriesTheBanksValuesAsPortValuesThatAloneSetThePlugIn)
{
    std::map<std::string, morvane::presets::ParameterValues> bank { { "Init", morvane::presets::defaultValues() } };
    for (const auto& preset : morvane::presets::factoryBank)
        bank.emplace (preset.name, preset.values);

    auto* w = world().world;
    LilvNode* presetClass = lilv_new_uri (w, LV2_PRESETS__Preset);
    LilvNode* label = lilv_new_uri (w, LILV_NS_RDFS "label");
    for (const auto& built : builtPlugins())
    {
        const auto* plugin = world().plugin (built.uri);
        ASSERT_NE (plugin, nullptr);
        LilvNodes* presets = lilv_plugin_get_related (plugin, presetClass);
        EXPECT_EQ (lilv_nodes_size (presets), bank.size()) << built.uri;

        LILV_FOREACH (nodes, i, presets)
        {
            const LilvNode* preset = lilv_nodes_get (presets, i);
            lilv_world_load_resource (w, preset);
            LilvNodes* labels = lilv_world_find_nodes (w, preset, label, nullptr);
            ASSERT_NE (labels, nullptr);
            const std::string name = lilv_node_as_string (lilv_nodes_get_first (labels));
            lilv_nodes_free (labels);
            SCOPED_TRACE (std::string (built.uri) + ", " + name);
            ASSERT_EQ (bank.count (name), 1u);

            // The preset's port values, as a host that applies only those (Audacity) reads them.
            Hosted hosted (*plugin, Features::uridMapOnly, 0);
            ASSERT_TRUE (hosted.started());
            LilvState* state = lilv_state_new_from_world (w, &hosted.urids.map, preset);
            ASSERT_NE (state, nullptr);
            std::map<std::string, float> ports;
            lilv_state_restore (
                state, nullptr,
                [] (const char* symbol, void* data, const void* value, uint32_t size, uint32_t)
                {
                    if (size == sizeof (float))
                        std::memcpy (&(*static_cast<std::map<std::string, float>*> (data))[symbol], value, size);
                },
                &ports, 0, nullptr);
            lilv_state_free (state);

            ASSERT_EQ (ports.size(), registrationOrder.size());
            const auto& expected = bank.at (name);
            Values applied {};
            for (size_t p = 0; p < registrationOrder.size(); ++p)
            {
                ASSERT_EQ (ports.count (registrationOrder[p]), 1u) << registrationOrder[p];
                EXPECT_EQ (ports.at (registrationOrder[p]), expected[p]) << registrationOrder[p];
                applied[p] = ports.at (registrationOrder[p]);
            }

            // Set on the ports alone, they are what the plug-in runs on and saves.
            hosted.setParameters (applied);
            hosted.run (16);
            const auto saved = valuesOfState (hosted.savedState());
            // A parameter holds a value on its steps (Output Gain's are 0.01 dB from -24), which in
            // single precision lands a few units in the last place away from the bank's literal.
            for (size_t p = 0; p < registrationOrder.size(); ++p)
                EXPECT_NEAR (saved[p], expected[p], 1.0e-5f * std::max (1.0f, std::abs (expected[p])))
                    << registrationOrder[p];
        }
        lilv_nodes_free (presets);
    }
    lilv_node_free (label);
    lilv_node_free (presetClass);
}

TEST (Lv2LilvHost, RunAllocatesNothingWhileTheHostMovesEveryControl)
{
    if (! hosttest::allocationCountingAvailable())
        GTEST_SKIP() << "allocations are not counted in sanitizer builds";

    for (const auto& built : builtPlugins())
    {
        SCOPED_TRACE (built.uri);
        Hosted hosted (*world().plugin (built.uri), Features::audacity, 1024);
        ASSERT_TRUE (hosted.started());
        hosted.run (1024); // the first blocks may settle what preparation left
        auto& enabled = hosted.control ("enabled");

        const hosttest::ScopedAllocationCount count;
        for (int round = 0; round < 40; ++round)
        {
            // Quality and output mode switch too, the costliest changes.
            hosted.setParameters (round % 2 == 0 ? firstSettings : laterSettings);
            enabled = round % 7 == 3 ? 0.0f : 1.0f;
            hosted.run (round % 3 == 0 ? 1u : 3000u);
        }
        EXPECT_EQ (count.count(), 0);
    }
}
