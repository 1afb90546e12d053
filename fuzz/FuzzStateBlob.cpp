// Arbitrary bytes as a host's saved state: setStateInformation must absorb them, and the block
// processed afterwards must hold only finite samples.
#include "FuzzSupport.h"
#include "shell/MorvaneAudioProcessor.h"

#include <cmath>

namespace
{
struct Fixture
{
    Fixture()
    {
        morvane::fuzz::initialiseJuce();
        processor = std::make_unique<MorvaneAudioProcessor>();
        processor->setPlayConfigDetails (2, 2, 48000.0, blockSize);
        processor->prepareToPlay (48000.0, blockSize);
    }

    static constexpr int blockSize = 256;
    std::unique_ptr<MorvaneAudioProcessor> processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static Fixture fixture;
    auto& p = *fixture.processor;
    p.setStateInformation (data, static_cast<int> (size));

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < Fixture::blockSize; ++i)
            fixture.buffer.setSample (ch, i, (i % 64 < 8 ? 0.8f : 0.0f) * (ch == 0 ? 1.0f : -1.0f));
    {
        const juce::ScopedLock lock (p.getCallbackLock());
        p.processBlock (fixture.buffer, fixture.midi);
    }
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < Fixture::blockSize; ++i)
            if (! std::isfinite (fixture.buffer.getSample (ch, i)))
                morvane::fuzz::fail ("a restored state produced a sample that is not finite");

    // What was restored must save and restore to the same document.
    juce::MemoryBlock saved, savedAgain;
    p.getStateInformation (saved);
    p.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    p.getStateInformation (savedAgain);
    if (saved != savedAgain)
        morvane::fuzz::fail ("save, restore, save changed the state");
    return 0;
}
