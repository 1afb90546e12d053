// The window as screen readers and keyboards meet it: each control's title, role and value
// through JUCE's accessibility handlers, the chart's description, the reading and Tab order, and
// every control operated with key presses alone (reaching the host as gestures).

#include "EditorTestSupport.h"
#include "editor/WebAddresses.h"
#include "presets/PresetTestSupport.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using Access = MorvaneEditorTestAccess;
using Editor = MorvaneAudioProcessorEditor;
using Role = juce::AccessibilityRole;

namespace
{
/**
    An editor shown on the (virtual) desktop: only then can it hold keyboard focus and receive
    keys, and only then does the framework give its components accessibility handlers.
*/
struct ShownEditor
{
    explicit ShownEditor (MorvaneAudioProcessor& processor) : editor (static_cast<Editor*> (processor.createEditor()))
    {
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        editor->toFront (true);

        // The X server maps and focuses the window in its own time; let its focus events settle
        // so none of them arrives in the middle of a test.
        for (int waited = 0; waited < 2000 && ! editor->getPeer()->isFocused(); waited += 20)
            morvane::test::pumpMessages (20);
        editor->grabKeyboardFocus();
        morvane::test::pumpMessages (150);
    }

    ~ShownEditor()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        morvane::test::pumpMessages (20);
    }

    /** Sends a key the way the window system does: to the focused component, then its parents. */
    bool press (const juce::KeyPress& key)
    {
        // Each focus change makes the X server send focus-out and focus-in events of its own;
        // while such a pair is on its way the window holds no focus, so wait it out.
        for (int waited = 0; waited < 2000 && juce::Component::getCurrentlyFocusedComponent() == nullptr; waited += 10)
            morvane::test::pumpMessages (10);

        const auto used = editor->getPeer()->handleKeyPress (key);
        morvane::test::pumpMessages (30); // clicks and menus are delivered asynchronously
        return used;
    }

    /** A mouse click on the window's background (the gap between the two panels). */
    void clickBackground()
    {
        auto* peer = editor->getPeer();
        const juce::Point<float> gap (440.0f, 200.0f);
        for (const int mods : { static_cast<int> (juce::ModifierKeys::leftButtonModifier), 0 })
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, gap, juce::ModifierKeys (mods),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
        morvane::test::pumpMessages (30);
    }

    std::unique_ptr<Editor> editor;
};

juce::AccessibilityHandler& handlerOf (juce::Component& c)
{
    auto* handler = c.getAccessibilityHandler();
    EXPECT_NE (handler, nullptr);
    return *handler;
}

juce::String valueOf (juce::Component& c)
{
    auto* value = handlerOf (c).getValueInterface();
    return value != nullptr ? value->getCurrentValueAsString() : juce::String ("<no value>");
}

/** Every keyboard control in the window's reading order. */
std::vector<juce::Component*> controlsInReadingOrder (Editor& e)
{
    // Undo and Redo come after the title, but only while there is something to undo or redo.
    std::vector<juce::Component*> list { &Access::titleLabel (e) };
    for (auto* history : { &Access::undoButton (e), &Access::redoButton (e) })
        if (history->isEnabled())
            list.push_back (history);
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &Access::slotAButton (e), &Access::slotBButton (e), &Access::copyButton (e), &Access::slider (e, "mix"),
             &Access::presetButton (e) })
        list.push_back (c);
    for (const auto* id : { "amount", "sourcePan", "centerBlur", "offCenterBlur", "centerSensitivity", "haloHpf", "air",
                            "diffusion", "reflections", "spread", "outputGain", "transientProtect" })
        list.push_back (&Access::slider (e, id));
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &Access::qualityBox (e), &Access::outputModeBox (e), &Access::bypassButton (e), &Access::inputButton (e),
             &Access::outputButton (e) })
        list.push_back (c);
    return list;
}

juce::String titleOf (juce::Component* c) { return c != nullptr ? handlerOf (*c).getTitle() : juce::String ("<none>"); }
} // namespace

