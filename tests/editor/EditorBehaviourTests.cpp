// The editor's controls: Source Pan text, the LCR dimming, the bottom row's choices and switches, the
// tooltips, the chart's IN/OUT switch, the product-name link, the update dot flag and a safe shutdown
// while audio keeps running.

#include "EditorTestSupport.h"
#include "editor/ControlHelp.h"
#include "editor/WebAddresses.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using Access = MorvaneEditorTestAccess;
using Editor = MorvaneAudioProcessorEditor;

namespace
{
std::unique_ptr<Editor> makeEditor (MorvaneAudioProcessor& processor)
{
    return std::unique_ptr<Editor> (static_cast<Editor*> (processor.createEditor()));
}

/** Feeds the processor a block of a left-only sine, so the input and output rings differ. */
} // namespace

//==============================================================================
TEST (SourcePanText, FormatsAsLeftRightPercent)
{
    const std::pair<double, const char*> cases[] = {
        { 0.0, "0" },      { 0.004, "0" },     { -0.004, "0" },   { -0.005, "L:1" },  { 0.005, "R:1" },
        { 0.35, "R:35" },  { -0.35, "L:35" },  { 0.125, "R:13" }, { -0.125, "L:13" }, { 1.0, "R:100" },
        { -1.0, "L:100" }, { 0.999, "R:100" }, { -0.0, "0" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (Editor::formatSourcePan (value), juce::String (text)) << value;
}

TEST (SourcePanText, TextBoxShowsAndReadsBackTheLeftRightForm)
{
    MorvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    auto& slider = Access::slider (*editor, "sourcePan");

    // The box shows the L/R form from the start, not the parameter's own number.
    EXPECT_EQ (morvane::test::textBoxText (slider), "0");
    morvane::test::setPlain (processor, "sourcePan", -0.35f);
    EXPECT_EQ (morvane::test::textBoxText (slider), "L:35");

    // What the box shows (or a user types in the same form) reads back as the same position;
    // anything that is not a position keeps the current value.
    const std::pair<const char*, double> cases[] = {
        { "L:35", -0.35 }, { "R:100", 1.0 }, { "r:20", 0.2 },    { "L 5", -0.05 }, { "0", 0.0 },      { "-35", -0.35 },
        { "12%", 0.12 },   { "R:250", 1.0 }, { "hello", -0.35 }, { "", -0.35 },    { "L:-3", -0.35 },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_NEAR (slider.getValueFromText (text), expected, 1e-6) << text;

    EXPECT_EQ (&slider.getLookAndFeel(), &Access::sourcePanLookAndFeel (*editor));
}

//==============================================================================
TEST (SourcePanRow, DimmedWithTheLayoutMessageInLcrAndRestoredInStereo)
{
    MorvaneAudioProcessor processor;
    ASSERT_TRUE (
        morvane::test::setLayout (processor, juce::AudioChannelSet::mono(), juce::AudioChannelSet::createLCR()));
    auto editor = makeEditor (processor);

    auto& caption = Access::caption (*editor, "sourcePan");
    auto& slider = Access::slider (*editor, "sourcePan");
    auto& tooltips = Access::tooltipWindow (*editor);
    const juce::String lcrMessage = "LCR output uses Center Anchor: C carries the source, L/R carry the halo.";

    auto tipOf = [] (juce::Component& c)
    {
        auto* client = dynamic_cast<juce::TooltipClient*> (&c);
        return client != nullptr ? client->getTooltip() : juce::String ("<no tooltip client>");
    };
    constexpr float alphaStep = 1.0f / 255.0f; // components keep alpha in 8 bits

    auto expectDimmed = [&]
    {
        EXPECT_NEAR (caption.getAlpha(), 0.45f, alphaStep);
        EXPECT_NEAR (slider.getAlpha(), 0.42f, alphaStep);
        EXPECT_FALSE (slider.isEnabled());
        EXPECT_EQ (slider.getTooltip(), lcrMessage);
        // Wherever the pointer rests on the row (track, text box, caption), the window's own
        // tooltip window finds the message.
        EXPECT_EQ (tipOf (caption), lcrMessage);
        for (auto* child : slider.getChildren())
            EXPECT_EQ (tipOf (*child), lcrMessage);
        EXPECT_EQ (tooltips.getParentComponent(), editor.get());
    };
    // Back in stereo the row explains itself again, from the help table.
    const juce::String help = morvane::help::helpFor ("sourcePan");
    auto expectRestored = [&]
    {
        EXPECT_FLOAT_EQ (caption.getAlpha(), 1.0f);
        EXPECT_FLOAT_EQ (slider.getAlpha(), 1.0f);
        EXPECT_TRUE (slider.isEnabled());
        EXPECT_EQ (slider.getTooltip(), help);
        EXPECT_EQ (tipOf (caption), help);
        for (auto* child : slider.getChildren())
            EXPECT_EQ (tipOf (*child), help);
    };

    {
        SCOPED_TRACE ("opened in LCR");
        expectDimmed();
    }

    ASSERT_TRUE (
        morvane::test::setLayout (processor, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    editor->timerCallback();
    {
        SCOPED_TRACE ("stereo after one tick");
        expectRestored();
    }

    // Other rows are never touched by the layout.
    EXPECT_TRUE (Access::slider (*editor, "amount").isEnabled());

    ASSERT_TRUE (
        morvane::test::setLayout (processor, juce::AudioChannelSet::mono(), juce::AudioChannelSet::createLCR()));
    editor->setSize (900, 500); // the slider rebuilds its text box on resize; the tip must follow
    editor->timerCallback();
    {
        SCOPED_TRACE ("LCR again after a resize and a tick");
        expectDimmed();
    }
}

//==============================================================================
TEST (ChartSource, InAndOutSwitchTheRingAtOnceAndKeepTheirToggleStates)
{
    MorvaneAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    auto editor = makeEditor (processor);
    auto& chart = Access::chart (*editor);
    auto& in = Access::inputButton (*editor);
    auto& out = Access::outputButton (*editor);

    EXPECT_TRUE (chart.showOutput);
    EXPECT_FALSE (in.getToggleState());
    EXPECT_TRUE (out.getToggleState());
    EXPECT_FALSE (in.getClickingTogglesState());
    EXPECT_FALSE (out.getClickingTogglesState());

    processSomeAudio (processor, 80);
    const auto inputRing = processor.getSoundFieldPoints (false);
    const auto outputRing = processor.getSoundFieldPoints (true);
    ASSERT_FALSE (sameRing (inputRing, outputRing));

    struct Step
    {
        juce::TextButton& button;
        bool showsOutput;
    };
    const Step steps[] = { { in, false }, { in, false }, { out, true }, { out, true }, { in, false } };
    for (const auto& step : steps)
    {
        // A real click: the button posts it and the message loop delivers it.
        step.button.triggerClick();
        morvane::test::pumpMessages (20);

        EXPECT_EQ (chart.showOutput, step.showsOutput);
        EXPECT_EQ (in.getToggleState(), ! step.showsOutput);
        EXPECT_EQ (out.getToggleState(), step.showsOutput);
        EXPECT_TRUE (sameRing (chart.getPoints(), step.showsOutput ? outputRing : inputRing));
    }

    // A tick fetches the ring of the source on show.
    processSomeAudio (processor, 10);
    editor->timerCallback();
    EXPECT_TRUE (sameRing (chart.getPoints(), processor.getSoundFieldPoints (false)));
}

//==============================================================================
TEST (ProductNameLink, OnlyAClickOnTheTitleOpensTheSupportPage)
{
    MorvaneAudioProcessor processor;
    auto editor = makeEditor (processor);
    juce::StringArray opened;
    editor->openWebPage = [&] (const juce::String& address) { opened.add (address); };

    editor->addToDesktop (0);
    editor->setVisible (true);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);

    auto time = juce::Time::currentTimeMillis();
    auto click = [&] (juce::Component& target, juce::Point<int> local)
    {
        const auto where = editor->getLocalPoint (&target, local).toFloat();
        const auto type = juce::MouseInputSource::InputSourceType::mouse;
        peer->handleMouseEvent (type, where, {}, 0.0f, 0.0f, ++time);
        peer->handleMouseEvent (type, where, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f,
                                ++time);
        peer->handleMouseEvent (type, where, {}, 0.0f, 0.0f, ++time);
    };

    click (Access::subtitleLabel (*editor), { 20, 8 });
    click (*editor, { 4, 200 });   // window background
    click (*editor, { 440, 200 }); // between the panels
    click (Access::chart (*editor), { 120, 120 });
    click (Access::caption (*editor, "mix"), { 5, 5 });
    EXPECT_TRUE (opened.isEmpty()) << opened.joinIntoString (", ");

    click (Access::titleLabel (*editor), { 30, 12 });
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], morvane::web::supportPageUrl());
    EXPECT_EQ (opened[0], juce::String (MORVANE_WEB_HOST) + "/support/Morvane/");
    EXPECT_TRUE (opened[0].startsWith ("https://"));

    editor->removeFromDesktop();
}

TEST (WebAddresses, BothAddressesLiveOnTheOneWebHost)
{
    EXPECT_EQ (morvane::web::host(), juce::String (MORVANE_WEB_HOST));
    EXPECT_EQ (morvane::web::supportPageUrl(), morvane::web::host() + "/support/Morvane/");
    EXPECT_EQ (morvane::web::catalogueUrl(), morvane::web::host() + "/products.json");
    EXPECT_FALSE (morvane::web::host().endsWithChar ('/'));
}

//==============================================================================
TEST (Construction, ControlsStartAsTheWindowOpens)
{
    MorvaneAudioProcessor processor;
    auto editor = makeEditor (processor);

    EXPECT_TRUE (editor->isOpaque());
    EXPECT_TRUE (Access::timer (*editor).isTimerRunning());
    EXPECT_EQ (Access::timer (*editor).getTimerInterval(), 33);
    EXPECT_EQ (Access::presetButton (*editor).getButtonText(), "Init");
    EXPECT_FALSE (editor->isUpdateAvailable());

    auto& quality = Access::qualityBox (*editor);
    ASSERT_EQ (quality.getNumItems(), 3);
    EXPECT_EQ (quality.getItemText (0), "Low");
    EXPECT_EQ (quality.getItemId (2), 3);
    EXPECT_EQ (quality.getSelectedId(), 2); // "Standard", the default
    auto& mode = Access::outputModeBox (*editor);
    ASSERT_EQ (mode.getNumItems(), 4);
    EXPECT_EQ (mode.getItemText (3), "Mono Check");

    // Every row, Mix included, is bound to its parameter: a host change shows on the slider.
    const std::pair<const char*, float> changes[] = { { "amount", 0.7f },      { "haloHpf", 900.0f },
                                                      { "outputGain", -6.0f }, { "mix", 0.3f },
                                                      { "air", 0.5f },         { "transientProtect", 0.9f } };
    for (const auto& [id, value] : changes)
    {
        morvane::test::setPlain (processor, id, value);
        EXPECT_NEAR (Access::slider (*editor, id).getValue(), value, 1e-3) << id;
    }
    EXPECT_TRUE (morvane::test::textBoxText (Access::slider (*editor, "haloHpf")).endsWith (" Hz"));
    EXPECT_TRUE (morvane::test::textBoxText (Access::slider (*editor, "outputGain")).endsWith (" dB"));

    // A user gesture on a control reaches the parameter.
    Access::bypassButton (*editor).setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (morvane::test::plain (processor, "bypass"), 1.0f);
    quality.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (morvane::test::plain (processor, "quality"), 2.0f);
}

//==============================================================================
TEST (BottomRow, EveryChoiceAndSwitchOfTheTableHasItsAttachedControlInReadingOrder)
{
    namespace params = morvane::params;
    MorvaneAudioProcessor processor;
    auto editor = makeEditor (processor);

    // The table's bottom-row parameters, left to right.
    std::vector<const params::Parameter*> expected;
    for (const auto& parameter : params::table)
        if (parameter.area == params::Area::bottomRow)
            expected.push_back (&parameter);
    std::sort (expected.begin(), expected.end(),
               [] (const auto* a, const auto* b) { return a->windowPlace < b->windowPlace; });
    ASSERT_FALSE (expected.empty());

    // The window's choice boxes and switches, found by what they show rather than by member.
    std::vector<juce::Component*> controls;
    for (auto* child : editor->getChildren())
        if (dynamic_cast<juce::ComboBox*> (child) != nullptr || dynamic_cast<juce::ToggleButton*> (child) != nullptr)
            controls.push_back (child);
    ASSERT_EQ (controls.size(), expected.size()) << "one control per choice or switch parameter, no other";

    const juce::Component* previous = nullptr;
    for (const auto* parameter : expected)
    {
        SCOPED_TRACE (parameter->id);
        const auto named =
            std::find_if (controls.begin(), controls.end(), [&] (auto* c) { return c->getTitle() == parameter->name; });
        ASSERT_NE (named, controls.end()) << "no control titled " << parameter->name;
        auto& control = **named;
        EXPECT_TRUE (control.isVisible());
        EXPECT_EQ (dynamic_cast<juce::SettableTooltipClient&> (control).getTooltip(), juce::String (parameter->help));

        if (previous != nullptr)
        {
            EXPECT_EQ (control.getX(), previous->getRight() + 6);
            EXPECT_EQ (control.getY(), previous->getY());
            EXPECT_EQ (control.getExplicitFocusOrder(), previous->getExplicitFocusOrder() + 1);
        }
        previous = &control;

        // Attached both ways: a host change shows on the control, a user's choice reaches the host.
        const auto last = static_cast<int> (parameter->maximum);
        if (parameter->kind == params::Kind::choice)
        {
            auto* box = dynamic_cast<juce::ComboBox*> (&control);
            ASSERT_NE (box, nullptr);
            ASSERT_EQ (box->getNumItems(), params::numChoices (*parameter));
            for (int i = 0; i < box->getNumItems(); ++i)
            {
                EXPECT_EQ (box->getItemText (i), juce::String (parameter->choices[static_cast<size_t> (i)]));
                EXPECT_EQ (box->getItemId (i), i + 1);
            }
            EXPECT_EQ (box->getSelectedItemIndex(), static_cast<int> (parameter->defaultValue));
            morvane::test::setPlain (processor, parameter->id, parameter->maximum);
            EXPECT_EQ (box->getSelectedItemIndex(), last);
            box->setSelectedItemIndex (0, juce::sendNotificationSync);
        }
        else
        {
            ASSERT_EQ (parameter->kind, params::Kind::toggle);
            auto* button = dynamic_cast<juce::ToggleButton*> (&control);
            ASSERT_NE (button, nullptr);
            EXPECT_EQ (button->getButtonText(), juce::String (parameter->name));
            EXPECT_EQ (button->getToggleState(), parameter->defaultValue != 0.0f);
            morvane::test::setPlain (processor, parameter->id, 1.0f);
            EXPECT_TRUE (button->getToggleState());
            button->setToggleState (false, juce::sendNotificationSync);
        }
        EXPECT_EQ (morvane::test::plain (processor, parameter->id), 0.0f);
    }

    // The chart's switches follow the row in the reading order.
    EXPECT_EQ (Access::chart (*editor).getExplicitFocusOrder(), previous->getExplicitFocusOrder() + 1);
}

//==============================================================================
namespace
{
/** Records the editor's state at the moment its last member (the tooltip window) dies. */
struct ShutdownProbe : juce::ComponentListener
{
    juce::Timer* timer = nullptr;
    juce::Slider* sourcePan = nullptr;
    juce::LookAndFeel* sourcePanLook = nullptr;
    bool seen = false, timerWasRunning = true, lookStillSet = true;

    void componentBeingDeleted (juce::Component&) override
    {
        seen = true;
        timerWasRunning = timer->isTimerRunning();
        lookStillSet = &sourcePan->getLookAndFeel() == sourcePanLook;
    }
};
} // namespace

TEST (Shutdown, TimerStopsBeforeMembersDieWhileAudioKeepsRunning)
{
    MorvaneAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            juce::Random random (42);
            while (running.load())
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        buffer.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);
                processor.processBlock (buffer, midi);
                ++blocks;
            }
        });

    for (int cycle = 0; cycle < 12; ++cycle)
    {
        auto editor = makeEditor (processor);
        if (cycle % 2 == 1)
            editor->selectChartSource (false);
        morvane::test::pumpMessages (80); // a few ticks copy rings while audio is written

        ShutdownProbe probe;
        probe.timer = &Access::timer (*editor);
        probe.sourcePan = &Access::slider (*editor, "sourcePan");
        probe.sourcePanLook = &Access::sourcePanLookAndFeel (*editor);
        Access::tooltipWindow (*editor).addComponentListener (&probe);

        editor.reset();
        EXPECT_TRUE (probe.seen);
        EXPECT_FALSE (probe.timerWasRunning) << "cycle " << cycle;
        EXPECT_FALSE (probe.lookStillSet) << "cycle " << cycle;

        morvane::test::pumpMessages (40); // no stale tick may reach the dead editor
    }

    const auto blocksBefore = blocks.load();
    morvane::test::pumpMessages (30);
    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), blocksBefore); // processing carried on throughout
}

