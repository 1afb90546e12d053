#include "MorvaneAudioProcessorEditor.h"

#include "ControlHelp.h"
#include "EditorPalette.h"
#include "UpdateCheck.h"
#include "WebAddresses.h"
#include "shell/Parameters.h"

#include <cmath>

namespace
{
namespace palette = morvane::ui::palette;
using morvane::ui::colour;

/** The product name's bold face; the update dot is placed after its measured text. */
juce::Font titleFont() { return juce::Font (26.0f, juce::Font::bold); }

/** Width of a line of text in a font, whitespace included. */
float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

/** The chart column's width in a window body this wide: 38 % of it, at least 220 and at most 360
    pixels. The layout places the chart in it and the background draws its panel to it. */
float chartColumnWidth (float bodyWidth) noexcept
{
    const auto width = bodyWidth * 0.38f;
    return width < 220.0f ? 220.0f : juce::jmin (width, 360.0f);
}

/**
    Reads a Source Pan entry typed into its text box. The box shows "L:35" / "R:35" / "0", so
    those forms must read back as the value they show; a bare number is read on the same
    percent scale ("-35" is L:35). Text that is not a number keeps the current value.
*/
double parseSourcePan (const juce::String& typed, double currentValue)
{
    auto text = typed.trim().toUpperCase();
    double sign = 1.0;

    if (text.startsWithChar ('L') || text.startsWithChar ('R'))
    {
        sign = text.startsWithChar ('L') ? -1.0 : 1.0;
        text = text.substring (1).trimStart();
        if (text.startsWithChar (':'))
            text = text.substring (1).trimStart();
        if (text.startsWithChar ('-') || text.startsWithChar ('+'))
            return currentValue;
    }

    text = text.trimCharactersAtEnd ("%").trimEnd();
    if (text.isEmpty() || ! text.containsOnly ("0123456789.-+") || ! text.containsAnyOf ("0123456789"))
        return currentValue;

    return juce::jlimit (-1.0, 1.0, sign * text.getDoubleValue() / 100.0);
}

/** How many of the bottom row's controls are of `kind`. */
constexpr std::size_t countBottomRow (morvane::params::Kind kind)
{
    std::size_t n = 0;
    for (const auto& parameter : morvane::params::table)
        if (parameter.area == morvane::params::Area::bottomRow && parameter.kind == kind)
            ++n;
    return n;
}
} // namespace