//==============================================================================
TEST (EditorAccessibility, EveryControlHasATitleARoleAndTheValueItShows)
{
    MorvaneAudioProcessor processor;
    morvane::test::setPlain (processor, "sourcePan", -0.35f);
    morvane::test::setPlain (processor, "outputGain", -6.0f);
    morvane::test::setPlain (processor, "quality", 2.0f);
    morvane::test::setPlain (processor, "bypass", 1.0f);
    ShownEditor shown (processor); // the framework gives handlers only to components in a window
    auto& e = *shown.editor;

    struct Case
    {
        juce::Component* control;
        Role role;
        const char* title;
        const char* value;
    };
    const Case cases[] = {
        { &Access::slider (e, "amount"), Role::slider, "Amount", "0.250" },
        { &Access::slider (e, "sourcePan"), Role::slider, "Source Pan", "L:35" },
        { &Access::slider (e, "centerBlur"), Role::slider, "Center Blur", "0.400" },
        { &Access::slider (e, "offCenterBlur"), Role::slider, "Off-Center Blur", "0.600" },
        { &Access::slider (e, "centerSensitivity"), Role::slider, "Center Sensitivity", "0.650" },
        { &Access::slider (e, "haloHpf"), Role::slider, "Halo HPF", "420 Hz" },
        { &Access::slider (e, "air"), Role::slider, "Air", "0.000" },
        { &Access::slider (e, "diffusion"), Role::slider, "Diffusion", "0.550" },
        { &Access::slider (e, "reflections"), Role::slider, "Reflections", "0.180" },
        { &Access::slider (e, "spread"), Role::slider, "Spread", "0.450" },
        { &Access::slider (e, "transientProtect"), Role::slider, "Transient Protect", "0.350" },
        { &Access::slider (e, "outputGain"), Role::slider, "Output Gain", "-6.00 dB" },
        { &Access::slider (e, "mix"), Role::slider, "Mix", "1.000" },
        { &Access::qualityBox (e), Role::comboBox, "Quality", "High" },
        { &Access::outputModeBox (e), Role::comboBox, "Output Mode", "Normal" },
        { &Access::bypassButton (e), Role::toggleButton, "Bypass", "On" },
        { &Access::presetButton (e), Role::button, "Preset", "Init" },
        { &Access::inputButton (e), Role::toggleButton, "Chart input (IN)", "Off" },
        { &Access::outputButton (e), Role::toggleButton, "Chart output (OUT)", "On" },
    };

    for (const auto& c : cases)
    {
        auto& handler = handlerOf (*c.control);
        EXPECT_EQ (handler.getRole(), c.role) << c.title;
        EXPECT_EQ (handler.getTitle(), juce::String (c.title));
        EXPECT_EQ (valueOf (*c.control), juce::String (c.value)) << c.title;
    }

    // A slider's value is always its text box's text, and follows the parameter.
    for (auto& [id, row] : Access::rows (e))
        EXPECT_EQ (valueOf (row->slider), morvane::test::textBoxText (row->slider)) << id;
    morvane::test::setPlain (processor, "haloHpf", 1234.0f);
    EXPECT_EQ (valueOf (Access::slider (e, "haloHpf")), "1234 Hz");

    // Captions are not read a second time: the slider carries them.
    EXPECT_FALSE (Access::caption (e, "amount").isAccessible());

    // Assistive technology steps a 0..1 control by a hundredth, not its 0.001 resolution, and
    // what it sets (as a number or as text) reaches the host as one gesture.
    const auto range = handlerOf (Access::slider (e, "amount")).getValueInterface()->getRange();
    EXPECT_DOUBLE_EQ (range.getInterval(), 0.01);

    morvane::test::ParameterActivity activity (processor);
    handlerOf (Access::slider (e, "haloHpf")).getValueInterface()->setValueAsString ("1000 Hz");
    handlerOf (Access::slider (e, "amount")).getValueInterface()->setValue (0.75);
    EXPECT_FLOAT_EQ (morvane::test::plain (processor, "haloHpf"), 1000.0f);
    EXPECT_FLOAT_EQ (morvane::test::plain (processor, "amount"), 0.75f);
    EXPECT_EQ (activity.gestureBegins, 2);
    EXPECT_EQ (activity.gestureEnds, 2);
}

