// The A|B slots in the state document. The element sits beside the parameters' PARAM children and
// has no "id", so a build that knows no slots binds none of its parameters to it, and one that
// does reads the slot not shown from it: the parameters themselves are always the current slot.

#include "MorvaneAudioProcessor.h"

#include "Parameters.h"

#include <cmath>

namespace
{
const juce::String slotTag { "Slot" };
const juce::String currentAttribute { "current" };
const juce::String nameAttribute { "name" };
} // namespace

morvane::CompareSlots MorvaneAudioProcessor::getCompareSlots() const
{
    if (editsOwner != this)
        return editsOwner->getCompareSlots();

    const juce::ScopedLock lock (compareSlotsLock);
    return compareSlots;
}

void MorvaneAudioProcessor::setCompareSlots (const morvane::CompareSlots& slots)
{
    if (editsOwner != this)
        return editsOwner->setCompareSlots (slots);

    const juce::ScopedLock lock (compareSlotsLock);
    compareSlots = slots;
}

std::unique_ptr<juce::XmlElement> MorvaneAudioProcessor::createCompareSlotsXml (const BlockValues* shownValues) const
{
    const auto slots = getCompareSlots();
    const auto& order = morvane::params::registrationOrder;

    auto element = std::make_unique<juce::XmlElement> (morvane::compareSlotsTag);
    element->setAttribute (currentAttribute, morvane::slotName (slots.current));

    for (const auto slot : { morvane::Slot::a, morvane::Slot::b })
    {
        auto* child = element->createNewChildElement (slotTag);
        child->setAttribute (nameAttribute, morvane::slotName (slot));

        for (size_t i = 0; i < order.size(); ++i)
        {
            auto* parameter = parameterState.getParameter (order[i]);
            if (parameter == nullptr)
                continue;

            // The slot not shown keeps its own values; the shown one is what the parameters hold
            // (or the values the processor is run on, when those are given).
            const auto plain = slot != slots.current && slots.other.has_value()
                                   ? parameter->convertFrom0to1 ((*slots.other)[i])
                               : shownValues != nullptr ? (*shownValues)[i]
                                                        : parameter->convertFrom0to1 (parameter->getValue());
            child->setAttribute (order[i], static_cast<double> (plain));
        }
    }
    return element;
}

void MorvaneAudioProcessor::restoreCompareSlots (const juce::XmlElement* element)
{
    // No slots in the state (older sessions, presets, other formats' files): A as today, and B
    // starts as a copy of A at the first switch.
    morvane::CompareSlots restored;

    if (element != nullptr)
    {
        const auto current = element->getStringAttribute (currentAttribute);
        restored.current = current == "B" ? morvane::Slot::b : morvane::Slot::a;
        const auto* otherName = morvane::slotName (morvane::otherSlot (restored.current));

        for (auto* child : element->getChildWithTagNameIterator (slotTag))
        {
            if (child->getStringAttribute (nameAttribute) != otherName)
                continue;

            // Values the element lacks, or that are not numbers, follow the current slot's (the
            // parameters, restored just before), as the copy a first switch makes would have them.
            morvane::NormalisedValues slotValues {};
            const auto& order = morvane::params::registrationOrder;

            for (size_t i = 0; i < order.size(); ++i)
            {
                auto* parameter = parameterState.getParameter (order[i]);
                if (parameter == nullptr)
                    continue;

                slotValues[i] = parameter->getValue();
                const auto plain = child->getDoubleAttribute (order[i], std::nan (""));

                // convertTo0to1 clamps to the parameter's range and snaps to its step.
                if (! std::isnan (plain))
                    slotValues[i] = parameter->convertTo0to1 (static_cast<float> (plain));
            }

            restored.other = slotValues;
            break;
        }
    }

    setCompareSlots (restored);
}