//==============================================================================
MorvaneAudioProcessorEditor::MorvaneAudioProcessorEditor (MorvaneAudioProcessor& p)
    : AudioProcessorEditor (p), audioProcessor (p), parameterState (p.getParameterState())
{
    openWebPage = [] (const juce::String& address) { juce::URL (address).launchInDefaultBrowser(); };

    setOpaque (true);
    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    setSize (defaultWidth, defaultHeight);

    titleLabel.setText ("Morvane", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setColour (juce::Label::textColourId, colour (palette::primaryText));
    titleLabel.setFont (titleFont());
    titleLabel.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (titleLabel);
    titleLabel.addMouseListener (this, false);

    subtitleLabel.setText ("Source-following halo / center anchor blur generator", juce::dontSendNotification);
    subtitleLabel.setJustificationType (juce::Justification::centredLeft);
    subtitleLabel.setColour (juce::Label::textColourId, colour (palette::secondaryText));
    subtitleLabel.setFont (juce::Font (14.0f));
    addAndMakeVisible (subtitleLabel);

    presetLabel.setText ("Preset", juce::dontSendNotification);
    presetLabel.setJustificationType (juce::Justification::centredLeft);
    presetLabel.setColour (juce::Label::textColourId, colour (palette::secondaryText));
    presetLabel.setFont (juce::Font (12.0f));
    addAndMakeVisible (presetLabel);

    namespace id = morvane::params;
    for (size_t i = 0; i < sliderIds.size(); ++i)
        setupSliderRow (sliderRows[i], id::get (sliderIds[i]));

    // The attachment has just installed the parameter's own text functions; the look and the
    // L/R text replace them. The text box is refreshed so it does not keep the parameter's text.
    sourcePanRow.slider.setLookAndFeel (&sourcePanLookAndFeel);
    sourcePanRow.slider.textFromValueFunction = [] (double value) { return formatSourcePan (value); };
    sourcePanRow.slider.valueFromTextFunction = [&slider = sourcePanRow.slider] (const juce::String& text)
    { return parseSourcePan (text, slider.getValue()); };
    sourcePanRow.slider.updateText();

    for (size_t i = 0; i < bottomRowIds.size(); ++i)
        setupBottomRowControl (bottomRowControls[i], id::get (bottomRowIds[i]));

    presetButton.setColour (juce::TextButton::buttonColourId, colour (palette::presetButton));
    presetButton.setColour (juce::TextButton::buttonOnColourId, colour (palette::presetButtonOn));
    presetButton.setColour (juce::TextButton::textColourOffId, colour (palette::primaryText));
    presetButton.setColour (juce::TextButton::textColourOnId, colour (palette::primaryText));
    setUpPresetMenu();
    addAndMakeVisible (presetButton);

    addAndMakeVisible (soundFieldChart);

    inputButton.setButtonText ("IN");
    outputButton.setButtonText ("OUT");
    for (auto* button : { &inputButton, &outputButton })
    {
        button->setColour (juce::TextButton::buttonColourId, colour (palette::sourceButton));
        button->setColour (juce::TextButton::buttonOnColourId, colour (palette::sourceButtonOn));
        button->setColour (juce::TextButton::textColourOffId, colour (palette::secondaryText));
        button->setColour (juce::TextButton::textColourOnId, colour (palette::primaryText));
        addAndMakeVisible (button);
    }
    inputButton.onClick = [this] { selectChartSource (false); };
    outputButton.onClick = [this] { selectChartSource (true); };

    presetButton.loadPresets();

    inputButton.setToggleState (! soundFieldChart.showOutput, juce::dontSendNotification);
    outputButton.setToggleState (soundFieldChart.showOutput, juce::dontSendNotification);

    setUpEditHistory();
    setUpAccessibility();
    applyControlHelp();
    updateSourcePanForLayout();
    startUpdateCheck();

    // Placed once every control exists (the first setSize ran before they did).
    resized();

    startTimer (1000 / 30);
}

MorvaneAudioProcessorEditor::~MorvaneAudioProcessorEditor()
{
    // No tick may run against a half-destroyed editor, and the slider must let go of the look
    // and feel before either dies.
    stopTimer();
    editSession.onChange = nullptr;
    sourcePanRow.slider.setLookAndFeel (nullptr);
    titleLabel.removeMouseListener (this);
}

//==============================================================================
MorvaneAudioProcessorEditor::SliderRow& MorvaneAudioProcessorEditor::rowOf (const char* parameterId)
{
    for (size_t i = 0; i < sliderIds.size(); ++i)
        if (morvane::params::sameId (sliderIds[i], parameterId))
            return sliderRows[i];
    jassertfalse; // not a slider parameter
    return sliderRows.front();
}

void MorvaneAudioProcessorEditor::setupSliderRow (SliderRow& row, const morvane::params::Parameter& parameter)
{
    const juce::String caption = parameter.name;
    const juce::String parameterId = parameter.id;
    const juce::String suffix = parameter.unit[0] != '\0' ? " " + juce::String (parameter.unit) : juce::String();

    row.label.setText (caption, juce::dontSendNotification);
    row.label.setColour (juce::Label::textColourId, colour (palette::secondaryText));
    row.label.setJustificationType (juce::Justification::centredLeft);
    row.label.setFont (juce::Font (13.0f));
    row.label.setAccessible (false); // the slider carries the caption as its title
    addAndMakeVisible (row.label);

    auto& slider = row.slider;
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 72, 22);
    slider.setColour (juce::Slider::thumbColourId, colour (palette::accent));
    slider.setColour (juce::Slider::trackColourId, colour (palette::accent).withAlpha (0.75f));
    slider.setColour (juce::Slider::backgroundColourId, colour (palette::sliderGroove));
    slider.setColour (juce::Slider::textBoxTextColourId, colour (palette::primaryText));
    slider.setColour (juce::Slider::textBoxBackgroundColourId, colour (palette::fieldBackground));
    slider.setColour (juce::Slider::textBoxOutlineColourId, colour (palette::textBoxOutline));
    slider.setTextValueSuffix (suffix);
    slider.setTitle (caption);
    addAndMakeVisible (slider);

    row.attachment.reset();
    row.attachment =
        std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parameterState, parameterId, slider);
}

juce::Component& MorvaneAudioProcessorEditor::BottomRowControl::component() const
{
    if (box != nullptr)
        return *box;
    return *button;
}

