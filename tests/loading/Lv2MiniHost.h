// A small LV2 host in plain C++, for loading the built plug-ins the way other hosts do: its own
// dlopen and lv2_descriptor, its own choice of features and options, and the port order of the
// plug-ins' descriptions (the sixteen parameters, at their defaults, then the audio inputs, the
// audio outputs, the latency, free-wheeling and enabled ports).
#pragma once

#include "lv2/atom/atom.h"
#include "lv2/buf-size/buf-size.h"
#include "lv2/core/lv2.h"
#include "lv2/instance-access/instance-access.h"
#include "lv2/options/options.h"
#include "lv2/parameters/parameters.h"
#include "lv2/ui/ui.h"
#include "lv2/urid/urid.h"

#include "formats/lv2/Lv2Ports.h"

#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lv2host
{
/** The URID map a host hands its plug-ins. */
class UridMap
{
public:
    // The handle given to plug-ins is this object's own address, so the map has to stay where it
    // is and outlive every plug-in that was handed its feature.
    UridMap()
    {
        feature.handle = this;
        feature.map = &UridMap::mapUri;
    }

    LV2_URID map (const char* uri) { return mapUri (this, uri); }

    LV2_URID_Map feature {};

private:
    // Static because LV2 calls it through a plain C function pointer; the object comes back
    // through the handle.
    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<UridMap*> (handle);
        // Plug-ins may map URIs from several threads, so the lookup and the insertion have to be
        // one step.
        const std::lock_guard<std::mutex> lock (self.mutex);
        // Ids count up from 1, since LV2 reserves 0 for "no URID". A URI already present keeps its
        // first id because emplace leaves an existing entry alone: with three URIs mapped, asking
        // for the first again offers 4, discards it and returns 1.
        const auto [it, added] = self.ids.emplace (uri, static_cast<LV2_URID> (self.ids.size() + 1));
        return it->second;
    }

    std::mutex mutex;
    std::map<std::string, LV2_URID> ids;
};

/** How a host states the maximum block length. */
enum class BlockLengthForm
{
    audacity,      // min, max and nominal as 8-byte values typed atom:Int (Audacity 3.2)
    fourByteInt,   // 4-byte atom:Int (jalv, Ardour, Carla)
    eightByteLong, // 8-byte atom:Long
    fourByteFloat, // 4-byte atom:Float
    // The options are still passed, but without any block length.
    maximumMissing,
    zeroMaximum,
    // The options array is still built, but left out of the feature list.
    noOptionsFeature
};

/** One plug-in binary, opened with dlopen and closed with dlclose. */
class Library
{
public:
    // RTLD_NOW resolves every function at load, so a missing one fails here and not in the middle
    // of a test; RTLD_LOCAL keeps one plug-in's symbols from satisfying another's. A failed load
    // leaves the handle null and the reason in `error`.
    explicit Library (const std::string& binaryPath)
        : path (binaryPath), handle (dlopen (binaryPath.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (handle == nullptr)
            error = dlerror();
    }

    ~Library() { close(); }

    // A copy would close the same handle a second time.
    Library (const Library&) = delete;
    Library& operator= (const Library&) = delete;

    /** The plug-in descriptor with this URI, or nullptr. */
    const LV2_Descriptor* descriptor (const std::string& uri) const
    {
        auto* entry =
            handle != nullptr ? reinterpret_cast<LV2_Descriptor_Function> (dlsym (handle, "lv2_descriptor")) : nullptr;

        // LV2 numbers descriptors from 0 and ends them with a null, so the count needn't be known.
        // Without a loaded binary or an entry point the loop never starts.
        for (uint32_t i = 0; entry != nullptr; ++i)
        {
            const auto* d = entry (i);

            if (d == nullptr)
                break;

            // The descriptor lives inside the binary, so it is valid only until close().
            if (uri == d->URI)
                return d;
        }

        return nullptr;
    }

    /** The first UI descriptor, or nullptr. */
    const LV2UI_Descriptor* uiDescriptor() const
    {
        auto* entry = handle != nullptr
                          ? reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (handle, "lv2ui_descriptor"))
                          : nullptr;
        return entry != nullptr ? entry (0) : nullptr;
    }

    /** The bundle folder, with the trailing slash LV2 hosts give it. */
    std::string bundlePath() const { return path.substr (0, path.find_last_of ('/') + 1); }

    // Returns true when nothing is open, so a second call, or the destructor after an explicit
    // close, does no harm. The handle is dropped even if dlclose fails, so it is never closed
    // twice.
    bool close()
    {
        const auto ok = handle == nullptr || dlclose (handle) == 0;
        handle = nullptr;
        return ok;
    }

    const std::string path;
    std::string error;

private:
    void* handle = nullptr;
};

