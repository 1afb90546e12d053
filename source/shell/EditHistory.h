#pragma once

#include "Parameters.h"

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace morvane
{
/** The parameters' normalised values (0..1), in the host's parameter order
    (params::registrationOrder). */
using NormalisedValues = std::array<float, params::count>;

/** Which of the parameters a step set. */
using ParameterMask = std::array<bool, params::count>;

/** The two settings slots a window compares. */
enum class Slot
{
    a,
    b
};

/** The slot that is not `slot`. */
constexpr Slot otherSlot (Slot slot) noexcept { return slot == Slot::a ? Slot::b : Slot::a; }

/** "A" or "B". */
constexpr const char* slotName (Slot slot) noexcept { return slot == Slot::a ? "A" : "B"; }

/**
    One edit made in the window: every parameter's value before and after it, which of them the edit
    set, and the slot that was current before and after (an A|B switch changes it). Undoing
    applies `before` to the parameters in `changed`, and nothing else, so host automation of other
    parameters between edits is kept.
*/
struct EditStep
{
    std::string name; // what a preset, Init, an import or a switch did; empty for one control's edit
    NormalisedValues before {};
    NormalisedValues after {};
    ParameterMask changed {};
    Slot slotBefore = Slot::a;
    Slot slotAfter = Slot::a;

    /** How many parameters the step set. */
    int changedCount() const noexcept;

    /** The one parameter the step set, or -1 when it set none or several. */
    int onlyChangedIndex() const noexcept;

    /** True when the step changed a value or the current slot. */
    bool changesAnything() const noexcept { return changedCount() > 0 || slotBefore != slotAfter; }
};

/**
    The list of edits a plug-in instance can undo and redo. Plain data, no framework: the window
    records steps into it, and it belongs to the processor, so closing and reopening the window keeps
    it. It is never saved.
*/
class EditHistory
{
public:
    /** Steps kept; the oldest is forgotten beyond this. */
    static constexpr std::size_t capacity = 200;

    /** Adds a step after the last undoable one and forgets every redoable one. A step that
        changes nothing is not kept. Returns true when it was kept. */
    bool record (EditStep step);

    bool canUndo() const noexcept { return position > 0; }
    bool canRedo() const noexcept { return position < steps.size(); }

    /** The step Undo would take back, or nullptr. */
    const EditStep* nextUndo() const noexcept { return canUndo() ? &steps[position - 1] : nullptr; }

    /** The step Redo would apply again, or nullptr. */
    const EditStep* nextRedo() const noexcept { return canRedo() ? &steps[position] : nullptr; }

    /** Moves back over the next undoable step and returns it; nothing when there is none. */
    std::optional<EditStep> stepBack();

    /** Moves forward over the next redoable step and returns it; nothing when there is none. */
    std::optional<EditStep> stepForward();

    std::size_t undoCount() const noexcept { return position; }
    std::size_t redoCount() const noexcept { return steps.size() - position; }

    void clear() noexcept;

private:
    std::deque<EditStep> steps;
    std::size_t position = 0; // steps before it can be undone, those from it on redone
};

/**
    The A and B settings. The current slot is what the parameters hold now, so it follows every
    edit by itself; only the slot not shown keeps values of its own, and has none until the first
    switch, which starts it as a copy of the current one.
*/
struct CompareSlots
{
    Slot current = Slot::a;
    std::optional<NormalisedValues> other;
};

/** The state document's element that holds both slots: `<CompareSlots current="A">` with one
    `<Slot name="A" amount="0.25" .../>` per slot, plain values by parameter ID. */
inline constexpr const char* compareSlotsTag = "CompareSlots";
} // namespace morvane
