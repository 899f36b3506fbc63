#pragma once

#include "platform/RunningExecutable.h"
#include "scanning/DefaultSearchPaths.h"
#include "scanning/PluginScanner.h"
#include "state/ScanLock.h"
#include "state/WindowSettings.h"
#include "ui/FocusRing.h"
#include "ui/FormatChoice.h"
#include "ui/LibraryEditor.h"
#include "ui/LogView.h"
#include "ui/OtherScanWatch.h"
#include "ui/PluginTable.h"
#include "ui/SplitBar.h"
#include "ui/TabLook.h"
#include "ui/UndoHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

/** The content of the main window: the list of search folders with the buttons that edit it,
    the choice of the plug-in formats to scan beside the list's heading (see FormatChoice),
    "Scan Plugins", "Stop" and "Skip", a count line, a status line, a progress bar and, in two tabs,
    the scan log ("Log") and the table of the data folder's plug-ins ("Plug-ins"). A bar above
    the tabs shares the height between the folder list and the tabs. The control with the
    keyboard focus wears a ring (see FocusRing), and the tab shown is marked (see TabLook).

    The default folders are those of the formats chosen (see getDefaultSearchPaths). Given a
    settings file, it remembers there the formats chosen and the folder list (each once the
    user made it differ from the default), the folder list's height and the window's place that the
    window hands it (see WindowSettings).

    It owns the scanner of the current or most recent scan, a new one for every scan. The
    scanner's reports are posted to the message thread and shown there. It holds the data
    folder's lock only while it scans, so that a command-line scan may run while it is open;
    while another scan holds the lock it says so, with what that scan loads and how far it is,
    and looks again every second until the folder is free. While it scans itself, the status
    line names the files loading and the bar counts the scan's files. Everything here runs on
    the message thread.
*/
class MainComponent final : public juce::Component,
                            private juce::ChangeListener,
                            private juce::Timer
{
public:
    /** Paints the search folders as striped rows of a ListBox. */
    class PathListModel final : public juce::ListBoxModel
    {
    public:
        /** Shows the given texts, one folder's a row; the array must outlive the model. */
        explicit PathListModel (const juce::StringArray& pathsToShow);
        ~PathListModel() override = default;

        /** The number of folders. */
        int getNumRows() override;

        /** Paints one row: the stripe (or the selection colour) and, for rows that hold a
            folder, its path in white, 6 pixels in from both sides and shortened with an
            ellipsis when it does not fit. Rows past the end get only the stripe.
        */
        void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;

        /** Delete and Backspace on the list (the list box gives both here): what they do
            with the selected folder.
        */
        std::function<void()> onDeleteKey;
        void deleteKeyPressed (int lastRowSelected) override;

    private:
        const juce::StringArray& paths;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PathListModel)
    };

    /** Builds every control and sizes itself to 900 × 600. Fills the folder list, and sets
        its height, from the settings file, or with the defaults where it holds nothing (or
        when there is no file: then nothing is remembered and nothing written).
    */
    explicit MainComponent (juce::File settingsFile = {});

    /** Asks a running scan to stop; destroying the scanner then waits at most 2 s for its worker. */
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    /** The window's keys that no control used (see pressWindowKey): Space presses the focused
        button, Ctrl+F goes to the Plug-ins view's filter.
    */
    bool keyPressed (const juce::KeyPress& key) override;

    //==============================================================================
    /** Replaces the folder list with the default search folders of the formats chosen and
        refreshes the list box.
        From now on the list follows the defaults again, also in later runs.
    */
    void resetSearchPaths();

    /** What the folder chooser does with its result: an existing folder is appended unless the
        very same string is listed already (a different letter case counts as different), and
        the list scrolls to show it. Any other file, or none, changes nothing.
    */
    void addSearchPath (const juce::File& chosenFolder);

    /** Removes the first selected folder, if a row holding a folder is selected; undoable. */
    void removeSelectedPath();

    /** The "Scan Plugins" button: with no folders listed it only logs that, and while another
        scan holds the data folder's lock (or there is no data folder) it only says so;
        otherwise it takes the lock, enters the scanning state, empties the log and starts a new
        scanner on the listed folders, for the formats chosen. The lock goes when the scan has
        completed.
    */
    void launchScan();

    /** Looks whether the data folder can be locked now, without keeping the lock: shows in the
        status line that another scan holds it (and keeps looking every second until it is
        free), or that there is no data folder. Done once when the component is made.
    */
    void checkDataFolder();

    /** The status line when nothing else is to be said. */
    static constexpr const char* idleStatus = "Click 'Scan Plugins' to begin";


    /** The "Stop" button: asks the scanner to stop and goes idle at once, showing "Stopped".
        The scanner's own stop report and completion follow later.
    */
    void stopScan();

    /** The "Skip" button: ends the attempt of the file that has been loading longest (see
        PluginScanner::skipLongestLoading). It is enabled only while a file loads in a child.
    */
    void skipLongestLoading();

    /** Adds "[H:MM:SS] message" and a line feed at the end of the log, stamped with the local time now. */
    void appendLog (const juce::String& message);

    /** One log line: "[" + the time as H:MM:SS in 24-hour form, hour without a leading zero,
        + "] " + message + "\n".
    */
    static juce::String formatLogLine (juce::Time when, const juce::String& message);

    /** "Scan again" on the table: takes the files off the exclude list (holding the data
        folder's lock, as --forget does) and scans just them, unchanged ones too.
    */
    void scanFilesAgain (const juce::StringArray& files);

    /** "Exclude" on the table: puts the files on the exclude list as the user's choice and
        removes their plug-ins from the cache, holding the data folder's lock; undoable. Asks
        first when there is more than one file (see LibraryEditor).
    */
    void excludeFiles (const juce::StringArray& files);

    /** "Remove missing" on the table: takes out of the cache the plug-ins of the files (of
        every file when none is given) that no longer exist, holding the lock; undoable.
    */
    void removeMissingFiles (const juce::StringArray& files);

    /** The "Undo" button and Ctrl+Z (Cmd+Z on a Mac): takes back the last change to the
        folder list or the library made in this window, while no scan runs.
    */
    void undoLastChange();

    /** The changes "Undo" takes back, the last one first; kept until the window closes. */
    UndoHistory& getUndoHistory() noexcept { return undoHistory; }

    /** How the window asks before an Exclude of several files: JUCE's AlertWindow. */
    LibraryEditor& getLibraryEditor() noexcept { return libraryEditor; }

    /** The names of the plug-in formats a scan started now would walk, in the formats' order:
        those the user chose, VST and VST3 until then.
    */
    juce::StringArray getChosenFormats() const { return formatChoice.getChosenNames(); }

    /** The folders a scan started now would search, in display order. */
    const juce::StringArray& getSearchPaths() const noexcept { return searchPaths; }

    /** Looks again which of the folders the user added are not there (see
        getSearchFoldersNotFound) and shows them so. Done whenever the list changes, when a
        scan starts and ends, and by the window when it comes to the front again.
    */
    void refreshPathList();

    /** The listed folders that the user added (none of the default folders, which stay
        silent as the command line's do) and that were no folder when the list was last
        refreshed, in display order. The list shows each as "<path> (not found)", and a
        scan's log starts with "Search folder not found: <path>" for each.
    */
    const juce::StringArray& getSearchFoldersNotFound() const noexcept { return foldersNotFound; }

    //==============================================================================
    /** The least height the folder list may be given, and the most rows its default height
        shows: the tabs below keep at least minimumViewsHeight while the window has room.
    */
    static constexpr int minimumFolderListHeight = 48, maximumDefaultFolderListRows = 3, minimumViewsHeight = 210;

    /** The folder list's height while the user has not set one: as many rows as it held when
        the component was made, at least two and at most maximumDefaultFolderListRows, so that
        the tabs get the rest.
    */
    int getDefaultFolderListHeight() const noexcept { return defaultFolderListHeight; }

    /** The folder list's height as the user last set it, or the default one while the user has
        set none; the list is shown smaller when the window lacks the room, but never smaller
        than the default height for that.
    */
    int getPreferredFolderListHeight() const noexcept;

    /** The least size at which every control is whole: the window is never made smaller. */
    static constexpr int minimumWidth = 690, minimumHeight = 484;

    /** The window's place and size as last handed over (see WindowSettings::windowState). */
    const juce::String& getRememberedWindowState() const noexcept { return settings.windowState; }

    /** Keeps the window's place and size to be written with the other settings. */
    void rememberWindowState (const juce::String& windowState);

    /** Writes the settings file: the folder list's height, the folder list when it differs
        from the default folders, and the window's place. Done whenever the user changed the
        folders or let go of the bar, and by the window as it closes.
    */
    void saveSettings();

    /** The program every new scanner starts as its scan child; the running executable unless
        a front end says otherwise.
    */
    juce::File scannerExecutable = getRunningExecutable();

