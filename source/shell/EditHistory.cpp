/*
 * Keeps undoable and redoable steps in one deque split by a position: recording cuts off the
 * redoable tail, stepping just moves the position.
 */
#include "EditHistory.h"

namespace morvane
{
int EditStep::changedCount() const noexcept
{
    int count = 0;
    for (const auto set : changed)
        count += set ? 1 : 0;
    return count;
}

int EditStep::onlyChangedIndex() const noexcept
{
    int found = -1;
    for (int i = 0; i < static_cast<int> (changed.size()); ++i)
    {
        if (! changed[static_cast<std::size_t> (i)])
            continue;
        if (found >= 0)
            return -1;
        found = i;
    }
    return found;
}

bool EditHistory::record (EditStep step)
{
    if (! step.changesAnything())
        return false;

    // With five steps and two undone, position is 3, so steps 3 and 4 go.
    steps.erase (steps.begin() + static_cast<std::ptrdiff_t> (position), steps.end());
    steps.push_back (std::move (step));

    while (steps.size() > capacity)
        steps.pop_front();

    // Set after the trim, which shifts the indices: a 201st step leaves 200 here.
    position = steps.size();
    return true;
}

std::optional<EditStep> EditHistory::stepBack()
{
    if (! canUndo())
        return std::nullopt;

    --position;
    return steps[position];
}

std::optional<EditStep> EditHistory::stepForward()
{
    if (! canRedo())
        return std::nullopt;

    return steps[position++];
}

void EditHistory::clear() noexcept
{
    steps.clear();
    // A position left above zero would let canUndo pass on an empty deque.
    position = 0;
}
} // namespace morvane
