// Undo, redo and the A|B slots without a window: what one edit is, what undoing it sets, and what
// is left alone (host automation), over sequences of every kind of edit.

#include "PresetTestSupport.h"

#include "presets/EditSession.h"
#include "presets/FactoryPresets.h"
#include "shell/Parameters.h"

#include <functional>
#include <map>

namespace morvane::test
{
namespace
{
using Values = std::map<juce::String, float>;

/** The sixteen plain values. */
Values valuesOf (juce::AudioProcessorValueTreeState& state)
{
    Values values;
    // The map is keyed by parameter ID, so an expectation that holds only some IDs can be checked
    // by lookup.
    for (const auto* id : params::registrationOrder)
        values[id] = plainValue (state, id);
    return values;
}

/** `base` with some values replaced. */
Values with (Values base, const Values& changes)
{
    // `base` arrives by value, so the caller's map stays as it was. An ID that `base` lacks is
    // added, not skipped: with ({amount 0.25}, {mix 0.4}) holds both entries.
    for (const auto& [id, value] : changes)
        base[id] = value;
    return base;
}

/** What the window's controls do: one gesture around any number of values. */
void gesture (juce::AudioProcessorValueTreeState& state, const char* id, const std::vector<float>& plainValues)
{
    // `id` has to name a registered parameter, because getParameter gives null for an unknown ID
    // and the result is used directly.
    auto* parameter = state.getParameter (id);
    // The begin and end calls around the loop turn many values into one undo step. A value sent
    // outside such a pair counts as host automation in the tests below.
    parameter->beginChangeGesture();
    for (const auto value : plainValues)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    parameter->endChangeGesture();
}

/** A drag through a hundred values from `from` to `to`, press to release. */
std::vector<float> dragValues (float from, float to)
{
    std::vector<float> values;
    // Counting starts at 1, so `from` itself is not among the values. A drag from 0.25 to 0.61
    // sends 0.2536 first and 0.61 last, give or take float rounding.
    for (int i = 1; i <= 100; ++i)
        values.push_back (from + (to - from) * static_cast<float> (i) / 100.0f);
    return values;
}

/** A user preset's tree. */
juce::ValueTree presetTree (const juce::String& name, const Values& values)
{
    juce::ValueTree tree ("Preset");
    tree.setProperty ("name", name, nullptr);
    // Only the given IDs become properties. A preset built from four values says nothing about the
    // other parameters, and applying it leaves those alone.
    for (const auto& [id, value] : values)
        tree.setProperty (juce::Identifier (id), value, nullptr);
    return tree;
}

struct EditSessionTest : public ::testing::Test
{
    juce::AudioProcessorValueTreeState& state() { return processor.getParameterState(); }