void MorvaneAudioProcessorEditor::setupBottomRowControl (BottomRowControl& control,
                                                         const morvane::params::Parameter& parameter)
{
    namespace id = morvane::params;
    auto* hostParameter = parameterState.getParameter (parameter.id);

    if (parameter.kind == id::Kind::choice)
    {
        // Item IDs start at 1 (0 means "nothing selected"): entry i is item i + 1.
        control.box = std::make_unique<morvane::ui::ChoiceBox>();
        auto& box = *control.box;
        for (int i = 0; i < id::numChoices (parameter); ++i)
            box.addItem (parameter.choices[static_cast<size_t> (i)], i + 1);

        box.setColour (juce::ComboBox::backgroundColourId, colour (palette::fieldBackground));
        box.setColour (juce::ComboBox::textColourId, colour (palette::primaryText));
        box.setColour (juce::ComboBox::outlineColourId, colour (palette::comboOutline));
        box.setColour (juce::ComboBox::arrowColourId, colour (palette::accent));
        if (hostParameter != nullptr)
            control.boxAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*hostParameter, box);
    }
    else
    {
        jassert (parameter.kind == id::Kind::toggle);
        control.button = std::make_unique<morvane::ui::SwitchButton>();
        auto& button = *control.button;
        button.setButtonText (parameter.name);
        button.setColour (juce::ToggleButton::textColourId, colour (palette::primaryText));
        button.setColour (juce::ToggleButton::tickColourId, colour (palette::accent));
        if (hostParameter != nullptr)
            control.buttonAttachment = std::make_unique<juce::ButtonParameterAttachment> (*hostParameter, button);
    }

    // A box shows its current choice, not a caption, so the title is what names it to screen readers.
    control.component().setTitle (parameter.name);
    addAndMakeVisible (control.component());
}

juce::String MorvaneAudioProcessorEditor::formatSourcePan (double value)
{
    // std::round rounds halves away from zero, as the display wants.
    const auto percent = static_cast<long long> (std::round (std::abs (value) * 100.0));
    if (percent == 0)
        return "0";

    return juce::String (value < 0.0 ? "L:" : "R:") + juce::String (percent);
}

void MorvaneAudioProcessorEditor::setUpAccessibility()
{
    namespace id = morvane::params;

    // The button's text is the current preset, so its title says what it is.
    presetButton.setTitle ("Preset");
    presetButton.setTextIsValue (true);
    presetButton.setHelpText (morvane::help::helpFor (morvane::help::presetKey));
    presetLabel.setAccessible (false);

    inputButton.setTitle ("Chart input (IN)");
    inputButton.setHelpText (morvane::help::helpFor (morvane::help::chartInputKey));
    outputButton.setTitle ("Chart output (OUT)");
    outputButton.setHelpText (morvane::help::helpFor (morvane::help::chartOutputKey));
    for (auto* button : { &inputButton, &outputButton })
        button->setToggleable (true); // reported checked while on; clicks still set the state

    titleLabel.setHelpText (morvane::help::helpFor (morvane::help::titleKey));
    titleLabel.onActivate = [this]
    {
        if (openWebPage != nullptr)
            openWebPage (morvane::web::supportPageUrl());
    };

    addChildComponent (focusRing);

    // The resize corner works only with a mouse drag; screen readers would meet it as an unnamed item.
    if (resizableCorner != nullptr)
        resizableCorner->setAccessible (false);

    // Reading order: the header, the left panel row by row, then the chart column. Keyboard
    // focus visits the controls among these in the same order; screen readers read them all.
    std::vector<juce::Component*> readingOrder { &titleLabel,  &subtitleLabel, &undoButton, &redoButton,
                                                 &slotAButton, &slotBButton,   &copyButton };
    for (size_t i = 0; i < sliderIds.size(); ++i)
        if (id::get (sliderIds[i]).area == id::Area::titleLine)
            readingOrder.push_back (&sliderRows[i].slider);
    readingOrder.push_back (&presetButton);
    for (size_t i = 0; i < sliderIds.size(); ++i)
        if (id::get (sliderIds[i]).area == id::Area::grid)
            readingOrder.push_back (&sliderRows[i].slider);
    for (const auto& control : bottomRowControls)
        readingOrder.push_back (&control.component());
    for (auto* control : std::initializer_list<juce::Component*> { &soundFieldChart, &inputButton, &outputButton })
        readingOrder.push_back (control);
    int order = 0;
    for (auto* component : readingOrder)
        component->setExplicitFocusOrder (++order);

    // When the host gives the window keyboard focus, the window itself holds it: no control
    // changes under keys meant for the host until the user tabs into the controls. Tab then
    // cycles through them without leaving the window.
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
}

