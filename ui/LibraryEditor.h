#pragma once

#include "state/PluginLibraryState.h"
#include "ui/UndoHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The window's changes to the data folder's library that the user asks for on the plug-in
    table ("Exclude", "Remove missing"), each made while holding the data folder's lock and
    each undoable through the history it is given. An Exclude of more than one file asks
    first. Knows nothing of the window's controls: it reaches them through the functions
    below, which the window sets. Everything here runs on the message thread.
*/
class LibraryEditor final
{
public:
    explicit LibraryEditor (UndoHistory& historyToUse) : history (historyToUse) {}

    /** Takes the data folder's lock for one change; false (having said why) when it cannot. */
    std::function<bool()> holdLock;

    /** Lets go of the lock holdLock took. */
    std::function<void()> releaseLock;

    /** A line for the log, and one for the status line. */
    std::function<void (const juce::String&)> log, showStatus;

    /** After every change to the data folder, made or undone. */
    std::function<void()> onLibraryChanged;

    /** Asks a question with a yes and a no; the answer comes later, on the message thread.
        By default an AlertWindow with "Exclude" (Return or E) and "Cancel" (Escape or C).
    */
    using Ask = std::function<void (const juce::String& question, std::function<void (bool)> answer)>;
    Ask ask;

    /** What is asked before the files are excluded, or nothing for one file:
        "Exclude 3 files (5 plug-ins)? They will not be loaded again until you scan them again."
        The plug-ins are the cached ones of those files among the rows.
    */
    static juce::String describeExclusion (const juce::StringArray& files, const std::vector<PluginLibraryRow>& rows);

    /** "Exclude": asks first (see describeExclusion), then excludes() the files. */
    void excludeAfterAsking (const juce::StringArray& files, const std::vector<PluginLibraryRow>& rows);

    /** Puts the files on the exclude list and takes their plug-ins out of the cache (see
        PluginLibraryState::excludeFiles), says so in the status line and adds the change to
        the history as "exclude 3 files".
    */
    void exclude (const juce::StringArray& files, const std::vector<PluginLibraryRow>& rows);

    /** "Remove missing": takes the cache entries of the files that no longer exist out of
        the cache, of the given files or of all when none is given (see removeMissingPlugins),
        and adds the change to the history as "remove 2 missing plug-ins".
    */
    void removeMissing (const juce::StringArray& files);

    /** The AlertWindow that `ask` uses by default, over the component. */
    static Ask askInAlertWindow (juce::Component& over);

private:
    void excludeNamed (const juce::StringArray& files, const juce::StringArray& pluginNames);
    bool undo (const juce::String& what, const LibraryUndo& change);

    UndoHistory& history;
};
