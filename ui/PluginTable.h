#pragma once

#include "state/PluginLibraryState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>

/** The "Plug-ins" view: a filter field, a table of the data folder's plug-ins and files with
    their status (sorted by a click on a header), the selected rows' file and identifiers, and
    the buttons that act on the selected files. It reads the data folder itself when asked to,
    and whenever the state files' stamps change (looked at every 2 s).

    The keyboard alone works it: Tab goes from the filter to the table and on to the buttons,
    the arrow keys move the selection, and while the table has the keyboard focus the
    buttons' keys press them (see getShortcuts).
*/
class PluginTable final : public juce::Component,
                          private juce::TableListBoxModel,
                          private juce::TableHeaderComponent::Listener,
                          private juce::Timer,
                          private juce::FocusChangeListener
{
public:
    PluginTable();
    ~PluginTable() override;

    /** Reads the data folder again and shows it, keeping the selected files selected. */
    void reload();

    /** As reload(), with the files read on a thread of the view's own; what was read is
        shown on the message thread, unless a reload() came after it. Asked for while such a
        read is running, it reads once more when that one is done: the files may have changed
        after that read began.
    */
    void reloadInBackground();

    /** While busy (a scan runs) the buttons that change files are disabled. */
    void setBusy (bool isBusy);

    /** The selected rows' files, each once, in row order. */
    juce::StringArray getSelectedFiles() const;

    /** "Scan again", "Exclude" and "Remove missing", with the selected files (for "Remove
        missing" none when no row is selected: then it means every file).
    */
    std::function<void (const juce::StringArray&)> onScanAgain, onExclude, onRemoveMissing;

    /** The folders a scan searches: the rows of files outside them say "folder not searched"
        in their status (see PluginLibraryState::markFilesOutsideFolders).
    */
    void setSearchFolders (const juce::StringArray& folders);

    /** A line for the window's status line: what a button could not do ("Could not open a
        file manager for <folder>").
    */
    std::function<void (const juce::String&)> onStatus;

    const PluginLibraryRows& getRows() const noexcept { return rows; }

    /** How many plug-ins the cache held when the view last read it. */
    int getNumCachedPlugins() const;

    /** Called on the message thread whenever the view has shown what it read. */
    std::function<void()> onRowsRead;

    /** How the user left the columns: the one the rows are sorted by and the direction, and
        each column's width, all by the columns' headings ("Name", "Status").
    */
    struct ColumnLayout
    {
        juce::String sortColumn;
        bool sortForwards = true;
        std::map<juce::String, int> widths;
    };

    ColumnLayout getColumnLayout() const;

    /** Sorts and sizes the columns as given; a heading the table does not have is passed over. */
    void setColumnLayout (const ColumnLayout& layout);

    /** Called when the user sorted the rows or dragged a column's width, not when the table
        fits its columns to a new width.
    */
    std::function<void()> onColumnLayoutChanged;

    juce::TextEditor& getFilterField() noexcept { return filterField; }
    juce::TableListBox& getTable() noexcept { return table; }
    juce::TextEditor& getDetails() noexcept { return details; }
    juce::Label& getSummary() noexcept { return summary; }
    juce::TextButton& getScanAgainButton() noexcept { return scanAgainButton; }
    juce::TextButton& getExcludeButton() noexcept { return excludeButton; }
    juce::TextButton& getShowInFolderButton() noexcept { return showInFolderButton; }
    juce::TextButton& getRemoveMissingButton() noexcept { return removeMissingButton; }

    /** "7 of 225" while the filter hides rows, empty otherwise. */
    juce::Label& getFilterCount() noexcept { return filterCount; }

    /** A key that presses a button while the table has the keyboard focus. */
    struct Shortcut
    {
        juce::KeyPress key;
        juce::Button* button;
    };

    /** Return presses "Scan again", Delete or Backspace "Exclude", and Ctrl+Shift+R (Cmd on a
        Mac) "Show in folder"; each button's tooltip names its key. A key does what a click
        does, so a disabled button ignores it; the filter field keeps every key it is given.
    */
    const std::vector<Shortcut>& getShortcuts() const noexcept { return shortcuts; }

    /** The header: when the last scan of the folders ended, and what it found new, updated,
        removed and failed; under it, when a scan of given files (see
        LastScanSummary::scanOfFiles) ended since, a line of its own with the number of files,
        its time (without the date when it is the line above's) and what it found:
        "Then 2 files scanned again 19:06: 1 new, 0 updated, 0 removed, 1 failed".
    */
    static juce::String describeLastScan (const LastScanSummary& scan);

    /** The details' lines about a file's last attempt: when, how long, the outcome, and the
        plug-in's last lines. An earlier attempt of the same scan (the time-out before a second
        attempt) reads "Earlier attempt" instead of "Last attempt".
    */
    static juce::StringArray describeAttempt (const ScanAttempt& attempt, bool isLast = true);

    /** The details' lines about a row's plug-in, as a host user looks it up: its name, vendor
        and version, its format, kind (instrument or effect), inputs, outputs and category, and
        its identifier.
    */
    static juce::StringArray describePlugin (const PluginLibraryRow& row);

    /** The tooltip of a shown row's cell in a PluginLibraryRows::Column: its whole text when
        the cell cuts it short at the column's width, else nothing.
    */
    juce::String getCellTooltip (int row, int column) override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

private:
    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    void sortOrderChanged (int column, bool forwards) override;
    void tableColumnsChanged (juce::TableHeaderComponent*) override;
    void tableColumnsResized (juce::TableHeaderComponent*) override;
    void mouseUp (const juce::MouseEvent&) override;
    void tableSortOrderChanged (juce::TableHeaderComponent*) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void timerCallback() override;
    void globalFocusChanged (juce::Component* focusedComponent) override;

    bool pressShortcut (const juce::KeyPress& key);
    void describeControls();
    /** The state files as read at one moment. */
    struct Snapshot
    {
        std::vector<FileStamp> stamps;
        std::vector<PluginLibraryRow> rows;
        LastScanSummary lastScan;
        double readMs = 0;
    };

    static Snapshot readSnapshot (const juce::File& dataFolder);
    void showSnapshot (Snapshot snapshot);
    void showRows (const juce::StringArray& filesToSelect);
    void setRowsMarked (std::vector<PluginLibraryRow> newRows);
    void updateSelection();

    PluginLibraryRows rows;
    juce::StringArray searchFolders;

    /** The rows as read, before markFilesOutsideFolders: the folders may change alone. */
    std::vector<PluginLibraryRow> rowsAsRead;
    std::vector<FileStamp> stateStamps;
    bool busy = false;
    bool restoringLayout = false;

    /** When the last reload ended and how long it took (milliseconds): during a scan the
        view reloads no more often than ten times that, so a large library costs the window a
        tenth of its time at most.
    */
    double lastReloadEnd = 0, lastReloadDuration = 0;

    /** Counts the reads, so that a read on the thread that was overtaken is not shown. */
    int generation = 0;
    bool backgroundReadRunning = false, readAgain = false;

    juce::TextEditor filterField;
    juce::TableListBox table{ {}, this };
    juce::Label summary;
    juce::TextEditor details;
    juce::TextButton scanAgainButton{ "Scan again" };
    juce::TextButton excludeButton{ "Exclude" };
    juce::TextButton showInFolderButton{ "Show in folder" };
    juce::TextButton removeMissingButton{ "Remove missing" };
    juce::Label filterCount;

    /** Hears the table's keys, and only the table's, before the table itself does. */
    struct ShortcutKeys final : public juce::KeyListener
    {
        explicit ShortcutKeys (PluginTable& owner) : table (owner) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return table.pressShortcut (key); }

        PluginTable& table;
    };

    std::vector<Shortcut> shortcuts;
    ShortcutKeys shortcutKeys{ *this };

    /** Reads the files for reloadInBackground(). Last, so it is gone first: its destructor
        waits for a read that is still running.
    */
    juce::ThreadPool reader{ 1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginTable)
};