bool MorvaneAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (handleEditHistoryKey (key))
        return true;

    const auto mods = key.getModifiers();
    if (key.getKeyCode() != juce::KeyPress::tabKey || mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown()
        || ! hasKeyboardFocus (false))
        return false;

    // The framework moves focus on from a focused control, but from the window itself only
    // among the window's siblings.
    if (auto traverser = createKeyboardFocusTraverser())
    {
        const auto controls = traverser->getAllComponents (this);
        if (! controls.empty())
        {
            (mods.isShiftDown() ? controls.back() : controls.front())->grabKeyboardFocus();
            return true;
        }
    }
    return false;
}

void MorvaneAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    // Controls never take focus from the mouse, so this is how a mouse hands keys back to the
    // window (and from there to the host) after the keyboard has been in the controls.
    if (event.eventComponent == this && isParentOf (juce::Component::getCurrentlyFocusedComponent()))
    {
        setWantsKeyboardFocus (true);
        grabKeyboardFocus();
    }
}

void MorvaneAudioProcessorEditor::focusLost (FocusChangeType) { updateFocusClaim(); }
void MorvaneAudioProcessorEditor::focusOfChildComponentChanged (FocusChangeType) { updateFocusClaim(); }

void MorvaneAudioProcessorEditor::updateFocusClaim()
{
    // The window claims keyboard focus only while none of its controls holds it. The window
    // system announces the window's focus again at times of its own choosing (the framework
    // then hands focus to the first component that wants it), and that must not pull focus off
    // the control the user or a screen reader moved it to.
    setWantsKeyboardFocus (! isParentOf (juce::Component::getCurrentlyFocusedComponent()));
}

//==============================================================================
void MorvaneAudioProcessorEditor::timerCallback()
{
    presetButton.followPresetOfValues();
    updateSourcePanForLayout();
    refreshSoundField();
}

void MorvaneAudioProcessorEditor::refreshSoundField()
{
    if (chartSource != nullptr)
        soundFieldChart.setPoints (chartSource->getSoundFieldPoints (soundFieldChart.showOutput));
}

void MorvaneAudioProcessorEditor::showChartOf (const MorvaneAudioProcessor& source)
{
    chartSource = &source;
    soundFieldChart.setNotice ({});
    refreshSoundField();
}

void MorvaneAudioProcessorEditor::showChartNotice (const juce::String& notice)
{
    chartSource = nullptr;
    soundFieldChart.setPoints ({});
    soundFieldChart.setNotice (notice);
}

void MorvaneAudioProcessorEditor::selectChartSource (bool output)
{
    if (soundFieldChart.showOutput != output)
    {
        soundFieldChart.showOutput = output;
        soundFieldChart.repaint();
    }

    refreshSoundField();
    inputButton.setToggleState (! soundFieldChart.showOutput, juce::dontSendNotification);
    outputButton.setToggleState (soundFieldChart.showOutput, juce::dontSendNotification);
}

void MorvaneAudioProcessorEditor::updateSourcePanForLayout()
{
    const bool lcr = audioProcessor.isLcrOutput();

    sourcePanRow.label.setAlpha (lcr ? 0.45f : 1.0f);
    sourcePanRow.slider.setEnabled (! lcr);
    sourcePanRow.slider.setAlpha (lcr ? 0.42f : 1.0f);
    applySourcePanTooltip (lcr ? audioProcessor.getOutputLayoutDescription()
                               : juce::String (morvane::help::helpFor (morvane::params::sourcePan)));
}

void MorvaneAudioProcessorEditor::applySourcePanTooltip (const juce::String& tip)
{
    applyRowTooltip (sourcePanRow, tip);
}

void MorvaneAudioProcessorEditor::applyRowTooltip (SliderRow& row, const juce::String& tip)
{
    // The slider hands its tooltip to its text box only when it rebuilds the box, so the box
    // and the caption get it here too: the whole row explains itself.
    if (row.slider.getTooltip() != tip)
        row.slider.setTooltip (tip);
    row.label.setTooltip (tip);

    for (auto* child : row.slider.getChildren())
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (child))
            if (client->getTooltip() != tip)
                client->setTooltip (tip);
}

