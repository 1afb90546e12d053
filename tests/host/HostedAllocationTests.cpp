// Allocations during processing, seen through the built VST3 as a host sees them. JUCE 7.0.5's own
// VST3 wrapper allocates a few times per call by itself, so the baseline is MorvaneNull (a plug-in
// that does nothing, with the same layouts and kinds of parameters) in the same situation; Morvane
// must not allocate once more than it.
#include "AllocationCounting.h"
#include "ValidationSupport.h"

#include <functional>

#if JUCE_PLUGINHOST_LV2
#include "lv2/core/lv2.h"

#include <dlfcn.h>
#endif

using namespace hosttest;

namespace
{
struct Situation
{
    const char* name;
    std::function<void (juce::AudioPluginInstance&, juce::Random&)> beforeEachBlock;
};

/** Sets parameter `index` of the plug-in's own list, if it has one. */
void setOwn (juce::AudioPluginInstance& instance, int index, float value)
{
    const auto own = ownParameters (instance);
    if (index < own.size())
        own[index]->setValueNotifyingHost (value);
}

const std::vector<Situation>& situations()
{
    static const std::vector<Situation> list {
        { "steady", [] (juce::AudioPluginInstance&, juce::Random&) {} },
        { "every parameter automated",
          [] (juce::AudioPluginInstance& instance, juce::Random& random)
          {
              const auto own = ownParameters (instance);
              for (auto* p : own)
                  p->setValueNotifyingHost (random.nextFloat());
          } },
        // Quality is the twelfth and bypass the fourteenth of both plug-ins' parameters.
        { "quality switching", [] (juce::AudioPluginInstance& instance, juce::Random& random)
          { setOwn (instance, 12, static_cast<float> (random.nextInt (3)) / 2.0f); } },
        { "own bypass on", [] (juce::AudioPluginInstance& instance, juce::Random&) { setOwn (instance, 14, 1.0f); } },
        { "host bypass on",
          [] (juce::AudioPluginInstance& instance, juce::Random&)
          {
              setOwn (instance, 14, 0.0f);
              instance.getBypassParameter()->setValueNotifyingHost (1.0f);
          } },
    };
    return list;
}

/** Allocations made by `blocks` processing calls, each after the situation's parameter changes. */
long allocationsWhileProcessing (juce::AudioPluginInstance& instance, const HostedLayout& layout,
                                 const Situation& situation, int blocks)
{
    juce::Random random (testSeed());
    juce::AudioBuffer<float> buffer (layout.numChannels(), 512);
    juce::MidiBuffer midi;
    juce::int64 position = 0;
    long total = 0;
    for (int block = 0; block < blocks; ++block)
    {
        situation.beforeEachBlock (instance, random);
        fillInput (buffer, layout.numIn(), 512, position, random);
        position += 512;
        const ScopedAllocationCount count;
        instance.processBlock (buffer, midi);
        total += count.count();
    }
    return total;
}
} // namespace

TEST (HostedVst3, ProcessingAllocatesNothingBeyondWhatTheWrapperDoesForAPluginThatDoesNothing)
{
    if (! allocationCountingAvailable())
        GTEST_SKIP() << "allocations are not counted in sanitizer builds and on Windows";

    for (const auto& layout : layoutsFor (Format::vst3))
    {
        auto morvane = instantiate (Format::vst3);
        auto nothing = instantiateNullPlugin();
        ASSERT_NE (morvane, nullptr);
        ASSERT_NE (nothing, nullptr);
        ASSERT_EQ (ownParameters (*nothing).size(), ownParameters (*morvane).size());

        for (auto* instance : { morvane.get(), nothing.get() })
        {
            ASSERT_TRUE (applyLayout (*instance, layout)) << layout.name;
            instance->prepareToPlay (48000.0, 512);
            // The first calls may set things up once; a host's steady state is what counts.
            allocationsWhileProcessing (*instance, layout, situations().front(), 4);
        }

        for (const auto& situation : situations())
        {
            SCOPED_TRACE (std::string (layout.name) + ", " + situation.name);
            const auto baseline = allocationsWhileProcessing (*nothing, layout, situation, 50);
            const auto measured = allocationsWhileProcessing (*morvane, layout, situation, 50);
            EXPECT_EQ (measured, baseline) << "the wrapper alone allocates " << baseline << " times in 50 calls";
        }
    }
}

// The counter itself must see allocations made inside a loaded plug-in binary, or the test above
// could pass without measuring anything. Starting an instance from the binary's own entry point,
// with no host around it, runs only the plug-in's code, which allocates its processor and buffers.
#if JUCE_PLUGINHOST_LV2
TEST (HostedLv2, AllocationCountingSeesAllocationsInsideThePluginBinary)
{
    if (! allocationCountingAvailable())
        GTEST_SKIP() << "allocations are not counted in sanitizer builds";

    const juce::File bundle (builtLv2Plugins().front().bundle);
    const auto binaries = bundle.findChildFiles (juce::File::findFiles, false, "*.so");
    ASSERT_EQ (binaries.size(), 1) << bundle.getFullPathName();
    void* library = dlopen (binaries[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << dlerror();
    const auto entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
    const auto* descriptor = entry != nullptr ? entry (0) : nullptr;
    ASSERT_NE (descriptor, nullptr);

    const auto bundlePath = bundle.getFullPathName() + "/";
    const LV2_Feature* noFeatures[] { nullptr };
    long counted = 0;
    LV2_Handle handle = nullptr;
    {
        const ScopedAllocationCount count;
        handle = descriptor->instantiate (descriptor, 48000.0, bundlePath.toRawUTF8(), noFeatures);
        counted = count.count();
    }
    ASSERT_NE (handle, nullptr);
    descriptor->cleanup (handle);
    dlclose (library);
    EXPECT_GT (counted, 0);
}
#endif