    // Members are built in this order and destroyed in reverse: the folder is in place before the
    // processor is constructed and outlives it, and the session, which is given the processor, is
    // destroyed before it.
    TemporaryUserFolder user;
    MorvaneAudioProcessor processor;
    EditSession session { processor };
};
} // namespace

// The rows run on one processor, each starting from what the row before it left. None can be moved
// or dropped alone: sameAs takes row numbers as indices into `after`, which gains one entry per
// row.
TEST_F (EditSessionTest, EverySortOfEditIsOneStepAndUndoRedoWalkThemInOrder)
{
    const auto defaults = valuesOf (state());
    const auto& factory = presets::factoryBank.front();
    const auto factoryTree = makeFactoryPresetTree (factory);
    const Values mine { { "amount", 0.8f }, { "spread", 0.9f }, { "outputMode", 1.0f }, { "mix", 0.4f } };

    // Each step's expected values are built from what an earlier step left.
    std::vector<Values> after;
    // Before the first row there is no earlier result, so the defaults stand in for it.
    auto previous = [&] { return after.empty() ? defaults : after.back(); };
    // `step` is captured by value because it is gone by the time the returned function runs.
    // `after` is captured by reference because it is still empty when the table is built.
    auto sameAs = [&] (size_t step) { return [&after, step] { return after[step]; }; };
    // The expectation is worked out late, once the rows before it have filled `after`; `changes`
    // is copied into the function for the same reason.
    auto changed = [&] (Values changes) { return [&previous, changes] { return with (previous(), changes); }; };

    struct Step
    {
        const char* what;
        std::function<void()> edit;
        // Called after `edit` has run. Row 4 needs that order, since it reads its expected values
        // from the live state; for that row the loop checks just the slot and the counts, and the
        // last line of the test checks that values moved.
        std::function<Values()> expected;
        Slot slot;
        size_t undoable, redoable;
    };
    // Counts traced: rows 0 to 8 record nine steps, giving 9 and 0. Two undos give 7 and 2, one
    // redo 8 and 1. Init in row 12 is a new edit, so the undone switch to A is dropped and the
    // counts become 9 and 0, still in B. Row 13 returns to 8 and 1.
    const Step steps[] = {
        { "0: drag Amount through 100 values", [&] { gesture (state(), "amount", dragValues (0.25f, 0.61f)); },
          changed ({ { "amount", 0.61f } }), Slot::a, 1, 0 },
        { "1: type Halo HPF", [&] { gesture (state(), "haloHpf", { 800.0f }); }, changed ({ { "haloHpf", 800.0f } }),
          Slot::a, 2, 0 },
        { "2: choose High quality", [&] { gesture (state(), "quality", { 2.0f }); }, changed ({ { "quality", 2.0f } }),
          Slot::a, 3, 0 },
        { "3: bypass on", [&] { gesture (state(), "bypass", { 1.0f }); }, changed ({ { "bypass", 1.0f } }), Slot::a, 4,
          0 },
        { "4: factory preset", [&] { session.applyPreset (factoryTree, factory.name, false); },
          [&] { return with (previous(), valuesOf (state())); }, Slot::a, 5, 0 },
        { "5: user preset", [&] { session.applyPreset (presetTree ("Mine", mine), "Mine", false); }, changed (mine),
          Slot::a, 6, 0 },
        { "6: first switch to B: a copy of A", [&] { session.switchTo (Slot::b); }, sameAs (5), Slot::b, 7, 0 },
        { "7: type Amount in B", [&] { gesture (state(), "amount", { 0.9f }); }, changed ({ { "amount", 0.9f } }),
          Slot::b, 8, 0 },
        { "8: switch back to A", [&] { session.switchTo (Slot::a); }, sameAs (5), Slot::a, 9, 0 },
        { "9: undo the switch", [&] { session.undo(); }, sameAs (7), Slot::b, 8, 1 },
        { "10: undo the typed Amount", [&] { session.undo(); }, sameAs (6), Slot::b, 7, 2 },
        { "11: redo it", [&] { session.redo(); }, sameAs (7), Slot::b, 8, 1 },
        { "12: Init", [&] { session.resetToDefaults (false); }, [&] { return defaults; }, Slot::b, 9, 0 },
        { "13: undo Init", [&] { session.undo(); }, sameAs (7), Slot::b, 8, 1 },
        { "14: undo everything",
          [&]
          {
              // Eight steps are left after row 13, so eight undos reach the start. One of them is
              // the first switch to B, which is why slot A is showing again afterwards.
              for (int i = 0; i < 8; ++i)
                  session.undo();
          },
          [&] { return defaults; }, Slot::a, 0, 9 },
        { "15: undo past the start changes nothing", [&] { session.undo(); }, [&] { return defaults; }, Slot::a, 0, 9 },
        { "16: redo the drag", [&] { session.redo(); }, sameAs (0), Slot::a, 1, 8 },
        { "17: a new edit forgets the redo list", [&] { gesture (state(), "mix", { 0.5f }); },
          changed ({ { "mix", 0.5f } }), Slot::a, 2, 0 },
        { "18: redo has nothing left", [&] { session.redo(); }, sameAs (17), Slot::a, 2, 0 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.edit();
        // Pushed before the comparison, so that after.back() below is this row's expectation.
        after.push_back (step.expected());
        const auto values = valuesOf (state());
        // The tolerance allows for rounding as a plain value is converted to the 0 to 1 range and
        // back.
        for (const auto& [id, value] : after.back())
            EXPECT_NEAR (values.at (id), value, 1.0e-6f) << id;
        EXPECT_EQ (session.getCurrentSlot(), step.slot);
        EXPECT_EQ (processor.getEditHistory().undoCount(), step.undoable);
        EXPECT_EQ (processor.getEditHistory().redoCount(), step.redoable);
        // The measured values replace the expected ones, so later rows compare with what the
        // parameters really held, and rounding differences do not add up from row to row.
        after.back() = values;
    }

    // The factory preset changed something, or step 4 proved nothing.
    EXPECT_NE (after[4], after[3]);
}

TEST_F (EditSessionTest, EachButtonSaysWhatItWouldTakeBackOrMakeAgain)
{
    // With no step to take back the text is empty.
    EXPECT_EQ (session.describeUndo(), "");
    gesture (state(), "amount", dragValues (0.25f, 0.61f));
    // The text spans the whole drag, from the value before the press (the default 0.25) to the
    // last one, not the hundredth part moved last. The pointer type is needed because the literal
    // holds bytes beyond ASCII.
    EXPECT_EQ (session.describeUndo(), juce::String (juce::CharPointer_UTF8 ("Undo Amount 0.250 \xe2\x86\x92 0.610")));
    gesture (state(), "haloHpf", { 800.0f });
    EXPECT_EQ (session.describeUndo(),
               juce::String (juce::CharPointer_UTF8 ("Undo Halo HPF 420 Hz \xe2\x86\x92 800 Hz")));
    session.applyPreset (makeFactoryPresetTree (presets::factoryBank.front()), "Vocal Glow", false);
    // A preset may change many values, so its step is described by name alone.
    EXPECT_EQ (session.describeUndo(), "Undo Vocal Glow");
    session.switchTo (Slot::b);
    EXPECT_EQ (session.describeUndo(), "Undo Switch to B");
    session.undo();
    // After one undo the two texts describe the steps on either side of the present position: the
    // one just undone and the one recorded before it.
    EXPECT_EQ (session.describeRedo(), "Redo Switch to B");
    EXPECT_EQ (session.describeUndo(), "Undo Vocal Glow");
}

TEST_F (EditSessionTest, HostAutomationIsNeitherAStepNorUndone)
{
    gesture (state(), "amount", { 0.6f });
    setPlainValue (state(), "spread", 0.9f); // automation between steps
    setPlainValue (state(), "amount", 0.7f); // and of the edited parameter itself
    EXPECT_EQ (processor.getEditHistory().undoCount(), 1u);

    // Automation during a drag of another parameter is not part of the drag.
    auto* reflections = state().getParameter ("reflections");
    reflections->beginChangeGesture();
    reflections->setValueNotifyingHost (reflections->convertTo0to1 (0.5f));
    // This lands between the begin and end of the Reflections gesture. The step must hold
    // Reflections alone, or the undo below would also pull Diffusion back from 0.1.
    setPlainValue (state(), "diffusion", 0.1f);
    reflections->setValueNotifyingHost (reflections->convertTo0to1 (0.6f));
    reflections->endChangeGesture();
    EXPECT_EQ (processor.getEditHistory().undoCount(), 2u);

    session.undo();
    // 0.18 is the value from before the press, so the intermediate 0.5 has left no trace in the
    // step.
    EXPECT_NEAR (plainValue (state(), "reflections"), 0.18f, 1.0e-6f);
    EXPECT_NEAR (plainValue (state(), "diffusion"), 0.1f, 1.0e-6f);
    session.undo();
    // The step's stored old value is set, although the host had meanwhile moved Amount from 0.6 to
    // 0.7. Spread belongs to no step and keeps 0.9.
    EXPECT_NEAR (plainValue (state(), "amount"), 0.25f, 1.0e-6f);
    EXPECT_NEAR (plainValue (state(), "spread"), 0.9f, 1.0e-6f);

    // Undo and redo are gestures, one per changed parameter, that record no steps of their own.
    ParameterActivity activity (processor);
    // The step being redone holds only Amount, hence one gesture. Were that gesture recorded as a
    // new edit, the undo count would still be 1 but the redo list would be empty, so both counts
    // are checked.
    session.redo();
    EXPECT_EQ (activity.gestureBegins, 1);
    EXPECT_EQ (processor.getEditHistory().undoCount(), 1u);
    EXPECT_EQ (processor.getEditHistory().redoCount(), 1u);
}

TEST_F (EditSessionTest, ADragInProgressIsNotUndoneUnderTheMouse)
{
    // Gives undo something it could take back. With an empty history the refusal below would prove
    // nothing.
    gesture (state(), "amount", { 0.4f });
    auto* air = state().getParameter ("air");
    air->beginChangeGesture();
    // Here 0.3 is already in the 0 to 1 range that the call takes, so no conversion is made.
    air->setValueNotifyingHost (0.3f);
    session.undo(); // refused while the drag is held
    session.switchTo (Slot::b);
    EXPECT_NEAR (plainValue (state(), "amount"), 0.4f, 1.0e-6f);
    EXPECT_EQ (session.getCurrentSlot(), Slot::a);
    air->endChangeGesture();
    // Amount and Air make two: the refused calls recorded nothing, and the held drag still became
    // a step on release.
    EXPECT_EQ (processor.getEditHistory().undoCount(), 2u);
}

TEST (EditHistory, KeepsTheNewestTwoHundredSteps)
{
    EditHistory history;
    for (int i = 0; i < 250; ++i)
    {
        EditStep step;
        // Step i goes from i to i + 1 in the first parameter, so a step's `before` value tells
        // which one it is.
        step.before[0] = static_cast<float> (i);
        step.after[0] = static_cast<float> (i + 1);
        step.changed[0] = true;
        EXPECT_TRUE (history.record (step));
    }
    EXPECT_FALSE (history.record (EditStep {})) << "a step that changes nothing is not kept";

    EXPECT_EQ (history.undoCount(), EditHistory::capacity);
    // Checked when compiling, so a smaller capacity stops the build.
    static_assert (EditHistory::capacity >= 100);
    std::optional<EditStep> last;
    // stepBack returns an empty optional at the start of the list, which ends the loop with `last`
    // holding the oldest step kept.
    while (auto step = history.stepBack())
        last = step;
    ASSERT_TRUE (last.has_value());
    // Of 250 steps numbered from 0, the newest 200 remain, 50 to 249. Steps taken back move to the
    // redo list, so that list is now full.
    EXPECT_EQ (last->before[0], 50.0f);
    EXPECT_EQ (history.redoCount(), EditHistory::capacity);
}

TEST_F (EditSessionTest, LockedMixKeepsMixAndOutputModeThroughPresetsButNotThroughASwitch)
{
    gesture (state(), "mix", { 0.3f });
    gesture (state(), "outputMode", { 1.0f });
    const Values all { { "amount", 0.9f }, { "mix", 0.8f }, { "outputMode", 3.0f }, { "air", 0.5f } };

    session.switchTo (Slot::b); // B: a copy, Mix 0.3 in Halo Only
    // The last argument is the lock: with true, the preset's Mix 0.8 and Output Mode 3 are passed
    // over while Amount and Air are applied.
    session.applyPreset (presetTree ("All", all), "All", true);
    EXPECT_NEAR (plainValue (state(), "amount"), 0.9f, 1.0e-6f);
    EXPECT_NEAR (plainValue (state(), "air"), 0.5f, 1.0e-6f);
    EXPECT_NEAR (plainValue (state(), "mix"), 0.3f, 1.0e-6f);
    EXPECT_EQ (plainValue (state(), "outputMode"), 1.0f);

    session.resetToDefaults (true);
    EXPECT_NEAR (plainValue (state(), "amount"), 0.25f, 1.0e-6f);
    EXPECT_NEAR (plainValue (state(), "mix"), 0.3f, 1.0e-6f);
    EXPECT_EQ (plainValue (state(), "outputMode"), 1.0f);

    // Each slot keeps its own Mix: A's was changed before the switch, B's now.
    gesture (state(), "mix", { 0.6f });
    // switchTo takes no lock argument. It brings back what the slot held, so A shows 0.3 again
    // although B was moved to 0.6.
    session.switchTo (Slot::a);
    EXPECT_NEAR (plainValue (state(), "mix"), 0.3f, 1.0e-6f);
    session.switchTo (Slot::b);
    EXPECT_NEAR (plainValue (state(), "mix"), 0.6f, 1.0e-6f);

    session.applyPreset (presetTree ("All", all), "All", false); // unlocked: everything
    EXPECT_NEAR (plainValue (state(), "mix"), 0.8f, 1.0e-6f);
    EXPECT_EQ (plainValue (state(), "outputMode"), 3.0f);
}

TEST_F (EditSessionTest, CopyFillsTheSlotNotShownAndASwitchThenChangesNothing)
{
    // B starts as a copy at 0.25, is moved to 0.75 and is then hidden, so the two slots differ
    // before the copy.
    session.switchTo (Slot::b);
    gesture (state(), "amount", { 0.75f });
    session.switchTo (Slot::a);
    EXPECT_NEAR (plainValue (state(), "amount"), 0.25f, 1.0e-6f);

    const auto undoable = processor.getEditHistory().undoCount();
    session.copyToOtherSlot(); // A to B
    EXPECT_EQ (processor.getEditHistory().undoCount(), undoable) << "copying changes no parameter";
    // B held 0.75 before the copy; 0.25 here shows that its values were replaced by A's.
    session.switchTo (Slot::b);
    EXPECT_NEAR (plainValue (state(), "amount"), 0.25f, 1.0e-6f);
}

TEST_F (EditSessionTest, AnOldStateLoadsWithBACopyOfAAndANewOneKeepsBoth)
{
    // Saved by a build without slots: the parameters only.
    MorvaneAudioProcessor older;
    setPlainValue (older.getParameterState(), "amount", 0.45f);
    juce::MemoryBlock blob;
    older.getStateInformation (blob);
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
    ASSERT_NE (xml, nullptr);
    // Removing the slots' element leaves a state with parameters alone, and the next call packs it
    // into the same block.
    xml->deleteAllChildElementsWithTagName (compareSlotsTag);
    juce::AudioProcessor::copyXmlToBinary (*xml, blob);

    // The session is put in B with other values first, so loading has to bring the slot back to A
    // and drop the stored other slot.
    session.switchTo (Slot::b);
    gesture (state(), "amount", { 0.9f });
    processor.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_EQ (session.getCurrentSlot(), Slot::a);
    EXPECT_FALSE (processor.getCompareSlots().other.has_value());
    session.switchTo (Slot::b);
    EXPECT_NEAR (plainValue (state(), "amount"), 0.45f, 1.0e-6f) << "B starts as a copy of A";

    // B shown with 0.8, A kept at 0.45: a fresh instance reopens the same comparison.
    gesture (state(), "amount", { 0.8f });
    processor.getStateInformation (blob);
    MorvaneAudioProcessor reopened;
    reopened.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    // Created after the state was loaded, the session takes the shown slot from the processor.
    EditSession again (reopened);
    EXPECT_EQ (again.getCurrentSlot(), Slot::b);
    EXPECT_NEAR (plainValue (reopened.getParameterState(), "amount"), 0.8f, 1.0e-6f);
    again.switchTo (Slot::a);
    EXPECT_NEAR (plainValue (reopened.getParameterState(), "amount"), 0.45f, 1.0e-6f);
    // The one step is the switch made just above, in the new instance.
    EXPECT_EQ (reopened.getEditHistory().undoCount(), 1u) << "the history is not saved";
}
} // namespace morvane::test
