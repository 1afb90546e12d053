// The window's Undo and Redo buttons and keys, the A|B switch with its Copy button, and the Mix
// lock. What counts as an edit, how it is undone and what the slots hold belong to
// morvane::EditSession (source/presets); this file shows them.

#include "MorvaneAudioProcessorEditor.h"

#include "ControlHelp.h"
#include "EditorPalette.h"

#include <cmath>
#include <tuple>

namespace
{
namespace palette = morvane::ui::palette;
using morvane::ui::colour;

/** The user's Mix lock in the settings file beside the user presets. */
constexpr const char* lockMixAttribute = "lockMix";

void styleHeaderButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, colour (palette::sourceButton));
    button.setColour (juce::TextButton::buttonOnColourId, colour (palette::sourceButtonOn));
    button.setColour (juce::TextButton::textColourOffId, colour (palette::secondaryText));
    button.setColour (juce::TextButton::textColourOnId, colour (palette::primaryText));
}

/** The control name the help table gives a key. */
juce::String controlNameFor (const char* key)
{
    for (const auto& entry : morvane::help::controlHelp)
        if (morvane::help::sameKey (entry.key, key))
            return entry.control;
    return {};
}
} // namespace

//==============================================================================
void MorvaneAudioProcessorEditor::HistoryButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground (g, *this, findColour (buttonColourId), highlighted && isEnabled(),
                                           down && isEnabled());

    // A half circle over the top ending in an arrowhead: back to the left for Undo, on to the
    // right for Redo.
    const auto area = getLocalBounds().toFloat();
    const auto cx = area.getCentreX(), cy = area.getCentreY() + 2.0f, radius = 5.0f;
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, juce::MathConstants<float>::halfPi,
                       -juce::MathConstants<float>::halfPi, true);
    juce::Path head;
    head.addTriangle (cx - radius - 3.5f, cy - 1.0f, cx - radius + 3.5f, cy - 1.0f, cx - radius, cy + 4.0f);

    if (pointsForward)
    {
        const auto mirror = juce::AffineTransform::scale (-1.0f, 1.0f).translated (2.0f * cx, 0.0f);
        arc.applyTransform (mirror);
        head.applyTransform (mirror);
    }

    const auto ink = findColour (juce::TextButton::textColourOffId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.35f);
    g.setColour (ink);
    g.strokePath (arc, juce::PathStrokeType (1.6f));
    g.fillPath (head);
}

//==============================================================================
bool MorvaneAudioProcessorEditor::readMixLock()
{
    return morvane::update::readUserChoice (lockMixAttribute).value_or (false);
}

void MorvaneAudioProcessorEditor::setUpEditHistory()
{
    using namespace morvane::help;

    const std::pair<juce::TextButton*, const char*> buttons[] = {
        { &undoButton, undoKey },   { &redoButton, redoKey },     { &slotAButton, slotAKey },
        { &slotBButton, slotBKey }, { &copyButton, copySlotKey },
    };
    for (const auto& [button, key] : buttons)
    {
        styleHeaderButton (*button);
        button->setTitle (controlNameFor (key));
        button->setHelpText (helpFor (key));
        button->setTooltip (helpFor (key));
        addAndMakeVisible (*button);
    }

    slotAButton.setButtonText ("A");
    slotBButton.setButtonText ("B");
    copyButton.setButtonText ("Copy");
    for (auto* slot : { &slotAButton, &slotBButton })
        slot->setToggleable (true); // reported checked while shown; clicks still only switch

    undoButton.onClick = [this] { editSession.undo(); };
    redoButton.onClick = [this] { editSession.redo(); };
    slotAButton.onClick = [this] { editSession.switchTo (morvane::Slot::a); };
    slotBButton.onClick = [this] { editSession.switchTo (morvane::Slot::b); };
    copyButton.onClick = [this] { editSession.copyToOtherSlot(); };

    editSession.onChange = [this] { refreshEditHistory(); };
    mixLocked = readMixLock();
    refreshEditHistory();
}

void MorvaneAudioProcessorEditor::refreshEditHistory()
{
    using namespace morvane::help;

    // Each button says what it would do: "Undo Amount 0.250 → 0.610", or its help line when
    // there is nothing to take back.
    const std::tuple<HistoryButton*, bool, juce::String, const char*> history[] = {
        { &undoButton, editSession.canUndo(), editSession.describeUndo(), undoKey },
        { &redoButton, editSession.canRedo(), editSession.describeRedo(), redoKey },
    };
    for (const auto& [button, possible, description, key] : history)
    {
        button->setEnabled (possible);
        const auto tip = possible ? description : juce::String (helpFor (key));
        button->setTooltip (tip);
        button->setDescription (possible ? description : juce::String());
    }

    const auto current = editSession.getCurrentSlot();
    slotAButton.setToggleState (current == morvane::Slot::a, juce::dontSendNotification);
    slotBButton.setToggleState (current == morvane::Slot::b, juce::dontSendNotification);
}

void MorvaneAudioProcessorEditor::layoutEditHistory()
{
    // Undo and Redo follow the product name (clear of its update dot) on the title line; the
    // A|B switch and Copy end the subtitle's line, under Mix, and the subtitle gives way to them.
    const auto title = titleLabel.getBounds();
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (titleLabel.getFont(), titleLabel.getText(), 0.0f, 0.0f);
    const auto titleEnd = title.getX() + static_cast<int> (std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth()));

    constexpr int historyWidth = 24, historyHeight = 20, clearanceAfterTitle = 18;
    const auto historyY = title.getY() + (title.getHeight() - historyHeight) / 2;
    undoButton.setBounds (titleEnd + clearanceAfterTitle, historyY, historyWidth, historyHeight);
    redoButton.setBounds (undoButton.getRight() + 2, historyY, historyWidth, historyHeight);

    constexpr int slotWidth = 20, copyWidth = 42, compareHeight = 17;
    auto line = subtitleLabel.getBounds();
    const auto compareY = line.getY();
    copyButton.setBounds (line.getRight() - copyWidth, compareY, copyWidth, compareHeight);
    slotBButton.setBounds (copyButton.getX() - 4 - slotWidth, compareY, slotWidth, compareHeight);
    slotAButton.setBounds (slotBButton.getX() - slotWidth, compareY, slotWidth, compareHeight);
    subtitleLabel.setBounds (line.withRight (slotAButton.getX() - 6));

    slotAButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    slotBButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
}

bool MorvaneAudioProcessorEditor::handleEditHistoryKey (const juce::KeyPress& key)
{
    // Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo (Cmd on a Mac). They are the window's while it
    // has focus, even with nothing to undo: the host's own undo would take back something else.
    const auto mods = key.getModifiers();
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;

    const auto code = juce::CharacterFunctions::toLowerCase (static_cast<juce::juce_wchar> (key.getKeyCode()));
    if (code == 'z')
    {
        if (mods.isShiftDown())
            editSession.redo();
        else
            editSession.undo();
        return true;
    }
    if (code == 'y' && ! mods.isShiftDown())
    {
        editSession.redo();
        return true;
    }
    return false;
}

void MorvaneAudioProcessorEditor::applyPresetFromWindow (const juce::ValueTree& preset, const juce::String& stepName)
{
    editSession.applyPreset (preset, stepName, mixLocked);
}

void MorvaneAudioProcessorEditor::setMixLockFromMenu (bool locked)
{
    const auto written = morvane::update::writeUserChoice (lockMixAttribute, locked);

    if (written.failed())
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Setting not saved",
                                                written.getErrorMessage() + "\n\nLock Mix stays as it was.", "OK",
                                                this);
        return;
    }

    mixLocked = locked;
}
