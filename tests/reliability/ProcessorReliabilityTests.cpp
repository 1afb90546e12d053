// The processor itself, in process: blocks larger than it was prepared for, and the threads of a
// host meeting in it (a background restore, the message thread's parameter changes and editor, the
// audio thread). The concurrency cases are what the ThreadSanitizer configuration runs.
#include "presets/PresetStore.h"
#include "processing/ProcessingFixture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace juce
{
// JUCE's own message pump (the body of runDispatchLoopUntil, which this build leaves out).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

using namespace morvane::test;

namespace
{
bool allSamplesNormal (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto kind = std::fpclassify (buffer.getSample (ch, i));
            if (kind != FP_NORMAL && kind != FP_ZERO)
                return false;
        }
    return true;
}

/** Fills the inputs with the test signal, and the rest with junk a host might leave there. */
void fill (juce::AudioBuffer<float>& buffer, Layout layout, int numSamples, int offset)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, ch < inputsOf (layout) ? testSignal (ch, offset + i) : 1.0e30f);
}

/** Three states with different qualities and settings, saved by instances of their own. */
std::vector<juce::MemoryBlock> makeStates()
{
    std::vector<juce::MemoryBlock> states;
    for (int q = 0; q < 3; ++q)
    {
        MorvaneAudioProcessor source;
        setPlain (source, "quality", static_cast<float> (q));
        setPlain (source, "amount", 0.2f + 0.3f * static_cast<float> (q));
        setPlain (source, "haloHpf", 200.0f + 500.0f * static_cast<float> (q));
        setPlain (source, "bypass", q == 1 ? 1.0f : 0.0f);
        states.emplace_back();
        source.getStateInformation (states.back());
    }
    return states;
}
} // namespace

TEST (Reliability, BlocksLargerThanPreparedAreProcessedInEveryLayout)
{
    for (const auto layout : allLayouts())
    {
        SCOPED_TRACE (layoutName (layout));
        auto p = makePrepared (layout, 44100.0, 64);
        setPlain (*p, "amount", 1.0f);
        setPlain (*p, "air", 1.0f);
        const int numChannels = std::max (inputsOf (layout), outputsOf (layout));
        juce::MidiBuffer midi;
        int offset = 0;
        for (const int n : { 64, 65, 4096, 1, 20000 })
        {
            SCOPED_TRACE ("a block of " + std::to_string (n));
            juce::AudioBuffer<float> buffer (numChannels, n);
            fill (buffer, layout, n, offset);
            offset += n;
            p->processBlock (buffer, midi);
            EXPECT_TRUE (allSamplesNormal (buffer, outputsOf (layout), n));
            p->processBlockBypassed (buffer, midi);
            EXPECT_TRUE (allSamplesNormal (buffer, outputsOf (layout), n));
        }
    }
}

// A host restoring a project on a worker thread while the audio thread plays (under the callback
// lock, as the wrappers hold it) and the message thread moves parameters. The last restore wins.
TEST (Concurrency, BackgroundRestoresMeetAudioAndParameterChanges)
{
    auto p = makePrepared (Layout::stereoToStereo, 48000.0, 128);
    const auto states = makeStates();

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> sawAbnormal { false };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 128);
            juce::MidiBuffer midi;
            while (! stop.load())
            {
                fill (buffer, Layout::stereoToStereo, 128, blocks.load() * 128);
                {
                    const juce::ScopedLock lock (p->getCallbackLock());
                    p->processBlock (buffer, midi);
                }
                if (! allSamplesNormal (buffer, 2, 128))
                    sawAbnormal = true;
                ++blocks;
            }
        });

    std::atomic<bool> restoresDone { false };
    std::thread restorer (
        [&]
        {
            for (int i = 0; blocks.load() < 200; ++i)
            {
                const auto& blob = states[static_cast<size_t> (i % 2)];
                p->setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
            }
            restoresDone = true;
        });

    juce::Random random (1234);
    while (! restoresDone.load())
    {
        auto* parameter = p->getParameters()[random.nextInt (p->getParameters().size())];
        parameter->setValueNotifyingHost (random.nextFloat());
        juce::ignoreUnused (p->getSoundFieldPoints (random.nextBool()));
    }
    restorer.join();

    std::thread lastRestore ([&]
                             { p->setStateInformation (states[2].getData(), static_cast<int> (states[2].getSize())); });
    lastRestore.join();
    stop = true;
    audio.join();

    EXPECT_FALSE (sawAbnormal.load());
    EXPECT_EQ (plain (*p, "quality"), 2.0f);
    EXPECT_EQ (p->getCurrentQuality(), 2);
    EXPECT_FLOAT_EQ (plain (*p, "amount"), 0.8f);
    EXPECT_EQ (plain (*p, "bypass"), 0.0f);
}