private:
    void chooseFolderToAdd();
    void changeFormats (const juce::StringArray& before);
    void followFormats (const juce::StringArray& before);
    void setUpUndo();
    void updateUndoButton();
    void parentHierarchyChanged() override;
    void describeControls();
    void setScanning (bool isScanning);
    bool holdScanLock();
    void startScanner (const std::function<void (PluginScanner&)>& start, bool rescanUnchanged);
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void showScanUnderWay();
    void restoreViews();
    void showCount();

    void handleProgress (float fraction, const juce::String& fileName);
    void handleCompletion (int newPlugins, int failures, bool saveFailed, const juce::String& damagedFiles,
                           PluginScanner::Ending ending);

    juce::Label titleLabel{ {}, "Plugin Directories" };
    juce::ListBox pathListBox;
    juce::StringArray searchPaths;
    juce::StringArray foldersNotFound, shownPaths;

    /** The names of the formats the scanner handles here, in their order: the choice offered. */
    static juce::StringArray getOfferedFormats();

    /** The default folders of every format as they were when the window opened: one that has
        gone since (a /usr/lib64 folder, listed only where it exists), or that a format unticked
        since left behind, is still no folder the user added.
    */
    const juce::StringArray defaultsAtStart = getDefaultSearchPaths (getOfferedFormats());
    FormatChoice formatChoice{ getOfferedFormats() };
    juce::TextButton addPathButton{ "Add Path..." };
    juce::TextButton removePathButton{ "Remove Selected" };
    juce::TextButton resetPathsButton{ "Reset to Defaults" };
    juce::TextButton scanButton{ "Scan Plugins" };
    juce::TextButton stopButton{ "Stop" };
    juce::TextButton skipButton{ "Skip" };
    juce::Label pluginCountLabel;
    juce::Label statusLabel;
    double progress = 0.0;
    juce::ProgressBar progressBar{ progress };
    LogView logEditor;
    PluginTable pluginTable;
    juce::TabbedComponent viewTabs{ juce::TabbedButtonBar::TabsAtTop };
    TabLook tabLook;
    FocusRing focusRing{ *this };
    SplitBar splitBar;
    const juce::File settingsFile;
    WindowSettings settings;
    int defaultFolderListHeight = 0;
    std::optional<int> chosenFolderListHeight;
    std::unique_ptr<ScanLock> scanLock;
    OtherScanWatch otherScan;

    /** The new plug-ins of this window's latest scan; nothing before its first. */
    std::optional<int> newInLatestScan;

    /** The table's columns changed under the user's hand at this time, and wait to be saved. */
    juce::uint32 columnLayoutChangedAt = 0;
    std::unique_ptr<PluginScanner> scanner;
    std::unique_ptr<PathListModel> pathListModel;
    std::unique_ptr<juce::FileChooser> fileChooser;

    juce::TextButton undoButton{ "Undo" };
    UndoHistory undoHistory;
    LibraryEditor libraryEditor{ undoHistory };

    /** Hears Ctrl+Z wherever the keyboard focus is in the window, or when nothing has it. */
    struct UndoKeys final : public juce::KeyListener
    {
        explicit UndoKeys (MainComponent& owner) : component (owner) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override;

        MainComponent& component;
    };

    UndoKeys undoKeys{ *this };
    SafePointer<juce::Component> undoKeysListenedTo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
