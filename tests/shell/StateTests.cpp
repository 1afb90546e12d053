#include "shell/Parameters.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>

using morvane::test::plain;
using morvane::test::setPlain;

namespace
{
juce::MemoryBlock stateOf (MorvaneAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** A blob in the framework's layout: magic, little-endian length, text, zero byte. */
juce::MemoryBlock blobWithText (const juce::String& xmlText, int lengthField)
{
    juce::MemoryBlock block;
    const auto utf8 = xmlText.toUTF8();
    const auto textBytes = utf8.sizeInBytes() - 1;
    block.setSize (8 + textBytes + 1, true);
    auto* bytes = static_cast<uint8_t*> (block.getData());
    std::memcpy (bytes, "VC2!", 4);
    const auto length = static_cast<uint32_t> (lengthField);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<uint8_t> (length >> (8 * i));
    std::memcpy (bytes + 8, utf8.getAddress(), textBytes);
    return block;
}

juce::MemoryBlock blobWithText (const juce::String& xmlText)
{
    return blobWithText (xmlText, static_cast<int> (xmlText.toUTF8().sizeInBytes() - 1));
}

std::map<juce::String, float> allValues (const MorvaneAudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values[ranged->getParameterID()] = plain (p, ranged->getParameterID());
    return values;
}

/** Moves every parameter away from its default so that a restore that changes anything shows. */
void setNonDefaults (MorvaneAudioProcessor& p)
{
    setPlain (p, "amount", 0.7f);
    setPlain (p, "sourcePan", -0.3f);
    setPlain (p, "centerBlur", 0.9f);
    setPlain (p, "offCenterBlur", 0.1f);
    setPlain (p, "centerSensitivity", 0.2f);
    setPlain (p, "haloHpf", 800.0f);
    setPlain (p, "diffusion", 0.33f);
    setPlain (p, "reflections", 0.77f);
    setPlain (p, "spread", 0.05f);
    setPlain (p, "transientProtect", 0.95f);
    setPlain (p, "outputGain", -6.5f);
    setPlain (p, "mix", 0.5f);
    setPlain (p, "quality", 2.0f);
    setPlain (p, "outputMode", 3.0f);
    setPlain (p, "bypass", 1.0f);
    setPlain (p, "air", 0.6f);
}
} // namespace

TEST (State, BlobHasTheFrameworkHeaderAndOneLineXml)
{
    MorvaneAudioProcessor processor;
    const auto blob = stateOf (processor);
    ASSERT_GT (blob.getSize(), 9u);

    const auto* bytes = static_cast<const uint8_t*> (blob.getData());
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    const uint32_t length = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (static_cast<uint32_t> (bytes[7]) << 24);
    EXPECT_EQ (length, blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)), length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    ASSERT_EQ (xml->getNumChildElements(), static_cast<int> (morvane::params::count) + 1); // and the A|B slots
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("id"), "amount");
    EXPECT_EQ (xml->getChildElement (15)->getStringAttribute ("id"), "air");
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (xml->getChildElement (i)->getTagName(), "PARAM");
        EXPECT_TRUE (xml->getChildElement (i)->hasAttribute ("value"));
    }

    // The A|B slots come last, without an "id": no build binds a parameter to them.
    const auto* slots = xml->getChildElement (static_cast<int> (morvane::params::count));
    EXPECT_EQ (slots->getTagName(), "CompareSlots");
    EXPECT_FALSE (slots->hasAttribute ("id"));
    EXPECT_EQ (slots->getStringAttribute ("current"), "A");
    EXPECT_EQ (slots->getNumChildElements(), 2);
}

TEST (State, RoundTripBetweenInstances)
{
    MorvaneAudioProcessor fresh, restored;
    restored.setStateInformation (stateOf (fresh).getData(), static_cast<int> (stateOf (fresh).getSize()));
    EXPECT_EQ (allValues (restored), allValues (fresh));

    MorvaneAudioProcessor changed, target;
    setNonDefaults (changed);
    const auto blob = stateOf (changed);
    target.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_EQ (allValues (target), allValues (changed));

    // Save, restore, save gives the same bytes.
    EXPECT_EQ (stateOf (target), blob);
}

