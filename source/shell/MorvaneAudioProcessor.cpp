#include "MorvaneAudioProcessor.h"

#include "Parameters.h"
#include "TextChecks.h"
#include "editor/MorvaneAudioProcessorEditor.h"
#include "formats/common/BinaryLayout.h"

#include <cmath>
#include <cstring>

namespace
{
const juce::String stateType { "PARAMETERS" };

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const morvane::params::Parameter& p)
{
    using morvane::params::Kind;
    const juce::ParameterID id { p.id, 0 };
    switch (p.kind)
    {
        case Kind::choice:
        {
            juce::StringArray choices;
            for (int i = 0; i < morvane::params::numChoices (p); ++i)
                choices.add (p.choices[static_cast<size_t> (i)]);
            return std::make_unique<juce::AudioParameterChoice> (id, p.name, choices,
                                                                 static_cast<int> (p.defaultValue));
        }
        case Kind::toggle: return std::make_unique<juce::AudioParameterBool> (id, p.name, p.defaultValue >= 0.5f);
        case Kind::continuous: break;
    }

    const juce::NormalisableRange<float> range { p.minimum, p.maximum, p.interval, p.skew, false };
    if (p.unit[0] == '\0')
        return std::make_unique<juce::AudioParameterFloat> (id, p.name, range, p.defaultValue);
    return std::make_unique<juce::AudioParameterFloat> (id, p.name, range, p.defaultValue,
                                                        juce::AudioParameterFloatAttributes().withLabel (p.unit));
}

/** True when the XML text of a state blob (the bytes getXmlFromBinary decodes: at most the length
    field's count after the 8-byte header) is well-formed UTF-8 and a plain XML document. JUCE's
    reader can overrun its buffer or never return on malformed text, so such a blob is refused
    before it is parsed. */
bool hasWellFormedXmlText (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true; // getXmlFromBinary reads nothing

    const auto* bytes = static_cast<const juce::uint8*> (data);
    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (length <= 0)
        return true;
    const auto textSize = static_cast<size_t> (std::min (length, sizeInBytes - 8));
    return morvane::isWellFormedUtf8 (bytes + 8, textSize)
           && morvane::isPlainXmlDocument ({ reinterpret_cast<const char*> (bytes + 8), textSize });
}

} // namespace

//==============================================================================
MorvaneAudioProcessor::ParameterValues::ParameterValues (juce::AudioProcessorValueTreeState& state)
{
    for (size_t i = 0; i < morvane::params::count; ++i)
        raw[i] = state.getRawParameterValue (morvane::params::table[i].id);
}

//==============================================================================
MorvaneAudioProcessor::MorvaneAudioProcessor() : MorvaneAudioProcessor (MorvaneLayout::stereoToStereo, std::nullopt) {}

MorvaneAudioProcessor::MorvaneAudioProcessor (MorvaneLayout only) : MorvaneAudioProcessor (only, only) {}

MorvaneAudioProcessor::MorvaneAudioProcessor (MorvaneLayout startLayout, std::optional<MorvaneLayout> only)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", getInputSet (startLayout), true)
                          .withOutput ("Output", getOutputSet (startLayout), true)),
      onlyLayout (only),
      parameterState (*this, nullptr, juce::Identifier (stateType), createParameterLayout())
{
    // The framework creates the PARAM children in identifier order; a saved document lists them in
    // the host's parameter order instead, which is easier to read and diff.
    auto& tree = parameterState.state;
    int position = 0;
    for (const auto* id : morvane::params::registrationOrder)
    {
        const auto child = tree.getChildWithProperty ("id", juce::String (id));
        if (child.isValid())
            tree.moveChild (tree.indexOf (child), position++, nullptr);
    }
}

MorvaneAudioProcessor::~MorvaneAudioProcessor() = default;

const juce::String MorvaneAudioProcessor::getName() const { return JucePlugin_Name; }

juce::AudioProcessorValueTreeState::ParameterLayout MorvaneAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& parameter : morvane::params::table)
        layout.add (makeParameter (parameter));
    return layout;
}

juce::StringArray MorvaneAudioProcessor::getChoiceNames (const char* parameterId)
{
    juce::StringArray names;
    const auto index = morvane::params::indexOf (parameterId);
    if (index < morvane::params::count)
        for (int i = 0; i < morvane::params::numChoices (morvane::params::table[index]); ++i)
            names.add (morvane::params::table[index].choices[static_cast<size_t> (i)]);
    return names;
}

juce::StringArray MorvaneAudioProcessor::getQualityNames() { return getChoiceNames (morvane::params::quality); }

juce::StringArray MorvaneAudioProcessor::getOutputModeNames() { return getChoiceNames (morvane::params::outputMode); }