TEST (EditorAccessibility, ChartPresetAndSourceSwitchReportTheirState)
{
    MorvaneAudioProcessor processor;
    ShownEditor shown (processor);
    auto& editor = shown.editor;
    auto chart = [&]() -> juce::AccessibilityHandler& { return handlerOf (Access::chart (*editor)); };
    auto in = [&]() -> juce::AccessibilityHandler& { return handlerOf (Access::inputButton (*editor)); };
    auto out = [&]() -> juce::AccessibilityHandler& { return handlerOf (Access::outputButton (*editor)); };

    EXPECT_EQ (chart().getRole(), Role::image);
    EXPECT_EQ (chart().getTitle(), "Sound-field chart");
    EXPECT_TRUE (chart().getDescription().contains ("output (OUT selected)")) << chart().getDescription();
    EXPECT_TRUE (out().getCurrentState().isChecked());
    EXPECT_TRUE (out().getCurrentState().isCheckable());
    EXPECT_FALSE (in().getCurrentState().isChecked());

    // Pressing IN from assistive technology clicks it: the chart and both switches follow.
    ASSERT_TRUE (in().getActions().invoke (juce::AccessibilityActionType::press));
    morvane::test::pumpMessages (30);
    EXPECT_FALSE (Access::chart (*editor).showOutput);
    EXPECT_TRUE (chart().getDescription().contains ("input (IN selected)")) << chart().getDescription();
    EXPECT_TRUE (in().getCurrentState().isChecked());
    EXPECT_FALSE (out().getCurrentState().isChecked());

    // Toggling IN again leaves it on: the switch is set by what the chart shows, not flipped.
    in().getActions().invoke (juce::AccessibilityActionType::toggle);
    morvane::test::pumpMessages (30);
    EXPECT_TRUE (in().getCurrentState().isChecked());
    EXPECT_FALSE (Access::chart (*editor).showOutput);

    // The preset button reads the current preset as its value and opens the menu on request.
    auto& preset = handlerOf (Access::presetButton (*editor));
    Access::savePresetAs (*editor, "Warm");
    EXPECT_EQ (preset.getTitle(), "Preset");
    EXPECT_EQ (valueOf (Access::presetButton (*editor)), "Warm");
    EXPECT_TRUE (preset.getHelp().contains ("preset menu"));
    morvane::PresetStore::getUserPresetFile().deleteFile(); // later editors start without presets
}

