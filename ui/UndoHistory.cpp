#include "ui/UndoHistory.h"

void UndoHistory::add (const juce::String& what, Undo undo)
{
    steps.push_back ({ what, std::move (undo) });

    if (onChange)
        onChange();
}

bool UndoHistory::undoLast()
{
    if (steps.empty())
        return false;

    // Taken off first: an undo may add to the history, or report through onChange.
    auto step = std::move (steps.back());
    steps.pop_back();

    if (! step.undo())
    {
        steps.push_back (std::move (step));
        return false;
    }

    if (onChange)
        onChange();

    return true;
}

juce::String UndoHistory::getLastDescription() const
{
    return steps.empty() ? juce::String() : steps.back().what;
}