//==============================================================================
juce::AudioChannelSet MorvaneAudioProcessor::getInputSet (MorvaneLayout layout)
{
    switch (layout)
    {
        case MorvaneLayout::monoToStereo:
        case MorvaneLayout::monoToLcr: return juce::AudioChannelSet::mono();
        case MorvaneLayout::lcrToLcr: return juce::AudioChannelSet::createLCR();
        case MorvaneLayout::stereoToStereo: break;
    }
    return juce::AudioChannelSet::stereo();
}

juce::AudioChannelSet MorvaneAudioProcessor::getOutputSet (MorvaneLayout layout)
{
    switch (layout)
    {
        case MorvaneLayout::monoToLcr:
        case MorvaneLayout::lcrToLcr: return juce::AudioChannelSet::createLCR();
        case MorvaneLayout::monoToStereo:
        case MorvaneLayout::stereoToStereo: break;
    }
    return juce::AudioChannelSet::stereo();
}

bool MorvaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (onlyLayout.has_value())
        return in == getInputSet (*onlyLayout) && out == getOutputSet (*onlyLayout);

    const auto stereo = juce::AudioChannelSet::stereo();
    const auto lcr = juce::AudioChannelSet::createLCR();

    if (in == out && (in == stereo || in == lcr))
        return true;

    return in == juce::AudioChannelSet::mono() && (out == stereo || out == lcr);
}

bool MorvaneAudioProcessor::isLcrOutput() const noexcept { return getTotalNumOutputChannels() == 3; }

juce::String MorvaneAudioProcessor::getOutputLayoutDescription() const
{
    switch (getTotalNumOutputChannels())
    {
        case 3: return "LCR output uses Center Anchor: C carries the source, L/R carry the halo.";
        case 2: return "Stereo output uses Follow Source: Source Pan places the source and halo together.";
        default: return {};
    }
}

//==============================================================================
double MorvaneAudioProcessor::getTailLengthSeconds() const { return tailSeconds; }
bool MorvaneAudioProcessor::acceptsMidi() const { return false; }
bool MorvaneAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* MorvaneAudioProcessor::createEditor() { return new MorvaneAudioProcessorEditor (*this); }
bool MorvaneAudioProcessor::hasEditor() const { return true; }

int MorvaneAudioProcessor::getNumPrograms() { return 1; }
int MorvaneAudioProcessor::getCurrentProgram() { return 0; }
void MorvaneAudioProcessor::setCurrentProgram (int) {}
// Hosts list the one program by this name (a nameless one shows as a blank entry, and Steinberg's
// validator refuses it); it is the name the window gives the defaults.
const juce::String MorvaneAudioProcessor::getProgramName (int index) { return index == 0 ? programName : ""; }
void MorvaneAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
int MorvaneAudioProcessor::qualityIndexFromRaw (float rawValue) noexcept
{
    switch (morvane::roundChoice (rawValue))
    {
        case 0: return 0;
        case 2: return 2;
        default: return 1;
    }
}

void MorvaneAudioProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;
    const auto* quality = values.raw[morvane::params::at<morvane::params::quality>];
    currentQuality = quality != nullptr ? qualityIndexFromRaw (read (quality, 0.0f)) : 0;
    centerAnchor.prepare (currentSampleRate, currentQuality);
    offCenter.prepare (currentSampleRate, currentQuality);
    analysis.setSampleRate (currentSampleRate);
    resetAnalysis();
    updateEngineSettings();
}

void MorvaneAudioProcessor::releaseResources() {}

template <bool withBypass, size_t... index>
forcedinline void MorvaneAudioProcessor::readValuesInto (BlockValues& plain,
                                                         std::index_sequence<index...>) const noexcept
{
    // One load per parameter in a straight line, inside the block's own code: a loop over the
    // parameters, or a call, costs a block of one frame a few percent of its instructions.
    constexpr auto bypassIndex = morvane::params::at<morvane::params::bypass>;
    ((plain[index] = (! withBypass && index == bypassIndex) ? 0.0f : read (values.raw[index], 0.0f)), ...);
}

forcedinline MorvaneAudioProcessor::ControlSnapshot MorvaneAudioProcessor::readControls() const noexcept
{
    // Read straight into the snapshot (this runs once per block), the bypass switch's slot as 0 as in
    // controlsFrom.
    ControlSnapshot c;
    readValuesInto<false> (c.values, std::make_index_sequence<morvane::params::count> {});
    c.numIn = getTotalNumInputChannels();
    c.numOut = getTotalNumOutputChannels();
    return c;
}

void MorvaneAudioProcessor::updateEngineSettings() noexcept { applyControls (readControls()); }