//==============================================================================
TEST (EditorKeyboard, TabVisitsTheControlsInReadingOrderAndScreenReadersReadTheWholeWindow)
{
    MorvaneAudioProcessor processor;
    ShownEditor shown (processor);
    auto& e = *shown.editor;
    const auto expected = controlsInReadingOrder (e);

    // The keyboard traverser, walked from its first control.
    auto traverser = e.createKeyboardFocusTraverser();
    std::vector<juce::Component*> walked;
    for (auto* c = traverser->getDefaultComponent (&e); c != nullptr && walked.size() < 40;
         c = traverser->getNextComponent (c))
        walked.push_back (c);
    ASSERT_EQ (walked.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (walked[i], expected[i])
            << i << ": " << titleOf (walked[i]) << " instead of " << titleOf (expected[i]);

    // Real Tab presses: from the window itself into the first control, through all of them and
    // round again; Shift+Tab from the window goes to the last.
    e.grabKeyboardFocus();
    ASSERT_TRUE (e.hasKeyboardFocus (false)) << "the test display gives no keyboard focus";
    auto snapshot = [&] { return e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f); };
    const auto unfocused = snapshot();
    for (size_t i = 0; i <= expected.size(); ++i)
    {
        EXPECT_TRUE (shown.press (juce::KeyPress (juce::KeyPress::tabKey)));
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), expected[i % expected.size()]) << i;
    }
    shown.clickBackground();
    ASSERT_TRUE (e.hasKeyboardFocus (false));
    shown.press (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), expected.back());

    // The focus ring follows the focused control (drawn in the accent colour just outside it)
    // and leaves no trace once a click on the background has given focus back to the window.
    auto& ring = Access::focusRing (e);
    EXPECT_TRUE (ring.isVisible());
    EXPECT_EQ (ring.getBounds(), expected.back()->getBounds().expanded (3));
    const auto ringPixel = snapshot().getPixelAt (ring.getBounds().getCentreX(), ring.getY() + 1);
    EXPECT_GT (ringPixel.getBlue(), 150) << ringPixel.toDisplayString (true);

    shown.clickBackground();
    EXPECT_TRUE (e.hasKeyboardFocus (false));
    EXPECT_FALSE (ring.isVisible());
    const auto after = snapshot();
    int differing = 0;
    for (int y = 0; y < after.getHeight(); ++y)
        for (int x = 0; x < after.getWidth(); ++x)
            differing += after.getPixelAt (x, y) != unfocused.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);

    // A mouse click does not take keyboard focus (host shortcuts keep working for mouse users).
    EXPECT_FALSE (Access::slider (e, "amount").getMouseClickGrabsKeyboardFocus());
    EXPECT_FALSE (Access::qualityBox (e).getMouseClickGrabsKeyboardFocus());
    EXPECT_FALSE (Access::inputButton (e).getMouseClickGrabsKeyboardFocus());

    // Screen readers read the window in the same order, with the title and chart in their places
    // and each caption only once (as its slider's title).
    std::vector<juce::String> read;
    for (auto* child : handlerOf (e).getChildren())
        read.push_back (child->getTitle());
    std::vector<juce::String> expectedRead;
    for (auto* c : expected)
        expectedRead.push_back (titleOf (c));
    expectedRead.insert (expectedRead.begin() + 1, "Source-following halo / center anchor blur generator");
    expectedRead.insert (expectedRead.end() - 2, "Sound-field chart");
    EXPECT_EQ (read, expectedRead);
}

TEST (EditorKeyboard, TheDimmedSourcePanIsLeftOutOfTheTabOrder)
{
    MorvaneAudioProcessor processor;
    ASSERT_TRUE (
        morvane::test::setLayout (processor, juce::AudioChannelSet::mono(), juce::AudioChannelSet::createLCR()));
    ShownEditor shown (processor);
    auto& editor = shown.editor;

    const auto all = editor->createKeyboardFocusTraverser()->getAllComponents (editor.get());
    auto expected = controlsInReadingOrder (*editor);
    expected.erase (std::find (expected.begin(), expected.end(), &Access::slider (*editor, "sourcePan")));
    EXPECT_EQ (all, expected);
    EXPECT_TRUE (handlerOf (Access::slider (*editor, "sourcePan")).getHelp().startsWith ("LCR output"));
}

//==============================================================================
TEST (EditorKeyboard, EverySliderMovesWithArrowsPagesHomeAndEndAsGestures)
{
    MorvaneAudioProcessor processor;
    ShownEditor shown (processor);
    auto& e = *shown.editor;
    morvane::test::ParameterActivity activity (processor);

    using juce::KeyPress;
    for (auto& [id, row] : Access::rows (e))
    {
        auto& slider = row->slider;
        auto* parameter = processor.getParameterState().getParameter (id);
        slider.grabKeyboardFocus();
        ASSERT_TRUE (slider.hasKeyboardFocus (false)) << id;

        // Each key from a known start: the new position along the travel (0..1) it must reach.
        struct Step
        {
            int key;
            float start, expected;
        };
        const Step steps[] = {
            { KeyPress::rightKey, 0.5f, 0.51f }, { KeyPress::upKey, 0.5f, 0.51f },
            { KeyPress::leftKey, 0.5f, 0.49f },  { KeyPress::downKey, 0.5f, 0.49f },
            { KeyPress::pageUpKey, 0.5f, 0.6f }, { KeyPress::pageDownKey, 0.5f, 0.4f },
            { KeyPress::homeKey, 0.5f, 0.0f },   { KeyPress::endKey, 0.5f, 1.0f },
            { KeyPress::rightKey, 1.0f, 1.0f },  { KeyPress::pageDownKey, 0.05f, 0.0f },
        };
        for (const auto& step : steps)
        {
            parameter->setValueNotifyingHost (step.start);
            const auto begins = activity.gestureBegins, ends = activity.gestureEnds;
            EXPECT_TRUE (shown.press (KeyPress (step.key))) << id << " key " << step.key;

            // Positions snap to the parameter's own step (1 Hz, 0.01 dB, 0.001).
            EXPECT_NEAR (parameter->getValue(), step.expected, 0.002f) << id << " key " << step.key;
            const bool moved = step.start != step.expected;
            EXPECT_EQ (activity.gestureBegins - begins, moved ? 1 : 0) << id << " key " << step.key;
            EXPECT_EQ (activity.gestureEnds - ends, moved ? 1 : 0) << id << " key " << step.key;
        }

        // Keys it does not use (and keys with modifiers) are left for the host.
        EXPECT_FALSE (slider.keyPressed (KeyPress ('a')));
        EXPECT_FALSE (slider.keyPressed (KeyPress (KeyPress::rightKey, juce::ModifierKeys::commandModifier, 0)));
    }
}