//==============================================================================
TEST (ControlHelp, EveryControlShowsItsLineOfTheHelpTableAsItsTooltip)
{
    MorvaneAudioProcessor processor;
    auto editor = makeEditor (processor);

    auto tipOf = [] (juce::Component& c)
    {
        auto* client = dynamic_cast<juce::TooltipClient*> (&c);
        return client != nullptr ? client->getTooltip() : juce::String ("<no tooltip client>");
    };

    auto expectAll = [&]
    {
        for (auto& [id, row] : Access::rows (*editor))
        {
            SCOPED_TRACE (id);
            const juce::String help = morvane::help::helpFor (id.toRawUTF8());
            ASSERT_TRUE (help.isNotEmpty());
            EXPECT_FALSE (help.containsChar ('\n'));
            // Track, text box and caption: wherever the pointer rests on the row.
            EXPECT_EQ (row->slider.getTooltip(), help);
            EXPECT_EQ (tipOf (row->label), help);
            for (auto* child : row->slider.getChildren())
                EXPECT_EQ (tipOf (*child), help);
        }

        const std::pair<juce::Component*, const char*> others[] = {
            { &Access::qualityBox (*editor), "quality" },
            { &Access::outputModeBox (*editor), "outputMode" },
            { &Access::bypassButton (*editor), "bypass" },
            { &Access::presetButton (*editor), morvane::help::presetKey },
            { &Access::inputButton (*editor), morvane::help::chartInputKey },
            { &Access::outputButton (*editor), morvane::help::chartOutputKey },
            { &Access::titleLabel (*editor), morvane::help::titleKey },
            { &Access::undoButton (*editor), morvane::help::undoKey }, // nothing to undo yet
            { &Access::redoButton (*editor), morvane::help::redoKey },
            { &Access::slotAButton (*editor), morvane::help::slotAKey },
            { &Access::slotBButton (*editor), morvane::help::slotBKey },
            { &Access::copyButton (*editor), morvane::help::copySlotKey },
        };
        for (const auto& [component, key] : others)
        {
            SCOPED_TRACE (key);
            EXPECT_EQ (tipOf (*component), juce::String (morvane::help::helpFor (key)));
            EXPECT_TRUE (tipOf (*component).isNotEmpty());
        }
    };

    expectAll();
    editor->setSize (1100, 700); // text boxes are rebuilt; their tips must follow
    editor->timerCallback();
    expectAll();

    // The two choices without a caption say what they are.
    EXPECT_TRUE (tipOf (Access::qualityBox (*editor)).startsWith ("Quality: "));
    EXPECT_TRUE (tipOf (Access::outputModeBox (*editor)).startsWith ("Output Mode: "));
    EXPECT_EQ (Access::tooltipWindow (*editor).getParentComponent(), editor.get());
}