MorvaneAudioProcessor::ControlSnapshot MorvaneAudioProcessor::controlsFrom (const BlockValues& v) const noexcept
{
    ControlSnapshot c;
    c.values = v;
    // The bypass switch is read on its own before the snapshot; its slot stays 0 so that moving it
    // within "off" never counts as a change of the engine's settings.
    c.values[morvane::params::at<morvane::params::bypass>] = 0.0f;
    c.numIn = getTotalNumInputChannels();
    c.numOut = getTotalNumOutputChannels();
    return c;
}

MorvaneAudioProcessor::BlockValues MorvaneAudioProcessor::getParameterValues() const noexcept
{
    BlockValues plain;
    readValuesInto<true> (plain, std::make_index_sequence<morvane::params::count> {});
    return plain;
}

void MorvaneAudioProcessor::applyControls (const ControlSnapshot& c) noexcept
{
    namespace id = morvane::params;
    using id::at;
    const auto& v = c.values;

    const int q = values.raw[at<id::quality>] != nullptr ? qualityIndexFromRaw (v[at<id::quality>]) : 0;
    if (q != currentQuality)
    {
        // Preparation was sized for every quality at this sample rate, so this never allocates.
        currentQuality = q;
        centerAnchor.prepare (currentSampleRate, q);
        offCenter.prepare (currentSampleRate, q);
    }

    morvane::CenterAnchorGenerator::Settings center;
    center.centerSensitivity = v[at<id::centerSensitivity>];
    center.transientProtect = v[at<id::transientProtect>];
    center.air = v[at<id::air>];
    center.haloHpfHz = v[at<id::haloHpf>];
    center.diffusion = v[at<id::diffusion>];
    center.reflections = v[at<id::reflections>];
    center.quality = currentQuality;
    centerAnchor.setParameters (center);

    morvane::OffCenterGenerator::Settings off;
    off.offCenterBlur = v[at<id::offCenterBlur>];
    off.spread = v[at<id::spread>];
    off.air = v[at<id::air>];
    off.haloHpfHz = v[at<id::haloHpf>];
    off.diffusion = v[at<id::diffusion>];
    off.reflections = v[at<id::reflections>];
    off.quality = currentQuality;
    offCenter.setParameters (off);

    morvane::MixParameters mix;
    mix.amount = v[at<id::amount>];
    mix.sourcePan = v[at<id::sourcePan>];
    mix.centerBlur = v[at<id::centerBlur>];
    mix.offCenterBlur = v[at<id::offCenterBlur>];
    mix.outputGainDb = v[at<id::outputGain>];
    mix.mix = v[at<id::mix>];
    mix.outputMode = v[at<id::outputMode>];
    blockConstants = morvane::makeBlockConstants (mix, c.numIn, c.numOut);

    appliedControls = c;
    controlsApplied = true;
}

void MorvaneAudioProcessor::applyControlsIfChanged (const ControlSnapshot& controls) noexcept
{
    // The generators' settings and the block constants are functions of these values alone (the
    // smoothing and drift state lives in the generators and is not touched by a settings update), so
    // a block whose values equal the last applied ones, bit for bit, would derive the same numbers
    // again: most blocks skip the update, its power, sine and cosine among them. NaN compares by
    // its bits too, so a host sending it does not force an update per block either.
    static_assert (sizeof (ControlSnapshot) == sizeof (BlockValues) + 2 * sizeof (int), "no padding to compare");
    if (controlsApplied && std::memcmp (&controls, &appliedControls, sizeof (ControlSnapshot)) == 0)
        return;
    applyControls (controls);
}

//==============================================================================
bool MorvaneAudioProcessor::isParameterBypassed() const noexcept
{
    // A value that is not a number fails the comparison and so counts as not bypassed.
    const auto* bypass = values.raw[morvane::params::at<morvane::params::bypass>];
    return bypass != nullptr && read (bypass, 0.0f) >= 0.5f;
}

void MorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto bypassed = isParameterBypassed();
    processWithControls (buffer, bypassed, bypassed ? ControlSnapshot {} : readControls());
}

void MorvaneAudioProcessor::processBlockWithValues (juce::AudioBuffer<float>& buffer,
                                                    const BlockValues& blockValues) noexcept
{
    // The same test as isParameterBypassed: a value that is not a number is not bypassed.
    const auto bypassed = blockValues[morvane::params::at<morvane::params::bypass>] >= 0.5f;
    processWithControls (buffer, bypassed, bypassed ? ControlSnapshot {} : controlsFrom (blockValues));
}

