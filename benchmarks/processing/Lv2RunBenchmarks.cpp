// The stereo LV2's run() as a host calls it through lilv, at block 1, at its defaults (Standard,
// 48 kHz), beside a near-empty LV2 plug-in of our own (two inputs copied to two outputs) called the
// same way. Each iteration first writes a fresh frame of noise to the input ports, as
// processBlock's benchmark does. What the LV2 entry adds per call is lv2Run/morvane minus
// processBlock/layout:0/quality:1/rate:48000/block:1 of the same run; lv2Run/empty shows what the
// host's call itself costs.

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> splitBundles()
{
    std::vector<std::string> bundles;
    std::string all = MORVANE_BENCHMARK_LV2_BUNDLES;
    for (size_t start = 0; start <= all.size();)
    {
        const auto end = std::min (all.find ('|', start), all.size());
        bundles.push_back (all.substr (start, end - start));
        start = end + 1;
    }
    return bundles;
}

LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    auto& uris = *static_cast<std::vector<std::string>*> (handle);
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return static_cast<LV2_URID> (i + 1);
    uris.emplace_back (uri);
    return static_cast<LV2_URID> (uris.size());
}

void runLv2 (benchmark::State& state, const char* uri)
{
    LilvWorld* world = lilv_world_new();
    for (const auto& bundle : splitBundles())
    {
        LilvNode* node = lilv_new_file_uri (world, nullptr, bundle.c_str());
        lilv_world_load_bundle (world, node);
        lilv_node_free (node);
    }

    LilvNode* uriNode = lilv_new_uri (world, uri);
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
    lilv_node_free (uriNode);
    std::vector<std::string> uris;
    LV2_URID_Map map { &uris, mapUri };
    const LV2_Feature mapFeature { LV2_URID__map, &map };
    const LV2_Feature* features[] { &mapFeature, nullptr };
    LilvInstance* instance = plugin != nullptr ? lilv_plugin_instantiate (plugin, 48000.0, features) : nullptr;
    if (instance == nullptr)
    {
        state.SkipWithError ("the plug-in does not start");
        lilv_world_free (world);
        return;
    }

    // Every port: control inputs at their defaults, audio to one frame each.
    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> minimums (numPorts), maximums (numPorts), defaults (numPorts), controls (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (plugin, minimums.data(), maximums.data(), defaults.data());
    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    std::vector<float> audio (numPorts, 0.0f);
    std::vector<float*> inputs;
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            lilv_instance_connect_port (instance, i, &audio[i]);
            if (lilv_port_is_a (plugin, port, inputClass))
                inputs.push_back (&audio[i]);
        }
        else
        {
            controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
    }
    lilv_node_free (audioClass);
    lilv_node_free (inputClass);
    lilv_instance_activate (instance);

    uint32_t seed = 12345u;
    for (auto _ : state)
    {
        for (auto* input : inputs)
        {
            seed = seed * 1664525u + 1013904223u;
            *input = 0.5f * (static_cast<float> (seed >> 8) / 8388608.0f - 1.0f);
        }
        lilv_instance_run (instance, 1);
        benchmark::DoNotOptimize (audio.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (static_cast<int64_t> (state.iterations()));
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    lilv_world_free (world);
}

void lv2RunMorvane (benchmark::State& state) { runLv2 (state, MORVANE_LV2_URI); }
void lv2RunEmpty (benchmark::State& state) { runLv2 (state, "urn:morvane:benchmark:empty"); }
} // namespace

BENCHMARK (lv2RunMorvane)->Name ("lv2Run/morvane");
BENCHMARK (lv2RunEmpty)->Name ("lv2Run/empty");