TEST (State, BadBlobsChangeNothing)
{
    const juce::String goodXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PARAMETERS><PARAM id=\"amount\" value=\"0.9\"/></PARAMETERS>";

    struct Case
    {
        const char* description;
        juce::MemoryBlock blob;
    };
    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    cases.push_back ({ "eight bytes", juce::MemoryBlock (blobWithText (goodXml).getData(), 8) });
    cases.push_back ({ "twelve zero bytes", juce::MemoryBlock (12, true) });
    {
        auto noMagic = blobWithText (goodXml);
        static_cast<char*> (noMagic.getData())[0] = 'X';
        cases.push_back ({ "no magic", noMagic });
    }
    cases.push_back ({ "zero length", blobWithText (goodXml, 0) });
    cases.push_back ({ "negative length", blobWithText (goodXml, -5) });
    cases.push_back ({ "not XML", blobWithText ("this is not xml at all") });
    cases.push_back (
        { "foreign root", blobWithText ("<OtherPlugin><PARAM id=\"amount\" value=\"0.9\"/></OtherPlugin>") });
    cases.push_back ({ "truncated document", blobWithText (goodXml.dropLastCharacters (20)) });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        MorvaneAudioProcessor processor;
        setNonDefaults (processor);
        const auto before = allValues (processor);
        processor.setStateInformation (c.blob.getData(), static_cast<int> (c.blob.getSize()));
        EXPECT_EQ (allValues (processor), before);
    }
}

TEST (State, PartialAndOutOfRangeDocuments)
{
    {
        SCOPED_TRACE ("a missing air child restores its default, the rest is restored");
        MorvaneAudioProcessor processor;
        setNonDefaults (processor);
        const auto blob = blobWithText ("<PARAMETERS><PARAM id=\"amount\" value=\"0.125\"/>"
                                        "<PARAM id=\"haloHpf\" value=\"1000\"/></PARAMETERS>");
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        EXPECT_EQ (plain (processor, "air"), 0.0f);
        EXPECT_EQ (plain (processor, "amount"), 0.125f);
        EXPECT_EQ (plain (processor, "haloHpf"), 1000.0f);
    }
    {
        SCOPED_TRACE ("out-of-range values clamp and snap; unknown ids are ignored; tag case is ignored");
        MorvaneAudioProcessor processor;
        const auto blob = blobWithText ("<parameters><PARAM id=\"outputGain\" value=\"40\"/>"
                                        "<PARAM id=\"quality\" value=\"1.7\"/><PARAM id=\"amount\" value=\"-2\"/>"
                                        "<PARAM id=\"noSuchThing\" value=\"3\"/></parameters>");
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        EXPECT_EQ (plain (processor, "outputGain"), 12.0f);
        EXPECT_EQ (plain (processor, "quality"), 2.0f);
        EXPECT_EQ (plain (processor, "amount"), 0.0f);
    }
    {
        SCOPED_TRACE ("a length field beyond the data parses what is there");
        MorvaneAudioProcessor processor;
        const juce::String text = "<PARAMETERS><PARAM id=\"mix\" value=\"0.3\"/></PARAMETERS>";
        const auto blob = blobWithText (text, 100000);
        processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        EXPECT_EQ (plain (processor, "mix"), 0.3f);
    }
}

TEST (State, RestoredQualityReachesTheEngineAtOnceEvenWhileBypassed)
{
    MorvaneAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    ASSERT_EQ (processor.getCenterAnchor().getDiffuserLeft().getStageCount(), 4);

    const auto blob = blobWithText ("<PARAMETERS><PARAM id=\"quality\" value=\"2\"/><PARAM id=\"bypass\" value=\"1\"/>"
                                    "<PARAM id=\"haloHpf\" value=\"1200\"/></PARAMETERS>");
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));

    EXPECT_EQ (processor.getCurrentQuality(), 2);
    EXPECT_EQ (processor.getCenterAnchor().getDiffuserLeft().getStageCount(), 6);
    EXPECT_EQ (processor.getOffCenter().getDiffuserRight().getStageCount(), 6);
    EXPECT_EQ (processor.getCenterAnchor().getHighPass().cutoffHz, 1200.0f);
}