void MorvaneAudioProcessor::processWithControls (juce::AudioBuffer<float>& buffer, bool bypassed,
                                                 const ControlSnapshot& controls) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int numIn = getTotalNumInputChannels();
    const int numOut = getTotalNumOutputChannels();
    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    for (int ch = numIn; ch < numOut && ch < numChannels; ++ch)
        buffer.clear (ch, 0, n);

    if (n == 0 || numChannels == 0)
        return;

    if (bypassed)
    {
        morvane::processBypassBlock (buffer.getArrayOfWritePointers(), numChannels, n, numIn, numOut, analysis);
        return;
    }

    applyControlsIfChanged (controls);
    morvane::processHaloBlock (blockConstants, buffer.getArrayOfWritePointers(), numChannels, n, centerAnchor,
                               offCenter, analysis, haloScratch);
}

void MorvaneAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numIn = getTotalNumInputChannels();
    const int numOut = getTotalNumOutputChannels();
    const int n = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (n == 0 || numChannels == 0 || numOut == 0)
        return;

    for (int ch = numIn; ch < numOut && ch < numChannels; ++ch)
        buffer.clear (ch, 0, n);

    morvane::processBypassBlock (buffer.getArrayOfWritePointers(), numChannels, n, numIn, numOut, analysis);
}

//==============================================================================
void MorvaneAudioProcessor::analyseSample (float inL, float inR, float outL, float outR) noexcept
{
    analysis.analyseSample (inL, inR, outL, outR);
}

SoundFieldPoints MorvaneAudioProcessor::getSoundFieldPoints (bool output) const { return analysis.getPoints (output); }

void MorvaneAudioProcessor::resetAnalysis() { analysis.reset(); }

//==============================================================================
void MorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData) { writeState (nullptr, destData); }

void MorvaneAudioProcessor::getStateInformationFor (const BlockValues& plainValues, juce::MemoryBlock& destData)
{
    writeState (&plainValues, destData);
}

void MorvaneAudioProcessor::writeState (const BlockValues* plainValues, juce::MemoryBlock& destData)
{
    auto state = parameterState.copyState();
    if (plainValues != nullptr)
    {
        const auto& order = morvane::params::registrationOrder;
        for (size_t i = 0; i < order.size(); ++i)
        {
            auto child = state.getChildWithProperty ("id", juce::String (order[i]));
            if (child.isValid())
                child.setProperty ("value", (*plainValues)[i], nullptr);
        }
    }

    if (const auto xml = state.createXml())
    {
        // Builds that know no A|B slots skip this element: it is no parameter of theirs.
        xml->addChildElement (createCompareSlotsXml (plainValues).release());
        copyXmlToBinary (*xml, destData);
    }
}

void MorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto xml = hasWellFormedXmlText (data, sizeInBytes) ? getXmlFromBinary (data, sizeInBytes) : nullptr)
    {
        if (xml->hasTagName (parameterState.state.getType()))
        {
            // The A|B slots are the processor's own; the parameters' tree never holds them (nor a
            // repeated element, which would then be saved beside the fresh one).
            std::unique_ptr<juce::XmlElement> slots;
            if (auto* found = xml->getChildByName (morvane::compareSlotsTag))
                slots = std::make_unique<juce::XmlElement> (*found);
            xml->deleteAllChildElementsWithTagName (morvane::compareSlotsTag);

            auto restored = juce::ValueTree::fromXml (*xml);

            for (auto child : restored)
            {
                // A malformed document may repeat an attribute. The framework binds a parameter to
                // the first occurrence but would save the last, so only the first is kept.
                juce::NamedValueSet firstOfEach;
                for (int i = 0; i < child.getNumProperties(); ++i)
                    if (const auto name = child.getPropertyName (i); ! firstOfEach.contains (name))
                        firstOfEach.set (name, child.getProperty (name));
                if (firstOfEach.size() != child.getNumProperties())
                {
                    child.removeAllProperties (nullptr);
                    for (const auto& property : firstOfEach)
                        child.setProperty (property.name, property.value, nullptr);
                }

                // A value that is not a number passes every range clamp and would reach the engine
                // as NaN; it counts as missing, so that parameter returns to its default.
                if (child.hasProperty ("value") && std::isnan (static_cast<double> (child.getProperty ("value"))))
                    child.removeProperty ("value", nullptr);
            }

            parameterState.replaceState (restored);
            restoreCompareSlots (slots.get());
        }
    }

    // The refresh may rebuild the generators on a restored quality, so it must never overlap a
    // processing call; the host wrapper holds this lock around every one of them.
    const juce::ScopedLock processingLock (getCallbackLock());
    updateEngineSettings();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    if (const auto layout = morvane::getBinaryLayout())
        return new MorvaneAudioProcessor (*layout);
    return new MorvaneAudioProcessor();
}