TEST (EditorKeyboard, ChoicesSwitchesAndThePresetMenuWorkFromTheKeyboard)
{
    MorvaneAudioProcessor processor;
    ShownEditor shown (processor);
    auto& e = *shown.editor;
    morvane::test::ParameterActivity activity (processor);
    auto plain = [&] (const char* id) { return morvane::test::plain (processor, id); };
    juce::String opened;
    e.openWebPage = [&] (const juce::String& address) { opened = address; };
    using juce::KeyPress;

    struct Case
    {
        const char* what;
        juce::Component* control;
        std::vector<KeyPress> keys;
        std::function<bool()> done;
        bool gesture;
    };
    const Case cases[] = {
        { "quality: Down",
          &Access::qualityBox (e),
          { KeyPress (KeyPress::downKey) },
          [&] { return plain ("quality") == 2.0f; },
          true },
        { "quality: Return opens, Up, Return",
          &Access::qualityBox (e),
          { KeyPress (KeyPress::returnKey), KeyPress (KeyPress::upKey), KeyPress (KeyPress::returnKey) },
          [&] { return plain ("quality") == 1.0f; },
          true },
        { "output mode: space opens, Down, Return",
          &Access::outputModeBox (e),
          { KeyPress (KeyPress::spaceKey), KeyPress (KeyPress::downKey), KeyPress (KeyPress::returnKey) },
          [&] { return plain ("outputMode") == 1.0f; },
          true },
        { "bypass: space",
          &Access::bypassButton (e),
          { KeyPress (KeyPress::spaceKey) },
          [&] { return plain ("bypass") == 1.0f; },
          true },
        { "bypass: Return",
          &Access::bypassButton (e),
          { KeyPress (KeyPress::returnKey) },
          [&] { return plain ("bypass") == 0.0f; },
          true },
        { "IN: space",
          &Access::inputButton (e),
          { KeyPress (KeyPress::spaceKey) },
          [&] { return ! Access::chart (e).showOutput && Access::inputButton (e).getToggleState(); },
          false },
        { "OUT: Return",
          &Access::outputButton (e),
          { KeyPress (KeyPress::returnKey) },
          [&] { return Access::chart (e).showOutput && Access::outputButton (e).getToggleState(); },
          false },
        { "product name: Return",
          &Access::titleLabel (e),
          { KeyPress (KeyPress::returnKey) },
          [&] { return opened == morvane::web::supportPageUrl(); },
          false },
    };

    for (const auto& c : cases)
    {
        c.control->grabKeyboardFocus();
        ASSERT_TRUE (c.control->hasKeyboardFocus (true)) << c.what;
        const auto begins = activity.gestureBegins, ends = activity.gestureEnds;
        for (const auto& key : c.keys)
            EXPECT_TRUE (shown.press (key)) << c.what << ": " << key.getTextDescription();
        EXPECT_TRUE (c.done()) << c.what;
        EXPECT_EQ (activity.gestureBegins - begins, c.gesture ? 1 : 0) << c.what;
        EXPECT_EQ (activity.gestureEnds - ends, c.gesture ? 1 : 0) << c.what;
        EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), false) << c.what << " left a menu open";
    }

    // The preset menu: Return opens it, Down highlights "Init", Return chooses it, which puts the
    // changed Amount back to its default as a gesture.
    morvane::test::setPlain (processor, "amount", 0.9f);
    Access::presetButton (e).grabKeyboardFocus();
    const auto begins = activity.gestureBegins, ends = activity.gestureEnds;
    for (const auto code : { KeyPress::returnKey, KeyPress::downKey, KeyPress::returnKey })
        EXPECT_TRUE (shown.press (KeyPress (code)));
    EXPECT_FLOAT_EQ (plain ("amount"), 0.25f);
    EXPECT_GE (activity.gestureBegins - begins, 1);
    EXPECT_EQ (activity.gestureBegins - begins, activity.gestureEnds - ends);

    // Space opens it too.
    shown.press (KeyPress (KeyPress::spaceKey));
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());

    // Keys the window does not use go on to the host.
    shown.clickBackground();
    ASSERT_TRUE (e.hasKeyboardFocus (false));
    EXPECT_FALSE (shown.press (KeyPress (KeyPress::spaceKey)));
    EXPECT_FALSE (shown.press (KeyPress (KeyPress::leftKey)));
}

