/*
 * Carries out the library changes the user starts from the plug-in table, and takes them back on
 * undo. Excluding goes from an optional question to one shared routine, while removing missing
 * files goes straight to work. Both take the lock, change the data folder while recording what an
 * undo needs, release the lock, then report and signal a reload. Undo follows the same path, so a
 * change and its undo each hold the lock only briefly. Of the function members called here only
 * ask may be unset; calling an empty std::function throws.
 */
#include "ui/LibraryEditor.h"

#include "state/DataFolder.h"

#include <unordered_set>

namespace
{
    juce::String countOf (int n, const char* one, const char* many)
    {
        return juce::String (n) + " " + (n == 1 ? one : many);
    }

    /** The names of the cached plug-ins of the files, in row order. */
    juce::StringArray pluginNamesOf (const juce::StringArray& files, const std::vector<PluginLibraryRow>& rows)
    {
        // A set, so that each row costs one lookup instead of a search through all the files.
        // Paths must match exactly.
        const std::unordered_set<juce::String> chosen (files.begin(), files.end());
        juce::StringArray names;

        // Rows already excluded or without an identifier are not counted. Each matching row adds
        // its name, so a file with three cached plug-ins gives three names, equal ones included.
        for (auto& row : rows)
            if (! row.isExcluded && row.identifier.isNotEmpty() && chosen.count (row.file) > 0)
                names.add (row.name);

        return names;
    }
}

juce::String LibraryEditor::describeExclusion (const juce::StringArray& files, const std::vector<PluginLibraryRow>& rows)
{
    // An empty result means "do not ask", and excludeAfterAsking relies on it.
    if (files.size() < 2)
        return {};

    // With no cached plug-in among them the brackets are left out: "Exclude 2 files? They
    // will...".
    const auto plugins = pluginNamesOf (files, rows).size();
    return "Exclude " + countOf (files.size(), "file", "files")
           + (plugins > 0 ? " (" + countOf (plugins, "plug-in", "plug-ins") + ")" : juce::String())
           + "? They will not be loaded again until you scan them again.";
}

void LibraryEditor::excludeAfterAsking (const juce::StringArray& files, const std::vector<PluginLibraryRow>& rows)
{
    const auto question = describeExclusion (files, rows);

    if (question.isEmpty() || ! ask)
    {
        exclude (files, rows);
        return;
    }

    // The rows may be read again before the answer comes; the names are taken now.
    ask (question, [this, files, names = pluginNamesOf (files, rows)] (bool yes)
    {
        if (yes)
            excludeNamed (files, names);
    });
}

void LibraryEditor::exclude (const juce::StringArray& files, const std::vector<PluginLibraryRow>& rows)
{
    excludeNamed (files, pluginNamesOf (files, rows));
}

// The names serve only the status line; the files decide what is excluded. One file with three
// names lists them all, while two files with two names get the short "Excluded 2 files".
void LibraryEditor::excludeNamed (const juce::StringArray& files, const juce::StringArray& names)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (files.isEmpty() || ! holdLock())
        return;

    LibraryUndo change;
    const bool done = PluginLibraryState::excludeFilesRecordingUndo (getDataFolder(), files, log, change);
    // Released before the history, the status line and the reload, and on failure too.
    releaseLock();

    const auto what = "exclude " + countOf (files.size(), "file", "files");
    // The undo step keeps its own copy of the change, since the local one is gone by the time it
    // runs.
    history.add (what, [this, what, change] { return undo (what, change); });

    // A file may hold several plug-ins; all of them go, and the status line says which.
    if (! done)
        showStatus ("The exclude list or the cache could not be changed");
    else if (names.size() > files.size())
        showStatus ("Excluded " + countOf (files.size(), "file", "files") + " with all " + juce::String (names.size())
                    + (files.size() == 1 ? " of its" : " of their") + " plugins: " + names.joinIntoString (", "));
    else
        showStatus ("Excluded " + countOf (files.size(), "file", "files"));

    onLibraryChanged();
}

void LibraryEditor::removeMissing (const juce::StringArray& files)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! holdLock())
        return;

    LibraryUndo change;
    const auto removed = removeMissingPlugins (getDataFolder(), files, &change, log);
    releaseLock();

    // A negative count means failure and zero that nothing was missing; only a positive one leaves
    // something to undo.
    if (removed < 0)
    {
        showStatus ("The cache could not be changed");
    }
    else if (removed == 0)
    {
        showStatus ("No plug-in's file is missing");
    }
    else
    {
        const auto what = "remove " + countOf (removed, "missing plug-in", "missing plug-ins");
        history.add (what, [this, what, change] { return undo (what, change); });
        showStatus ("Removed " + countOf (removed, "plug-in", "plug-ins")
                    + (removed == 1 ? " whose file no longer exists" : " whose files no longer exist"));
    }

    onLibraryChanged();
}

bool LibraryEditor::undo (const juce::String& what, const LibraryUndo& change)
{
    // The lock was let go after the original change, so it is taken afresh; without it nothing is
    // touched and the result is false.
    if (! holdLock())
        return false;

    const bool done = undoLibraryChange (getDataFolder(), change, log);
    releaseLock();
    showStatus (done ? "Undone: " + what : "Could not undo " + what + ": the data folder could not be changed");
    onLibraryChanged();
    return done;
}

LibraryEditor::Ask LibraryEditor::askInAlertWindow (juce::Component& over)
{
    // The answer refers to the editor that asked, so the component must not outlive that editor.
    // Result 1 is the first button, "Exclude"; anything else counts as no.
    return [safeOver = juce::Component::SafePointer<juce::Component> (&over)] (const juce::String& question,
                                                                             std::function<void (bool)> answer)
    {
        // JUCE's own window: Return and E exclude, Escape and C cancel, so the keys answer it.
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                          .withTitle ("Exclude plug-ins")
                                          .withMessage (question)
                                          .withButton ("Exclude")
                                          .withButton ("Cancel")
                                          .withAssociatedComponent (safeOver.getComponent()),
                                      [safeOver, answer] (int result)
                                      {
                                          // The window may have closed while the question was open.
                                          if (safeOver != nullptr)
                                              answer (result == 1);
                                      });
    };
}