/** An instance of an LV2 plug-in with its ports connected to buffers of its own. */
class Instance
{
public:
    // Builds options, then features, then the instance, then connects the ports and activates. The
    // descriptor and the URID map are kept by reference or pointer, so the library and the map
    // must outlive the instance.
    Instance (const LV2_Descriptor& d, const std::string& bundlePath, UridMap& urids, double sampleRate, int numInputs,
              int numOutputs, BlockLengthForm form, int64_t maxBlockLength)
        : numIn (numInputs), numOut (numOutputs), descriptor (d), buffers (static_cast<size_t> (numIn + numOut))
    {
        const auto atomInt = urids.map (LV2_ATOM__Int);
        const auto maxKey = urids.map (LV2_BUF_SIZE__maxBlockLength);
        blockLength32 = static_cast<int32_t> (maxBlockLength);
        blockLength64 = maxBlockLength;
        blockLengthFloat = static_cast<float> (maxBlockLength);
        rate = static_cast<float> (sampleRate);

        // An option stores only the address of its value, which is why each value passed here is a
        // member and not a local.
        const auto add = [this] (LV2_URID key, uint32_t size, LV2_URID type, const void* value) {
            options.push_back ({ LV2_OPTIONS_INSTANCE, 0, key, size, type, value });
        };

        switch (form)
        {
            case BlockLengthForm::audacity:
                // atom:Int is a 32-bit type, so the stated size of 8 disagrees with it on purpose:
                // the plug-in has to cope with that pairing.
                add (urids.map (LV2_BUF_SIZE__minBlockLength), 8, atomInt, &one64);
                add (maxKey, 8, atomInt, &blockLength64);
                add (urids.map (LV2_BUF_SIZE__nominalBlockLength), 8, atomInt, &blockLength64);
                break;
            case BlockLengthForm::fourByteInt:
                add (urids.map (LV2_BUF_SIZE__minBlockLength), 4, atomInt, &one32);
                add (maxKey, 4, atomInt, &blockLength32);
                break;
            case BlockLengthForm::eightByteLong: add (maxKey, 8, urids.map (LV2_ATOM__Long), &blockLength64); break;
            case BlockLengthForm::fourByteFloat: add (maxKey, 4, urids.map (LV2_ATOM__Float), &blockLengthFloat); break;
            case BlockLengthForm::zeroMaximum: add (maxKey, 4, atomInt, &zero32); break;
            case BlockLengthForm::maximumMissing:
            case BlockLengthForm::noOptionsFeature: break;
        }

        add (urids.map (LV2_BUF_SIZE__sequenceSize), 4, atomInt, &sequenceSize);
        add (urids.map (LV2_PARAMETERS__sampleRate), 4, urids.map (LV2_ATOM__Float), &rate);
        // The zeroed entry ends the array. It must go in before options.data() is taken below,
        // because a later push_back could move the storage.
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

        features.push_back ({ LV2_URID__map, &urids.feature });
        features.push_back ({ LV2_BUF_SIZE__boundedBlockLength, nullptr });
        if (form != BlockLengthForm::noOptionsFeature)
            features.push_back ({ LV2_OPTIONS__options, options.data() });

        // Pointers into `features` are collected only once that vector is complete, for the same
        // reason. This list lasts only for the constructor, while what it points at lives as long
        // as the instance.
        std::vector<const LV2_Feature*> list;
        for (auto& f : features)
            list.push_back (&f);
        list.push_back (nullptr);

        handle = descriptor.instantiate (&descriptor, sampleRate, bundlePath.c_str(), list.data());

        // No port is connected and the destructor does nothing; callers find out through
        // started().
        if (handle == nullptr)
            return;

        const morvane::lv2::PortLayout ports { static_cast<uint32_t> (numIn), static_cast<uint32_t> (numOut) };
        const auto ranges = morvane::lv2::parameterPortRanges();
        for (uint32_t p = 0; p < morvane::lv2::numParameterPorts; ++p)
        {
            parameters[p] = ranges[p].defaultValue;
            descriptor.connect_port (handle, morvane::lv2::firstParameterPort + p, &parameters[p]);
        }

        // Inputs and outputs share one run of buffers and port indices: with two inputs, port 2 is
        // the first output, at audioInput (0) + 2. Each buffer holds maxBlockLength frames, even
        // when the form states another maximum or none, so run() must not be given more.
        for (int port = 0; port < numIn + numOut; ++port)
        {
            buffers[static_cast<size_t> (port)].assign (static_cast<size_t> (maxBlockLength), 0.0f);
            descriptor.connect_port (handle, ports.audioInput (0) + static_cast<uint32_t> (port),
                                     buffers[static_cast<size_t> (port)].data());
        }

        descriptor.connect_port (handle, ports.latency(), &latency);
        descriptor.connect_port (handle, ports.freeWheeling(), &freeWheeling);
        descriptor.connect_port (handle, ports.enabled(), &enabled);

        // LV2 lets activate and deactivate be null, hence the checks.
        if (descriptor.activate != nullptr)
            descriptor.activate (handle);
    }

    ~Instance()
    {
        if (handle == nullptr)
            return;

        if (descriptor.deactivate != nullptr)
            descriptor.deactivate (handle);

        descriptor.cleanup (handle);
    }

    // The plug-in holds addresses of this object's buffers and port values, and a copy would also
    // clean up the same handle twice.
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    bool started() const noexcept { return handle != nullptr; }
    LV2_Handle get() const noexcept { return handle; }

    float* input (int channel) { return buffers[static_cast<size_t> (channel)].data(); }
    const float* output (int channel) const { return buffers[static_cast<size_t> (numIn + channel)].data(); }

    /** Processes `numSamples` (at most the maximum block length) from the input buffers. */
    void run (uint32_t numSamples) { descriptor.run (handle, numSamples); }

    // Declared ahead of `buffers`, whose size is computed from them: members are initialised in
    // declaration order.
    const int numIn, numOut;

private:
    const LV2_Descriptor& descriptor;
    LV2_Handle handle = nullptr;
    std::vector<std::vector<float>> buffers;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> features;
    std::array<float, morvane::lv2::numParameterPorts> parameters {};
    // The plug-in reads and writes these directly through its connected ports; `enabled` starts at
    // 1 so that it processes instead of bypassing.
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f, rate = 0.0f;
    int64_t one64 = 1, blockLength64 = 0;
    int32_t one32 = 1, zero32 = 0, blockLength32 = 0, sequenceSize = 8192;
    float blockLengthFloat = 0.0f;
};
} // namespace lv2host
