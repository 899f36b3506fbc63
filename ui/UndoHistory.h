#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** The changes the user made in the window that can be taken back, the last one first, for as
    long as the window is open. Each says what it was ("exclude 3 files") and how to undo it.
    Everything here runs on the message thread.
*/
class UndoHistory final
{
public:
    /** Puts back what a change took away; false when it could not, and then the change stays
        in the history to be tried again.
    */
    using Undo = std::function<bool()>;

    UndoHistory() = default;

    /** Adds a change on top of the history. */
    void add (const juce::String& what, Undo undo);

    /** Undoes the last change and drops it from the history when that worked. Returns false
        when there is none or it could not be undone.
    */
    bool undoLast();

    bool isEmpty() const noexcept { return steps.empty(); }

    /** What the last change was, as added; empty when there is none. */
    juce::String getLastDescription() const;

    /** Called after every change of the history. */
    std::function<void()> onChange;

private:
    struct Step
    {
        juce::String what;
        Undo undo;
    };

    std::vector<Step> steps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UndoHistory)
};
