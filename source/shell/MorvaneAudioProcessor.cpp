#include "MorvaneAudioProcessor.h"

#include "BinaryLayout.h"
#include "Parameters.h"
#include "TextChecks.h"
#include "editor/MorvaneAudioProcessorEditor.h"

#include <cmath>
#include <cstring>

namespace
{
const juce::String stateType { "PARAMETERS" };

juce::NormalisableRange<float> rangeOf (const morvane::params::FloatSpec& spec)
{
    return { spec.minimum, spec.maximum, spec.interval, spec.skew, false };
}

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const morvane::params::FloatSpec& spec)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { spec.id, 0 }, spec.name, rangeOf (spec),
                                                        spec.defaultValue);
}

std::unique_ptr<juce::AudioParameterFloat> makeLabelledFloat (const morvane::params::FloatSpec& spec)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { spec.id, 0 }, spec.name, rangeOf (spec),
                                                        spec.defaultValue,
                                                        juce::AudioParameterFloatAttributes().withLabel (spec.label));
}

std::unique_ptr<juce::AudioParameterChoice> makeChoice (const char* id, const char* name,
                                                        const juce::StringArray& choices, int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 0 }, name, choices, defaultIndex);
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

std::unique_ptr<juce::AudioParameterBool> makeBool (const char* id, const char* name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name, defaultValue);
}
} // namespace

//==============================================================================
MorvaneAudioProcessor::ParameterValues::ParameterValues (juce::AudioProcessorValueTreeState& state)
    : amount (state.getRawParameterValue (morvane::params::amount)),
      sourcePan (state.getRawParameterValue (morvane::params::sourcePan)),
      centerBlur (state.getRawParameterValue (morvane::params::centerBlur)),
      offCenterBlur (state.getRawParameterValue (morvane::params::offCenterBlur)),
      centerSensitivity (state.getRawParameterValue (morvane::params::centerSensitivity)),
      haloHpf (state.getRawParameterValue (morvane::params::haloHpf)),
      diffusion (state.getRawParameterValue (morvane::params::diffusion)),
      reflections (state.getRawParameterValue (morvane::params::reflections)),
      spread (state.getRawParameterValue (morvane::params::spread)),
      transientProtect (state.getRawParameterValue (morvane::params::transientProtect)),
      outputGain (state.getRawParameterValue (morvane::params::outputGain)),
      mix (state.getRawParameterValue (morvane::params::mix)),
      quality (state.getRawParameterValue (morvane::params::quality)),
      outputMode (state.getRawParameterValue (morvane::params::outputMode)),
      bypass (state.getRawParameterValue (morvane::params::bypass)),
      air (state.getRawParameterValue (morvane::params::air))
{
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
    using namespace morvane::params;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : floatSpecs)
    {
        if (spec.label[0] != '\0')
            layout.add (makeLabelledFloat (spec));
        else
            layout.add (makeFloat (spec));
    }

    layout.add (makeChoice (quality, qualityName, getQualityNames(), qualityDefaultIndex));
    layout.add (makeChoice (outputMode, outputModeName, getOutputModeNames(), outputModeDefaultIndex));
    layout.add (makeBool (bypass, bypassName, false));
    layout.add (makeFloat (airSpec));
    return layout;
}

juce::StringArray MorvaneAudioProcessor::getQualityNames() { return { "Low", "Standard", "High" }; }

juce::StringArray MorvaneAudioProcessor::getOutputModeNames()
{
    return { "Normal", "Halo Only", "Dry Only", "Mono Check" };
}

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
    currentQuality = values.quality != nullptr ? qualityIndexFromRaw (read (values.quality, 0.0f)) : 0;
    centerAnchor.prepare (currentSampleRate, currentQuality);
    offCenter.prepare (currentSampleRate, currentQuality);
    analysis.setSampleRate (currentSampleRate);
    resetAnalysis();
    updateEngineSettings();
}

void MorvaneAudioProcessor::releaseResources() {}

void MorvaneAudioProcessor::updateEngineSettings() noexcept { applyControls (readControls()); }