//==============================================================================
TEST (EditHistoryWindow, ADragOfAHundredMovesAndATypedValueAreOneStepEachAndTheHistoryOutlivesTheWindow)
{
    MorvaneAudioProcessor processor;
    {
        auto editor = makeEditor (processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);

        // Press on the Amount track, move a hundred times, release: one drag.
        auto& slider = Access::slider (*editor, "amount");
        const auto type = juce::MouseInputSource::InputSourceType::mouse;
        const juce::ModifierKeys held (juce::ModifierKeys::leftButtonModifier);
        auto time = juce::Time::currentTimeMillis();
        auto at = [&] (int x)
        { return editor->getLocalPoint (&slider, juce::Point<int> (x, slider.getHeight() / 2)).toFloat(); };
        peer->handleMouseEvent (type, at (20), {}, 0.0f, 0.0f, ++time);
        peer->handleMouseEvent (type, at (20), held, 1.0f, 0.0f, ++time);
        for (int i = 1; i <= 100; ++i)
            peer->handleMouseEvent (type, at (20 + i), held, 1.0f, 0.0f, ++time);
        peer->handleMouseEvent (type, at (120), {}, 0.0f, 0.0f, ++time);
        morvane::test::pumpMessages (20);

        EXPECT_GT (morvane::test::plain (processor, "amount"), 0.4f);
        EXPECT_EQ (processor.getEditHistory().undoCount(), 1u);
        EXPECT_TRUE (Access::undoButton (*editor).isEnabled());

        // A value typed into Halo HPF's text box is one more step.
        juce::Label* box = nullptr;
        for (auto* child : Access::slider (*editor, "haloHpf").getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                box = label;
        ASSERT_NE (box, nullptr);
        box->showEditor();
        ASSERT_NE (box->getCurrentTextEditor(), nullptr);
        box->getCurrentTextEditor()->setText ("800", false);
        box->hideEditor (false);
        EXPECT_EQ (morvane::test::plain (processor, "haloHpf"), 800.0f);
        EXPECT_EQ (processor.getEditHistory().undoCount(), 2u);
        EXPECT_EQ (Access::undoButton (*editor).getTooltip(),
                   juce::String (juce::CharPointer_UTF8 ("Undo Halo HPF 420 Hz \xe2\x86\x92 800 Hz")));
        Access::undoButton (*editor).triggerClick();
        morvane::test::pumpMessages (20);
        EXPECT_EQ (morvane::test::plain (processor, "haloHpf"), 420.0f);
        editor->removeFromDesktop();
    }

    // A new window of the same instance undoes what the closed one did: the drag.
    auto reopened = makeEditor (processor);
    auto& undo = Access::undoButton (*reopened);
    ASSERT_TRUE (undo.isEnabled());
    EXPECT_TRUE (undo.getTooltip().startsWith ("Undo Amount 0.250 ")) << undo.getTooltip();
    undo.triggerClick();
    morvane::test::pumpMessages (20);
    EXPECT_NEAR (morvane::test::plain (processor, "amount"), 0.25f, 1.0e-6f);
    EXPECT_FALSE (undo.isEnabled());
    EXPECT_TRUE (Access::redoButton (*reopened).isEnabled());

    // A|B from the buttons: B starts as a copy, keeps its own edit, and A comes back.
    Access::slotBButton (*reopened).triggerClick();
    morvane::test::pumpMessages (20);
    EXPECT_TRUE (Access::slotBButton (*reopened).getToggleState());
    EXPECT_FALSE (Access::slotAButton (*reopened).getToggleState());
    morvane::test::setPlain (processor, "air", 0.7f);
    Access::slotAButton (*reopened).triggerClick();
    morvane::test::pumpMessages (20);
    EXPECT_EQ (morvane::test::plain (processor, "air"), 0.0f);
    EXPECT_TRUE (Access::slotAButton (*reopened).getToggleState());
    EXPECT_EQ (Access::undoButton (*reopened).getTooltip(), "Undo Switch to A");
}