//==============================================================================
TEST (EditorKeyboard, CtrlZUndoesAndCtrlShiftZAndCtrlYRedoWhileTheWindowHasFocus)
{
    using juce::KeyPress;
    using juce::ModifierKeys;

    MorvaneAudioProcessor processor;
    ShownEditor shown (processor);
    auto& e = *shown.editor;
    auto& amount = Access::slider (e, "amount");
    const auto amountNow = [&] { return morvane::test::plain (processor, "amount"); };

    // One edit from the keyboard: a step of a hundredth with the slider focused.
    amount.grabKeyboardFocus();
    ASSERT_TRUE (shown.press (KeyPress (KeyPress::rightKey)));
    ASSERT_NEAR (amountNow(), 0.26f, 1.0e-6f);
    EXPECT_EQ (Access::undoButton (e).getTooltip(),
               juce::String (juce::CharPointer_UTF8 ("Undo Amount 0.250 \xe2\x86\x92 0.260")));

    const int ctrl = ModifierKeys::commandModifier, shift = ModifierKeys::shiftModifier;
    struct Step
    {
        const char* what;
        KeyPress key;
        float amount;
    };
    const Step steps[] = {
        { "Ctrl+Z in the slider undoes", KeyPress ('z', ctrl, 0), 0.25f },
        { "Ctrl+Z with nothing left is still the window's", KeyPress ('z', ctrl, 0), 0.25f },
        { "Ctrl+Shift+Z redoes", KeyPress ('Z', ctrl | shift, 0), 0.26f },
        { "Ctrl+Z again", KeyPress ('z', ctrl, 0), 0.25f },
        { "Ctrl+Y redoes", KeyPress ('y', ctrl, 0), 0.26f },
        { "Z alone is no shortcut", KeyPress ('z'), 0.26f },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const bool used = shown.press (step.key);
        EXPECT_EQ (used, step.key.getModifiers().isCommandDown());
        EXPECT_NEAR (amountNow(), step.amount, 1.0e-6f);
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &amount) << "focus stays where it was";
    }

    // With the window itself focused (after a click on its background), the keys work as well.
    shown.clickBackground();
    ASSERT_TRUE (e.hasKeyboardFocus (false));
    EXPECT_TRUE (shown.press (KeyPress ('z', ctrl, 0)));
    EXPECT_NEAR (amountNow(), 0.25f, 1.0e-6f);
    EXPECT_FALSE (Access::undoButton (e).isEnabled());
    EXPECT_TRUE (Access::redoButton (e).isEnabled());
}