// The editor's timer reads the sound-field rings and parameters while the audio thread writes them.
TEST (Concurrency, TheEditorRunsWhileAudioPlays)
{
    auto p = makePrepared (Layout::monoToLcr, 48000.0, 256);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (3, 256);
            juce::MidiBuffer midi;
            while (! stop.load())
            {
                fill (buffer, Layout::monoToLcr, 256, blocks.load() * 256);
                {
                    const juce::ScopedLock lock (p->getCallbackLock());
                    p->processBlock (buffer, midi);
                }
                ++blocks;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    for (int opening = 0; opening < 3; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        // Long enough for several 30 Hz timer ticks while blocks are processed.
        const auto blocksAtStart = blocks.load();
        for (int tick = 0; tick < 40 || blocks.load() < blocksAtStart + 20; ++tick)
        {
            while (juce::dispatchNextMessageOnSystemQueue (true))
            {
            }
            p->getParameters()[tick % static_cast<int> (morvane::params::count)]->setValueNotifyingHost (
                static_cast<float> (tick % 5) / 4.0f);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        editor.reset();
    }
    stop = true;
    audio.join();
}

// A saved value that is not a number would pass every range clamp and reach the engine as NaN.
// Such a value counts as missing, so the parameter takes its default; infinities are clamped.
TEST (Reliability, StateValuesThatAreNotNumbersRestoreTheDefaultAndInfinitiesAreClamped)
{
    struct Case
    {
        const char* id;
        const char* savedValue;
        float expected;
    };
    const Case cases[] = {
        { "amount", "nan", 0.25f },       { "mix", "-nan", 1.0f },        { "outputGain", "NaN", 0.0f },
        { "haloHpf", "nan", 420.0f },     { "quality", "nan", 1.0f },     { "bypass", "nan", 0.0f },
        { "outputGain", "-inf", -24.0f }, { "haloHpf", "1e40", 1600.0f }, { "air", "inf", 1.0f },
        { "quality", "-inf", 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + "=" + c.savedValue);
        auto p = makePrepared (Layout::stereoToStereo, 48000.0, 256);
        setPlain (*p, c.id, c.expected == 0.0f ? 0.5f : 0.0f); // anything but the expected value

        juce::XmlElement document ("PARAMETERS");
        auto* param = document.createNewChildElement ("PARAM");
        param->setAttribute ("id", c.id);
        param->setAttribute ("value", c.savedValue);
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (document, blob);
        p->setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

        EXPECT_EQ (plain (*p, c.id), c.expected);
        juce::AudioBuffer<float> buffer (2, 256);
        fill (buffer, Layout::stereoToStereo, 256, 0);
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
        EXPECT_TRUE (allSamplesNormal (buffer, 2, 256));
    }
}

// JUCE's XML reader runs past the end of its buffer on text that is not valid UTF-8 (found by the
// state fuzzer). Such a blob restores nothing; well-formed text with non-ASCII characters still does.
TEST (Reliability, StateBlobsWhoseTextIsNotValidUtf8RestoreNothing)
{
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS><PARAM id=\"amount\" value=\"0.9\"/>";
    const std::string end = "</PARAMETERS>";
    auto blob = [] (const std::string& text, int lengthField)
    {
        juce::MemoryBlock block;
        block.append ("VC2!", 4);
        const auto length = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (lengthField));
        block.append (&length, 4);
        block.append (text.data(), text.size());
        block.append ("", 1);
        return block;
    };
    auto fullLength = [] (const std::string& text) { return static_cast<int> (text.size()); };

    struct Case
    {
        const char* description;
        juce::MemoryBlock data;
        bool restores;
    };
    const std::string lead5 = document + std::string (40, '\xf9') + end;
    const std::string loneContinuation =
        "<?xml version=\"1.0\"?> <PARAMETERS><PARAM\xa0id=\"amount\" value=\"0.9\"/>" + end;
    const std::string cutInHalf = document + "<!-- \xc3\xa9 -->" + end;
    const std::string wellFormed = document + "<PARAM id=\"caf\xc3\xa9\" value=\"1\"/>" + end;
    juce::MemoryBlock found;
    ASSERT_TRUE (juce::File (MORVANE_FUZZ_REGRESSIONS "/state_blob/invalid-utf8-in-xml").loadFileAsData (found));

    const Case cases[] = {
        { "the input the fuzzer found", found, false },
        { "bytes that start a five-byte sequence", blob (lead5, fullLength (lead5)), false },
        { "a continuation byte with no lead", blob (loneContinuation, fullLength (loneContinuation)), false },
        { "a length field that cuts a character in half", blob (cutInHalf, static_cast<int> (cutInHalf.find ("\xa9"))),
          false },
        { "well-formed text with an accented identifier", blob (wellFormed, fullLength (wellFormed)), true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        MorvaneAudioProcessor p;
        setPlain (p, "amount", 0.5f);
        p.setStateInformation (c.data.getData(), static_cast<int> (c.data.getSize()));
        EXPECT_FLOAT_EQ (plain (p, "amount"), c.restores ? 0.9f : 0.5f);
    }
}

// A malformed document that repeats an attribute (found by the state fuzzer): the first occurrence
// is the one in force, and it is also the one saved, so save, restore, save gives the same bytes.
TEST (Reliability, RepeatedAttributesInAStateKeepTheFirstOccurrenceEverywhere)
{
    const char* document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>"
                           "<PARAM id=\"centerBlur\" value=\"0.7\" value=\"0.35\"/>"
                           "<PARAM id=\"amount\" id=\"mix\" value=\"0.125\"/></PARAMETERS>";
    auto xml = juce::parseXML (document);
    ASSERT_NE (xml, nullptr);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);

    MorvaneAudioProcessor p;
    p.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_FLOAT_EQ (plain (p, "centerBlur"), 0.7f);
    EXPECT_FLOAT_EQ (plain (p, "amount"), 0.125f);
    EXPECT_FLOAT_EQ (plain (p, "mix"), 1.0f);

    juce::MemoryBlock saved, savedAgain;
    p.getStateInformation (saved);
    MorvaneAudioProcessor other;
    other.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_FLOAT_EQ (plain (other, "centerBlur"), 0.7f);
    EXPECT_FLOAT_EQ (plain (other, "amount"), 0.125f);
    EXPECT_FLOAT_EQ (plain (other, "mix"), 1.0f);
    p.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    p.getStateInformation (savedAgain);
    EXPECT_EQ (saved, savedAgain);
}

// A preset file whose text is not valid UTF-8 made JUCE's XML reader read past its buffer, and one
// malformed document made it loop forever (both found by the preset fuzzer). Such files now read as
// unusable, and the first change keeps them as a backup.
TEST (Reliability, PresetFilesThatAreNotValidUtf8AreUnusableAndKeptAsABackup)
{
    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("morvane-utf8", "");
    ASSERT_TRUE (folder.createDirectory());
    juce::MemoryBlock found;
    ASSERT_TRUE (juce::File (MORVANE_FUZZ_REGRESSIONS "/preset_file/invalid-utf8").loadFileAsData (found));
    juce::MemoryBlock neverReturns;
    ASSERT_TRUE (
        juce::File (MORVANE_FUZZ_REGRESSIONS "/preset_file/parser-never-returns").loadFileAsData (neverReturns));
    const std::string validStart = "<MorvanePresets current=\"A\"><Preset name=\"A\" amount=\"0.5\"/>";

    struct Case
    {
        const char* description;
        juce::MemoryBlock bytes;
        morvane::PresetStore::FileState expected;
    };
    auto bytesOf = [] (const std::string& text) { return juce::MemoryBlock (text.data(), text.size()); };
    const Case cases[] = {
        { "the input the fuzzer found", found, morvane::PresetStore::FileState::unusable },
        { "a document JUCE's XML reader never finished reading", neverReturns,
          morvane::PresetStore::FileState::unusable },
        { "a five-byte sequence", bytesOf (validStart + std::string (30, '\xf9') + "</MorvanePresets>"),
          morvane::PresetStore::FileState::unusable },
        { "a character cut off at the end", bytesOf (validStart + "</MorvanePresets>\xe2\x82"),
          morvane::PresetStore::FileState::unusable },
        { "accented names", bytesOf ("<MorvanePresets><Preset name=\"Caf\xc3\xa9\" amount=\"0.5\"/></MorvanePresets>"),
          morvane::PresetStore::FileState::valid },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto file = folder.getChildFile ("UserPresets.xml");
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const morvane::PresetStore store (file);
        const auto loaded = store.load();
        EXPECT_EQ (loaded.fileState, c.expected);

        if (c.expected == morvane::PresetStore::FileState::unusable)
        {
            morvane::PresetList list;
            ASSERT_TRUE (store.modify (morvane::presetChanges::setCurrent ({}), list).wasOk());
            juce::MemoryBlock kept;
            ASSERT_TRUE (folder.getChildFile ("UserPresets.xml.bak").loadFileAsData (kept));
            EXPECT_EQ (kept, c.bytes);
        }
        else
        {
            ASSERT_EQ (loaded.list.presets.size(), 1u);
            EXPECT_EQ (loaded.list.presets.front().name, juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")));
        }
        folder.deleteRecursively();
        folder.createDirectory();
    }
    folder.deleteRecursively();
}

#ifdef MORVANE_RENDER_EXE
// morvane-render decoded its arguments with JUCE's UTF-8 decoder, which reads past the end of text
// that is not UTF-8 (found by the argument fuzzer). Such an argument is now a usage error.
TEST (Reliability, TheRendererRefusesArgumentsThatAreNotUtf8)
{
    juce::ChildProcess renderer;
    const juce::File output =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("morvane-never-written.wav");
    ASSERT_TRUE (renderer.start (juce::StringArray { MORVANE_RENDER_EXE, "-o", output.getFullPathName(), "--layout",
                                                     juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")) }));
    renderer.readAllProcessOutput();
    ASSERT_TRUE (renderer.waitForProcessToFinish (60000));
    EXPECT_EQ (renderer.getExitCode(), 2u) << "a well-formed but unknown layout is a usage error too";

    // ChildProcess passes arguments as UTF-8 text, so the raw bytes come from a shell script.
    const juce::TemporaryFile script (".sh");
    ASSERT_TRUE (script.getFile().replaceWithText ("exec '" + juce::String (MORVANE_RENDER_EXE) + "' -o '"
                                                   + output.getFullPathName()
                                                   + "' --layout \"$(printf '\\372\\372.wav')\"\n"));
    juce::ChildProcess raw;
    ASSERT_TRUE (raw.start (juce::StringArray { "/bin/sh", script.getFile().getFullPathName() }));
    const auto log = raw.readAllProcessOutput();
    ASSERT_TRUE (raw.waitForProcessToFinish (60000));
    EXPECT_EQ (raw.getExitCode(), 2u) << log;
    EXPECT_TRUE (log.contains ("argument 4 is not valid UTF-8")) << log;
    EXPECT_FALSE (output.exists());
}
#endif