void MorvaneAudioProcessorEditor::applyControlHelp()
{
    using morvane::help::helpFor;

    for (size_t i = 0; i < sliderIds.size(); ++i)
        if (&sliderRows[i] != &sourcePanRow)
            applyRowTooltip (sliderRows[i], helpFor (sliderIds[i]));

    // Source Pan's tooltip follows the layout (updateSourcePanForLayout).
    for (size_t i = 0; i < bottomRowIds.size(); ++i)
    {
        auto& control = bottomRowControls[i];
        if (control.box != nullptr)
            control.box->setTooltip (helpFor (bottomRowIds[i]));
        else
            control.button->setTooltip (helpFor (bottomRowIds[i]));
    }
    presetButton.setTooltip (helpFor (morvane::help::presetKey));
    inputButton.setTooltip (helpFor (morvane::help::chartInputKey));
    outputButton.setTooltip (helpFor (morvane::help::chartOutputKey));
    titleLabel.setTooltip (helpFor (morvane::help::titleKey));
}

void MorvaneAudioProcessorEditor::setUpdateAvailable (bool available)
{
    if (updateAvailable == available)
        return;

    updateAvailable = available;
    repaint();
}

void MorvaneAudioProcessorEditor::mouseUp (const juce::MouseEvent& event)
{
    if (event.eventComponent == &titleLabel && openWebPage != nullptr)
        openWebPage (morvane::web::supportPageUrl());
}

//==============================================================================
void MorvaneAudioProcessorEditor::resized()
{
    auto area = getLocalBounds().reduced (12);

    auto header = area.removeFromTop (42);
    auto presetArea = header.removeFromRight (170);
    presetArea = { presetArea.getX() + 2, presetArea.getY() + 4, juce::jmax (0, presetArea.getWidth() - 4),
                   juce::jmax (0, presetArea.getHeight() - 8) };
    presetLabel.setBounds (presetArea.removeFromTop (14));
    presetButton.setBounds (presetArea);

    header.removeFromRight (8);
    titleLabel.setBounds (header.removeFromTop (25));
    subtitleLabel.setBounds (header.removeFromTop (16));
    layoutEditHistory();

    area.removeFromTop (8);
    auto body = area;

    const auto chartWidth = static_cast<int> (chartColumnWidth (static_cast<float> (body.getWidth())));
    auto right = body.removeFromRight (chartWidth).reduced (8);
    body.removeFromRight (8);
    auto left = body.reduced (8);

    auto bottomRow = left.removeFromBottom (26);
    left.removeFromBottom (6);

    const auto columnWidth = (left.getWidth() - 10) / 2;
    constexpr int gridLines = static_cast<int> ((morvane::params::countIn (morvane::params::Area::grid) + 1) / 2);
    auto rowHeight = (left.getHeight() - 10) / gridLines;
    rowHeight = rowHeight < 32 ? 32 : juce::jmin (rowHeight, 42);

    // The grid's rows fill two columns, line by line, in the window's reading order.
    std::vector<SliderRow*> grid;
    for (size_t i = 0; i < sliderIds.size(); ++i)
        if (morvane::params::get (sliderIds[i]).area == morvane::params::Area::grid)
            grid.push_back (&sliderRows[i]);
    const auto lines = static_cast<int> ((grid.size() + 1) / 2);
    for (int line = 0; line < lines; ++line)
    {
        auto lineArea = left.removeFromTop (rowHeight);
        layoutSliderRow (*grid[static_cast<size_t> (2 * line)], lineArea.removeFromLeft (columnWidth));
        lineArea.removeFromLeft (10);
        if (static_cast<size_t> (2 * line + 1) < grid.size())
            layoutSliderRow (*grid[static_cast<size_t> (2 * line + 1)], lineArea.removeFromLeft (columnWidth));
        if (line < lines - 1)
            left.removeFromTop (2);
    }

    layoutBottomRow (bottomRow);

    auto buttons = right.removeFromBottom (24);
    right.removeFromBottom (6);
    const auto side = juce::jmin (right.getWidth(), right.getHeight());
    soundFieldChart.setBounds (right.getX() + (right.getWidth() - side) / 2, right.getY(), side, side);

    inputButton.setBounds (buttons.removeFromLeft ((right.getWidth() - 4) / 2));
    buttons.removeFromLeft (4);
    outputButton.setBounds (buttons);

    layoutMixRow();
    focusRing.update();
}

