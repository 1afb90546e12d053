// Arbitrary bytes as a host's saved state: setStateInformation must absorb them, the block
// processed afterwards must hold only finite samples, and what was restored must save, restore and
// save again to the same bytes. Each input gets a fresh, prepared instance, so a failure depends on
// that input alone.
#include "FuzzSupport.h"
#include "shell/MorvaneAudioProcessor.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    constexpr int blockSize = 256;
    morvane::fuzz::initialiseJuce();
    MorvaneAudioProcessor p;
    p.setPlayConfigDetails (2, 2, 48000.0, blockSize);
    p.prepareToPlay (48000.0, blockSize);

    p.setStateInformation (data, static_cast<int> (size));

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, (i % 64 < 8 ? 0.8f : 0.0f) * (ch == 0 ? 1.0f : -1.0f));
    {
        const juce::ScopedLock lock (p.getCallbackLock());
        p.processBlock (buffer, midi);
    }
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                morvane::fuzz::fail ("a restored state produced a sample that is not finite");

    juce::MemoryBlock saved, savedAgain;
    p.getStateInformation (saved);
    p.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    p.getStateInformation (savedAgain);
    if (saved != savedAgain)
        morvane::fuzz::fail ("save, restore, save changed the state");
    return 0;
}