TEST (State, BothSlotsAndTheCurrentOneSurviveARoundTripAndOlderReadersIgnoreThem)
{
    MorvaneAudioProcessor saving;
    setNonDefaults (saving);
    auto slots = saving.getCompareSlots();
    slots.current = morvane::Slot::b;
    morvane::NormalisedValues other {};
    for (size_t i = 0; i < other.size(); ++i)
        other[i] = saving.getParameterState().getParameter (morvane::params::registrationOrder[i])->getDefaultValue();
    other[0] = 0.125f; // Amount 0.125 in A
    slots.other = other;
    saving.setCompareSlots (slots);
    const auto blob = stateOf (saving);

    MorvaneAudioProcessor restored;
    restored.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_EQ (allValues (restored), allValues (saving));
    const auto back = restored.getCompareSlots();
    EXPECT_EQ (back.current, morvane::Slot::b);
    ASSERT_TRUE (back.other.has_value());
    EXPECT_EQ (*back.other, other);
    EXPECT_EQ (stateOf (restored), blob);

    // What today's restore does with a document, and what every older build did: the framework
    // binds the PARAM children by "id" and keeps the rest. The slots change no parameter there.
    MorvaneAudioProcessor older;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
    ASSERT_NE (xml, nullptr);
    older.getParameterState().replaceState (juce::ValueTree::fromXml (*xml));
    EXPECT_EQ (allValues (older), allValues (saving));

    // A state without slots (older sessions, other formats' files) shows A, and B has no values
    // of its own until the first switch copies A.
    const auto plainBlob = blobWithText ("<PARAMETERS><PARAM id=\"amount\" value=\"0.5\"/></PARAMETERS>");
    restored.setStateInformation (plainBlob.getData(), static_cast<int> (plainBlob.getSize()));
    EXPECT_EQ (restored.getCompareSlots().current, morvane::Slot::a);
    EXPECT_FALSE (restored.getCompareSlots().other.has_value());

    // A hostile slot element: missing and non-numeric values follow the current slot, others clamp.
    const auto odd = blobWithText ("<PARAMETERS><PARAM id=\"amount\" value=\"0.5\"/><CompareSlots current=\"B\">"
                                   "<Slot name=\"A\" haloHpf=\"99999\" spread=\"nan\"/></CompareSlots></PARAMETERS>");
    restored.setStateInformation (odd.getData(), static_cast<int> (odd.getSize()));
    const auto oddSlots = restored.getCompareSlots();
    EXPECT_EQ (oddSlots.current, morvane::Slot::b);
    ASSERT_TRUE (oddSlots.other.has_value());
    EXPECT_EQ ((*oddSlots.other)[0], restored.getParameterState().getParameter ("amount")->getValue());
    EXPECT_EQ ((*oddSlots.other)[5], 1.0f) << "Halo HPF clamps to its top";
    EXPECT_EQ ((*oddSlots.other)[8], restored.getParameterState().getParameter ("spread")->getValue());

    // A repeated element: the first counts, and the state saves one, stably.
    const auto twice = blobWithText ("<PARAMETERS><CompareSlots current=\"B\"><Slot name=\"A\" amount=\"0.5\"/>"
                                     "</CompareSlots><CompareSlots current=\"A\"/></PARAMETERS>");
    restored.setStateInformation (twice.getData(), static_cast<int> (twice.getSize()));
    EXPECT_EQ (restored.getCompareSlots().current, morvane::Slot::b);
    const auto saved = stateOf (restored);
    const auto savedXml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), static_cast<int> (saved.getSize()));
    ASSERT_NE (savedXml, nullptr);
    int count = 0;
    for (auto* element : savedXml->getChildWithTagNameIterator ("CompareSlots"))
        count += element != nullptr ? 1 : 0;
    EXPECT_EQ (count, 1);
    restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (stateOf (restored), saved);
}