void MorvaneAudioProcessorEditor::layoutSliderRow (SliderRow& row, juce::Rectangle<int> cell)
{
    row.slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, cell.getWidth() < 155 ? 58 : 66, 20);
    row.label.setBounds (cell.removeFromTop (cell.getHeight() <= 36 ? 13 : 15));
    row.slider.setBounds (cell);
}

void MorvaneAudioProcessorEditor::layoutBottomRow (juce::Rectangle<int> row)
{
    // Left to right in the reading order, 6 pixels apart: each switch 96 pixels wide, the choice
    // boxes sharing what is left equally, from 86 to 128 pixels each.
    constexpr int gap = 6, switchWidth = 96, narrowestBox = 86, widestBox = 128;
    constexpr auto boxes = static_cast<int> (countBottomRow (morvane::params::Kind::choice));
    constexpr auto switches = static_cast<int> (countBottomRow (morvane::params::Kind::toggle));
    constexpr auto controls = boxes + switches;

    auto boxWidth = boxes > 0 ? (row.getWidth() - switches * switchWidth - (controls - 1) * gap) / boxes : 0;
    boxWidth = boxWidth < narrowestBox ? narrowestBox : juce::jmin (boxWidth, widestBox);

    for (size_t i = 0; i < bottomRowControls.size(); ++i)
    {
        auto& control = bottomRowControls[i];
        if (control.box == nullptr && control.button == nullptr)
            return; // the constructor's first setSize lays out before the controls are made
        if (i > 0)
            row.removeFromLeft (gap);
        control.component().setBounds (row.removeFromLeft (control.box != nullptr ? boxWidth : switchWidth));
    }
}

void MorvaneAudioProcessorEditor::layoutMixRow()
{
    // Mix shares the header's title line: right-aligned against the preset area (the title
    // line already ends 10 pixels short of it), never over the product name or its update dot. The grid and the chart
    // column have no spare line at the smallest window, the title line always has room.
    constexpr int mixWidth = 230, captionWidth = 34, gapToPreset = 0, clearanceAfterTitle = 28;

    const auto line = titleLabel.getBounds();
    const auto titleEnd =
        line.getX() + static_cast<int> (std::ceil (textWidth (titleLabel.getFont(), titleLabel.getText())));
    const auto rightEdge = line.getRight() - gapToPreset;
    const auto leftEdge = juce::jmax (rightEdge - mixWidth, titleEnd + clearanceAfterTitle, redoButton.getRight() + 10);

    auto mixArea = juce::Rectangle<int>::leftTopRightBottom (leftEdge, line.getY(), juce::jmax (leftEdge, rightEdge),
                                                             line.getBottom());
    mixRow.slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 58, 20);
    mixRow.label.setBounds (mixArea.removeFromLeft (captionWidth));
    mixRow.slider.setBounds (mixArea);
}

//==============================================================================
void MorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (colour (palette::windowBackground));

    auto bounds = getLocalBounds().toFloat();
    auto a = juce::Rectangle<float> (bounds.getX() + 8.0f, bounds.getY() + 8.0f,
                                     juce::jmax (0.0f, bounds.getWidth() - 16.0f),
                                     juce::jmax (0.0f, bounds.getHeight() - 16.0f));

    const auto header = a.removeFromTop (juce::jmin (50.0f, a.getHeight()));
    g.setColour (colour (palette::panelFill));
    g.fillRoundedRectangle (header, 9.0f);

    a.removeFromTop (juce::jmin (8.0f, a.getHeight()));

    const auto panelWidth = juce::jmin (chartColumnWidth (a.getWidth()), a.getWidth());
    const auto rightPanel = a.removeFromRight (panelWidth);
    a.removeFromRight (juce::jmin (8.0f, a.getWidth()));
    const auto leftPanel = a;

    g.fillRoundedRectangle (leftPanel, 9.0f);
    g.fillRoundedRectangle (rightPanel, 9.0f);
    g.setColour (colour (palette::panelOutline));
    g.drawRoundedRectangle (leftPanel, 9.0f, 1.0f);
    g.drawRoundedRectangle (rightPanel, 9.0f, 1.0f);

    if (updateAvailable)
    {
        const auto title = titleLabel.getBounds().toFloat();
        const auto measured = textWidth (titleLabel.getFont(), titleLabel.getText());
        const auto cx = title.getX() + juce::jmin (measured, title.getWidth()) + 5.0f;
        const auto cy = title.getY() + title.getHeight() - 4.0f;

        g.setColour (colour (palette::updateGlow));
        g.fillEllipse (cx - 7.0f, cy - 7.0f, 14.0f, 14.0f);
        g.setColour (colour (palette::updateDot));
        g.fillEllipse (cx - 4.0f, cy - 4.0f, 8.0f, 8.0f);
    }
}