MorvaneAudioProcessor::ControlSnapshot MorvaneAudioProcessor::readControls() const noexcept
{
    ControlSnapshot c;
    c.quality = read (values.quality, 0.0f);
    c.haloHpf = read (values.haloHpf, 0.0f);
    c.diffusion = read (values.diffusion, 0.0f);
    c.reflections = read (values.reflections, 0.0f);
    c.air = read (values.air, 0.0f);
    c.transientProtect = read (values.transientProtect, 0.0f);
    c.centerSensitivity = read (values.centerSensitivity, 0.0f);
    c.spread = read (values.spread, 0.0f);
    c.offCenterBlur = read (values.offCenterBlur, 0.0f);
    c.amount = read (values.amount, 0.0f);
    c.sourcePan = read (values.sourcePan, 0.0f);
    c.centerBlur = read (values.centerBlur, 0.0f);
    c.outputGain = read (values.outputGain, 0.0f);
    c.mix = read (values.mix, 0.0f);
    c.outputMode = read (values.outputMode, 0.0f);
    c.numIn = getTotalNumInputChannels();
    c.numOut = getTotalNumOutputChannels();
    return c;
}

MorvaneAudioProcessor::ControlSnapshot MorvaneAudioProcessor::controlsFrom (const BlockValues& v) const noexcept
{
    static_assert (std::tuple_size_v<BlockValues> == morvane::params::registrationOrder.size());
    ControlSnapshot c;
    c.amount = v[0];
    c.sourcePan = v[1];
    c.centerBlur = v[2];
    c.offCenterBlur = v[3];
    c.centerSensitivity = v[4];
    c.haloHpf = v[5];
    c.diffusion = v[6];
    c.reflections = v[7];
    c.spread = v[8];
    c.transientProtect = v[9];
    c.outputGain = v[10];
    c.mix = v[11];
    c.quality = v[12];
    c.outputMode = v[13];
    c.air = v[15];
    c.numIn = getTotalNumInputChannels();
    c.numOut = getTotalNumOutputChannels();
    return c;
}

MorvaneAudioProcessor::BlockValues MorvaneAudioProcessor::getParameterValues() const noexcept
{
    return { read (values.amount, 0.0f),
             read (values.sourcePan, 0.0f),
             read (values.centerBlur, 0.0f),
             read (values.offCenterBlur, 0.0f),
             read (values.centerSensitivity, 0.0f),
             read (values.haloHpf, 0.0f),
             read (values.diffusion, 0.0f),
             read (values.reflections, 0.0f),
             read (values.spread, 0.0f),
             read (values.transientProtect, 0.0f),
             read (values.outputGain, 0.0f),
             read (values.mix, 0.0f),
             read (values.quality, 0.0f),
             read (values.outputMode, 0.0f),
             read (values.bypass, 0.0f),
             read (values.air, 0.0f) };
}

void MorvaneAudioProcessor::applyControls (const ControlSnapshot& c) noexcept
{
    const int q = values.quality != nullptr ? qualityIndexFromRaw (c.quality) : 0;
    if (q != currentQuality)
    {
        // Preparation was sized for every quality at this sample rate, so this never allocates.
        currentQuality = q;
        centerAnchor.prepare (currentSampleRate, q);
        offCenter.prepare (currentSampleRate, q);
    }

    morvane::CenterAnchorGenerator::Settings center;
    center.centerSensitivity = c.centerSensitivity;
    center.transientProtect = c.transientProtect;
    center.air = c.air;
    center.haloHpfHz = c.haloHpf;
    center.diffusion = c.diffusion;
    center.reflections = c.reflections;
    center.quality = currentQuality;
    centerAnchor.setParameters (center);

    morvane::OffCenterGenerator::Settings off;
    off.offCenterBlur = c.offCenterBlur;
    off.spread = c.spread;
    off.air = c.air;
    off.haloHpfHz = c.haloHpf;
    off.diffusion = c.diffusion;
    off.reflections = c.reflections;
    off.quality = currentQuality;
    offCenter.setParameters (off);

    morvane::MixParameters mix;
    mix.amount = c.amount;
    mix.sourcePan = c.sourcePan;
    mix.centerBlur = c.centerBlur;
    mix.offCenterBlur = c.offCenterBlur;
    mix.outputGainDb = c.outputGain;
    mix.mix = c.mix;
    mix.outputMode = c.outputMode;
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
    static_assert (sizeof (ControlSnapshot) == 15 * sizeof (float) + 2 * sizeof (int), "no padding to compare");
    if (controlsApplied && std::memcmp (&controls, &appliedControls, sizeof (ControlSnapshot)) == 0)
        return;
    applyControls (controls);
}

//==============================================================================
bool MorvaneAudioProcessor::isParameterBypassed() const noexcept
{
    // A value that is not a number fails the comparison and so counts as not bypassed.
    return values.bypass != nullptr && read (values.bypass, 0.0f) >= 0.5f;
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
    const auto bypassed = blockValues[14] >= 0.5f;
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