//==============================================================================
void MorvaneAudioProcessorEditor::SourcePanLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width,
                                                                          int height, float sliderPos,
                                                                          float minSliderPos, float maxSliderPos,
                                                                          juce::Slider::SliderStyle style,
                                                                          juce::Slider& slider)
{
    if (style != juce::Slider::LinearHorizontal)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    constexpr float trackHeight = 5.0f, corner = 2.5f;
    const auto value = static_cast<float> (slider.getValue());
    const auto trackX = static_cast<float> (x);
    const auto trackY = static_cast<float> (y) + static_cast<float> (height) * 0.5f - 2.5f;
    const auto centerX = static_cast<float> (x) + static_cast<float> (width) * 0.5f;
    const auto trackColour = slider.findColour (juce::Slider::trackColourId);
    const auto thumbColour = slider.findColour (juce::Slider::thumbColourId);

    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillRoundedRectangle (trackX, trackY, static_cast<float> (width), trackHeight, corner);

    if (std::abs (value) > 0.001f)
    {
        const auto start = value < 0.0f ? juce::jmin (centerX, sliderPos) : juce::jmin (sliderPos, centerX);
        const auto end = value < 0.0f ? centerX : sliderPos;
        g.setColour (trackColour);
        g.fillRoundedRectangle (start, trackY, end - start, trackHeight, corner);
    }

    g.setColour (trackColour.withAlpha (0.55f));
    g.drawLine (centerX, trackY - 4.0f, centerX, trackY + 9.0f, 1.0f);

    const auto thumbCenterY = trackY + 2.5f;
    g.setColour (thumbColour.withAlpha (0.24f));
    g.fillEllipse (sliderPos - 9.0f, thumbCenterY - 9.0f, 18.0f, 18.0f);
    g.setColour (thumbColour);
    g.fillEllipse (sliderPos - 6.0f, thumbCenterY - 6.0f, 12.0f, 12.0f);
}

//==============================================================================
void MorvaneAudioProcessorEditor::setUpPresetMenu()
{
    presetButton.applyPreset = [this] (const juce::ValueTree& preset, const juce::String& stepName)
    { applyPresetFromWindow (preset, stepName); };
    presetButton.resetToDefaults = [this] { editSession.resetToDefaults (mixLocked); };
    presetButton.onMenuOpening = [this] { mixLocked = readMixLock(); };
    presetButton.isMixLocked = [this] { return mixLocked; };
    presetButton.setMixLock = [this] (bool locked) { setMixLockFromMenu (locked); };
    presetButton.setUpdateCheck = [this] (bool enabled) { setUpdateCheckFromMenu (enabled); };
}

void MorvaneAudioProcessorEditor::startUpdateCheck()
{
    presetButton.setUpdateSwitch (morvane::update::readUpdateSwitch());

    if (! presetButton.getUpdateSwitch().enabled)
        return;

    // The runner delivers the result only while this editor exists, on the message thread.
    morvane::update::UpdateCheckRunner::getInstance()->start (morvane::update::getCatalogueUrl(),
                                                              morvane::update::getCurrentVersion(), *this,
                                                              [this] (bool newer)
                                                              {
                                                                  // Turned off while the check ran.
                                                                  if (presetButton.getUpdateSwitch().enabled)
                                                                      setUpdateAvailable (newer);
                                                              });
}

void MorvaneAudioProcessorEditor::setUpdateCheckFromMenu (bool enabled)
{
    const auto written = morvane::update::writeUserUpdateCheck (enabled);

    if (written.failed())
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Setting not saved",
                                                written.getErrorMessage() + "\n\nThe version check stays as it was.",
                                                "OK", this);
        return;
    }

    // Turned on: check now rather than at the next opening. Turned off: the window no longer
    // claims to know about a newer version.
    if (enabled)
    {
        startUpdateCheck();
        return;
    }

    presetButton.setUpdateSwitch (morvane::update::readUpdateSwitch());
    setUpdateAvailable (false);
}
