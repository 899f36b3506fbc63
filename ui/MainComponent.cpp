#include "ui/MainComponent.h"

#include "scanning/ScannerFormat.h"
#include "state/DataFolder.h"
#include "state/PluginLibraryState.h"
#include "ui/ControlDescription.h"
#include "ui/LogLineFormat.h"
#include "ui/QueuedInput.h"
#include "ui/ScanStatusText.h"
#include "ui/WindowKeys.h"

namespace
{
    const juce::Colour backgroundColour{ 0xff222222 };

    // Often enough for a load's time to count up by the second.
    constexpr int statusTickMs = 250;

    // A column dragged wider writes the settings once the user has let it be for this long.
    constexpr juce::uint32 columnLayoutSaveDelayMs = 1000;

    /** The damaged state files a scan moved aside, by their names alone: the log has the
        whole paths, and the status line has little room.
    */
    juce::String describeDamagedFiles (const std::vector<DamagedFileReport>& reports)
    {
        juce::StringArray texts;

        for (const auto& report : reports)
        {
            texts.add (report.movedAside
                           ? "Damaged " + report.what + " moved aside: " + report.file.getFileName() + " -> " +
                                 report.movedTo.getFileName()
                           : "Damaged " + report.what + " could not be moved aside: " + report.file.getFileName());
        }

        return texts.joinIntoString ("; ");
    }
}

MainComponent::MainComponent (juce::File settingsFileToUse)
    : settingsFile (std::move (settingsFileToUse)), settings (WindowSettings::load (settingsFile))
{
    pathListModel = std::make_unique<PathListModel> (shownPaths);

    pathListBox.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff333333));
    pathListBox.setColour (juce::ListBox::outlineColourId, juce::Colour (0xff555555));
    pathListBox.setOutlineThickness (1);
    pathListBox.setRowHeight (24);
    pathListBox.setModel (pathListModel.get());

    // As "Remove Selected" does, and as undoable; only while the list may change.
    pathListModel->onDeleteKey = [this]
    {
        if (removePathButton.isEnabled())
            removeSelectedPath();
    };

    for (auto* child : std::initializer_list<juce::Component*>{
             &titleLabel, &pathListBox, &addPathButton, &removePathButton, &resetPathsButton, &scanButton, &stopButton,
             &pluginCountLabel, &statusLabel, &progressBar, &viewTabs, &splitBar, &skipButton, &undoButton, &formatChoice })
        addAndMakeVisible (child);

    // Neither view is owned by the tabs; the log is shown first, as it always was.
    viewTabs.setTabBarDepth (26);
    viewTabs.setOutline (0);
    viewTabs.addTab ("Log", backgroundColour, &logEditor, false);
    viewTabs.addTab ("Plug-ins", backgroundColour, &pluginTable, false);
    viewTabs.setCurrentTabIndex (0);
    viewTabs.getTabbedButtonBar().setLookAndFeel (&tabLook);

    // The tab buttons take part in Tab's round, so the keyboard alone reaches the plug-in
    // table: JUCE keeps the focus inside the tab bar otherwise, and its buttons out of it.
    viewTabs.getTabbedButtonBar().setFocusContainerType (FocusContainerType::focusContainer);

    for (int i = 0; i < viewTabs.getNumTabs(); ++i)
        viewTabs.getTabbedButtonBar().getTabButton (i)->setWantsKeyboardFocus (true);

    pluginTable.onScanAgain = [this] (const juce::StringArray& files) { scanFilesAgain (files); };
    pluginTable.onExclude = [this] (const juce::StringArray& files) { excludeFiles (files); };
    pluginTable.onRemoveMissing = [this] (const juce::StringArray& files) { removeMissingFiles (files); };
    pluginTable.onStatus = [this] (const juce::String& text) { statusLabel.setText (text, juce::dontSendNotification); };
    setUpUndo();

    titleLabel.setFont (juce::Font (16.0f, juce::Font::plain));
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);

    addPathButton.onClick = [this] { chooseFolderToAdd(); };
    removePathButton.onClick = [this] { removeSelectedPath(); };
    resetPathsButton.onClick = [this] { resetSearchPaths(); };
    scanButton.onClick = [this] { launchScan(); };
    stopButton.onClick = [this] { stopScan(); };
    skipButton.onClick = [this] { skipLongestLoading(); };

    stopButton.setEnabled (false);
    skipButton.setEnabled (false);

    statusLabel.setText (idleStatus, juce::dontSendNotification);
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    pluginCountLabel.setJustificationType (juce::Justification::centredLeft);

    logEditor.setColour (LogView::backgroundColourId, juce::Colour (0xff000000));
    logEditor.setColour (LogView::textColourId, juce::Colour (0xffd3d3d3));

    // A format the file names that this system does not scan (LV2 in a file from Linux, read
    // on Windows) is passed over; a choice left empty so is the default one.
    juce::StringArray remembered;

    for (auto& name : settings.scanFormats.value_or (juce::StringArray()))
        if (formatChoice.getOfferedNames().contains (name))
            remembered.add (name);

    formatChoice.setChosenNames (remembered.isEmpty() ? getDefaultFormatNames() : remembered);
    formatChoice.onChange = [this] (const juce::StringArray& before) { changeFormats (before); };
    formatChoice.onLastKept = [this]
    {
        statusLabel.setText ("One format at least is scanned: tick another one first", juce::dontSendNotification);
    };

    searchPaths = settings.searchFolders.value_or (getDefaultSearchPaths (getChosenFormats()));
    refreshPathList();

    // Counted once: while the user edits the list the controls below it stay where they are,
    // so that a button clicked again and again does not move away from the mouse.
    const auto rowsByDefault = juce::jlimit (2, maximumDefaultFolderListRows, searchPaths.size());
    defaultFolderListHeight = rowsByDefault * pathListBox.getRowHeight() + 2 * pathListBox.getOutlineThickness();

    if (settings.folderListHeight.has_value())
        chosenFolderListHeight = juce::jmax (minimumFolderListHeight, *settings.folderListHeight);

    splitBar.onMove = [this] (int newHeight)
    {
        chosenFolderListHeight = newHeight;
        resized();
    };
    splitBar.onMoveEnded = [this] { saveSettings(); };

    restoreViews();
    describeControls();
    setSize (900, 600);
    checkDataFolder();
    startTimer (statusTickMs);
}

void MainComponent::restoreViews()
{
    if (settings.sortColumn.has_value() || ! settings.columnWidths.empty())
        pluginTable.setColumnLayout ({ settings.sortColumn.value_or ("Name"), settings.sortForwards, settings.columnWidths });

    // A first start with a library to show shows it; later ones show what the user left.
    const auto shownFirst = pluginTable.getNumCachedPlugins() > 0 ? "Plug-ins" : "Log";
    const auto shown = viewTabs.getTabNames().indexOf (settings.shownView.value_or (shownFirst));
    viewTabs.setCurrentTabIndex (juce::jmax (0, shown));
    viewTabs.getTabbedButtonBar().addChangeListener (this);

    pluginTable.onRowsRead = [this] { showCount(); };
    pluginTable.onColumnLayoutChanged = [this]
    {
        const auto layout = pluginTable.getColumnLayout();
        settings.sortColumn = layout.sortColumn;
        settings.sortForwards = layout.sortForwards;
        settings.columnWidths = layout.widths;
        columnLayoutChangedAt = juce::jmax (1u, juce::Time::getMillisecondCounter());
    };

    showCount();
}

void MainComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    settings.shownView = viewTabs.getCurrentTabName();
    saveSettings();
}

void MainComponent::showCount()
{
    // What a scan found is this window's news until it closes; before, the library itself.
    pluginCountLabel.setText (newInLatestScan.has_value()
                                  ? "New in this scan: " + juce::String (*newInLatestScan)
                                  : "In the cache: " + juce::String (pluginTable.getNumCachedPlugins()),
                              juce::dontSendNotification);
}

void MainComponent::describeControls()
{
    describeControl (titleLabel, "Plugin Directories", "The heading of the folder list below");
    describeControl (pathListBox, "Plugin directories", "The folders a scan searches, one per row",
              "Select a folder to remove it with Remove Selected");
    describeControl (addPathButton, "Add Path...", "Chooses a folder and adds it to the end of the list");
    describeControl (removePathButton, "Remove Selected", "Takes the selected folder off the list");
    describeControl (resetPathsButton, "Reset to Defaults", "Puts back the default folders of this computer for the formats ticked");
    describeControl (formatChoice, "Plug-in formats", "The formats a scan searches for, one toggle each");
    describeControl (scanButton, "Scan Plugins", "Scans the listed folders for new and changed plug-ins of the formats ticked");
    describeControl (stopButton, "Stop", "Stops the running scan");
    describeControl (skipButton, "Skip", "Gives up on the file that has been loading longest; the next scan tries it again");
    describeControl (pluginCountLabel, "Plug-in count",
                     "How many plug-ins the cache holds, or how many new ones this window's latest scan found");
    describeControl (statusLabel, "Status", "What the window is doing, or how the last scan ended");
    describeControl (progressBar, "Scan progress", "How much of the scan is done");
    describeControl (splitBar, "Divider between folders and views",
              "Gives the folder list or the Log and Plug-ins views more room",
              "Drag it up or down, or press Up or Down while it has the keyboard focus");
    describeControl (viewTabs, "Views", "The scan log and the table of plug-ins, one shown at a time");
    describeControl (viewTabs.getTabbedButtonBar(), "View tabs", "Chooses which view is shown");
    describeControl (logEditor, "Log", "The messages of the current or last scan, one line each with its time");
    describeControl (pluginTable, "Plug-ins", "The plug-ins and files of the data folder, with what the scans made of them");

    const juce::StringArray tabDescriptions{ "Shows the scan log", "Shows the table of plug-ins" };

    for (int i = 0; i < viewTabs.getNumTabs(); ++i)
        describeControl (*viewTabs.getTabbedButtonBar().getTabButton (i), viewTabs.getTabNames()[i], tabDescriptions[i],
                  "Press Return to show it");
}

MainComponent::~MainComponent()
{
    stopTimer();

    removeKeyListener (&undoKeys);

    if (undoKeysListenedTo != nullptr)
        undoKeysListenedTo->removeKeyListener (&undoKeys);

    if (scanner != nullptr)
        scanner->stopScan();

    // The list box outlives the model it points at; it must not reach for it while it goes.
    pathListBox.setModel (nullptr);
    viewTabs.getTabbedButtonBar().setLookAndFeel (nullptr);
    viewTabs.clearTabs();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

void MainComponent::paintOverChildren (juce::Graphics& g)
{
    focusRing.paint (g);
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    return pressWindowKey (key, viewTabs, 1, pluginTable.getFilterField());
}

void MainComponent::resized()
{
    auto area = getLocalBounds().reduced (10);

    // Every strip but the folder list and the tabs keeps its height; the list gives back what
    // the user gave it when the tabs would be left too little, though not below its default.
    constexpr int fixedStripsHeight = 25 + 5 + 5 + 30 + 10 + 30 + 10 + 25 + 5 + 25 + 10;
    const auto room = area.getHeight() - fixedStripsHeight - minimumViewsHeight;
    const auto listHeight = juce::jmin (getPreferredFolderListHeight(), juce::jmax (room, defaultFolderListHeight));

    // The formats share the heading's row: what a scan looks for, above where it looks, with no
    // strip of its own that would take height from the tabs.
    auto titleRow = area.removeFromTop (25);
    formatChoice.setBounds (titleRow.removeFromRight (juce::jmin (formatChoice.getPreferredWidth(), titleRow.getWidth())));
    titleLabel.setBounds (titleRow);
    area.removeFromTop (5);
    pathListBox.setBounds (area.removeFromTop (listHeight));
    area.removeFromTop (5);

    auto pathButtonRow = area.removeFromTop (30);
    addPathButton.setBounds (pathButtonRow.removeFromLeft (100));
    pathButtonRow.removeFromLeft (10);
    removePathButton.setBounds (pathButtonRow.removeFromLeft (130));
    pathButtonRow.removeFromLeft (10);
    resetPathsButton.setBounds (pathButtonRow.removeFromLeft (130));
    pathButtonRow.removeFromLeft (10);
    undoButton.setBounds (pathButtonRow.removeFromRight (220));
    area.removeFromTop (10);

    auto scanRow = area.removeFromTop (30);
    scanButton.setBounds (scanRow.removeFromLeft (120));
    scanRow.removeFromLeft (10);
    stopButton.setBounds (scanRow.removeFromLeft (80));
    scanRow.removeFromLeft (10);
    skipButton.setBounds (scanRow.removeFromLeft (80));
    scanRow.removeFromLeft (10);
    pluginCountLabel.setBounds (scanRow);
    area.removeFromTop (10);

    statusLabel.setBounds (area.removeFromTop (25));
    area.removeFromTop (5);
    progressBar.setBounds (area.removeFromTop (25));
    splitBar.setRange (minimumFolderListHeight, juce::jmax (room, listHeight));
    splitBar.setPosition (listHeight);
    splitBar.setBounds (area.removeFromTop (10));
    viewTabs.setBounds (area);
}

int MainComponent::getPreferredFolderListHeight() const noexcept
{
    return chosenFolderListHeight.value_or (getDefaultFolderListHeight());
}

//==============================================================================
void MainComponent::rememberWindowState (const juce::String& windowState)
{
    settings.windowState = windowState;
}

void MainComponent::saveSettings()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (settingsFile == juce::File())
        return;

    // A list equal to the defaults is not kept, so that it follows them when they change; nor is
    // a choice of formats equal to the default one.
    const auto formats = getChosenFormats();
    const auto defaults = getDefaultSearchPaths (formats);
    settings.searchFolders = searchPaths == defaults ? std::nullopt : std::optional<juce::StringArray> (searchPaths);
    settings.scanFormats = formats == getDefaultFormatNames() ? std::nullopt : std::optional<juce::StringArray> (formats);
    // Only a height the user chose is kept: the default one follows the list.
    settings.folderListHeight = chosenFolderListHeight;

    if (! settings.save (settingsFile))
        appendLog ("The window's settings could not be saved: " + settingsFile.getFullPathName());
}

//==============================================================================
void MainComponent::resetSearchPaths()
{
    searchPaths = getDefaultSearchPaths (getChosenFormats());
    refreshPathList();
    saveSettings();
}

juce::StringArray MainComponent::getOfferedFormats()
{
    juce::StringArray names;

    for (const auto& format : createScannerFormats())
        names.add (format->getName());

    return names;
}

void MainComponent::followFormats (const juce::StringArray& before)
{
    // A format's plug-ins are found in its own folders: a list that follows the defaults follows
    // the formats chosen, and the user's own list gains the folders of a format ticked (those
    // not listed yet) and loses those of one unticked (but any that a format still ticked has
    // too). The user's own folders stay as they are, searched for every format ticked.
    const auto defaultsBefore = getDefaultSearchPaths (before);
    const auto defaultsNow = getDefaultSearchPaths (getChosenFormats());

    if (searchPaths == defaultsBefore)
    {
        searchPaths = defaultsNow;
    }
    else
    {
        for (auto& folder : defaultsBefore)
            if (! defaultsNow.contains (folder))
                searchPaths.removeString (folder);

        // A default folder of a format still ticked that the user took off stays off.
        for (auto& folder : defaultsNow)
            if (! defaultsBefore.contains (folder))
                searchPaths.addIfNotAlreadyThere (folder);
    }

    refreshPathList();
    saveSettings();
}

void MainComponent::changeFormats (const juce::StringArray& before)
{
    followFormats (before);

    const auto after = getChosenFormats();
    juce::StringArray ticked, unticked;

    for (auto& name : formatChoice.getOfferedNames())
    {
        if (after.contains (name) && ! before.contains (name))
            ticked.add (name);
        else if (before.contains (name) && ! after.contains (name))
            unticked.add (name);
    }

    const auto what = ticked.isEmpty() ? "leave out " + unticked.joinIntoString (", ")
                                       : "choose " + ticked.joinIntoString (", ");

    // Undone the way it was done, from the formats chosen now: a folder added to the list since
    // stays on it.
    undoHistory.add (what, [this, before, after, what]
    {
        formatChoice.setChosenNames (before);
        followFormats (after);
        statusLabel.setText ("Undone: " + what, juce::dontSendNotification);
        return true;
    });
}

void MainComponent::chooseFolderToAdd()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Select Plugin Directory", juce::File(), juce::String(), true);

    // The dialog may still be open when the component goes, so the handler must not assume it exists.
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                              [safeThis = SafePointer<MainComponent> (this)] (const juce::FileChooser& chooser)
                              {
                                  if (safeThis == nullptr)
                                      return;

                                  // JUCE's own chooser takes the focus with it: a keyboard user
                                  // goes on from the button that opened it.
                                  safeThis->addPathButton.grabKeyboardFocus();
                                  safeThis->addSearchPath (chooser.getResult());
                              });
}

void MainComponent::addSearchPath (const juce::File& chosenFolder)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! chosenFolder.isDirectory())
        return;

    const bool added = searchPaths.addIfNotAlreadyThere (chosenFolder.getFullPathName(), false);
    refreshPathList();

    if (! added)
        return;

    // The list shows a few rows: the folder just added is brought into view below them.
    pathListBox.scrollToEnsureRowIsOnscreen (searchPaths.size() - 1);
    saveSettings();
}

void MainComponent::removeSelectedPath()
{
    const auto row = pathListBox.getSelectedRow (0);

    if (! juce::isPositiveAndBelow (row, searchPaths.size()))
        return;

    const auto removed = searchPaths[row];
    searchPaths.remove (row);
    refreshPathList();
    saveSettings();

    undoHistory.add ("remove folder " + removed, [this, row, removed]
    {
        searchPaths.insert (juce::jmin (row, searchPaths.size()), removed);
        refreshPathList();
        saveSettings();
        statusLabel.setText ("Undone: remove folder " + removed, juce::dontSendNotification);
        return true;
    });
}

void MainComponent::refreshPathList()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Looked at now rather than as the rows paint: a folder on a share that does not answer
    // would hold every repaint of the window.
    const auto defaults = getDefaultSearchPaths (getChosenFormats());
    foldersNotFound.clear();
    shownPaths.clear();

    for (auto& path : searchPaths)
    {
        const bool isDefault = defaults.contains (path) || defaultsAtStart.contains (path);
        const bool notFound = ! isDefault && ! (juce::File::isAbsolutePath (path) && juce::File (path).isDirectory());

        if (notFound)
            foldersNotFound.add (path);

        shownPaths.add (notFound ? path + " (not found)" : path);
    }

    pathListBox.updateContent();
    pathListBox.repaint();
    pluginTable.setSearchFolders (searchPaths);
}

//==============================================================================
void MainComponent::setScanning (bool isScanning)
{
    scanButton.setEnabled (! isScanning);
    addPathButton.setEnabled (! isScanning);
    removePathButton.setEnabled (! isScanning);
    resetPathsButton.setEnabled (! isScanning);
    formatChoice.setEnabled (! isScanning);
    stopButton.setEnabled (isScanning);
    skipButton.setEnabled (false);
    pluginTable.setBusy (isScanning);
    updateUndoButton();
}

void MainComponent::launchScan()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (searchPaths.isEmpty())
    {
        appendLog ("No search paths configured. Add directories first.");
        return;
    }

    if (! holdScanLock())
        return;

    // The folders of VST_PATH, LXVST_PATH and LV2_PATH whose names are not UTF-8 cannot be
    // listed: a scan of the default folders says that it left them out, as the command line's does.
    const auto formats = getChosenFormats();
    const auto leftOut = searchPaths == getDefaultSearchPaths (formats) ? getDefaultSearchPathsNotUtf8 (formats)
                                                                        : juce::StringArray();

    logEditor.clear();

    // The command line refuses a folder that is not there; the window keeps the folder the user
    // chose (a disk that is not mounted yet) and scans the others, but says so first. The
    // engine keeps what the cache holds under it, as under a folder that yields nothing.
    refreshPathList();

    for (auto& path : foldersNotFound)
        appendLog ("Search folder not found: " + path);
    startScanner (
        [this, leftOut, formats] (PluginScanner& engine)
        {
            engine.formatNames = formats;
            engine.searchFoldersNotUtf8 = leftOut;
            engine.startScan (searchPaths);
        },
        false);
}

void MainComponent::scanFilesAgain (const juce::StringArray& files)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (files.isEmpty() || (scanner != nullptr && scanner->isScanning()) || ! holdScanLock())
        return;

    logEditor.clear();
    const auto log = [this] (const juce::String& message) { appendLog (message); };

    if (! PluginLibraryState::forgetFiles (getDataFolder(), files, log))
    {
        scanLock->release();
        statusLabel.setText ("The exclude list could not be changed", juce::dontSendNotification);
        pluginTable.reload();
        return;
    }

    startScanner ([files] (PluginScanner& engine) { engine.startScanOfFiles (files); }, true);
}

void MainComponent::excludeFiles (const juce::StringArray& files)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (files.isEmpty() || (scanner != nullptr && scanner->isScanning()))
        return;

    libraryEditor.excludeAfterAsking (files, pluginTable.getRows().getAll());
}

void MainComponent::removeMissingFiles (const juce::StringArray& files)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (scanner == nullptr || ! scanner->isScanning())
        libraryEditor.removeMissing (files);
}

void MainComponent::startScanner (const std::function<void (PluginScanner&)>& start, bool rescanUnchanged)
{
    setScanning (true);
    progress = 0.0;
    newInLatestScan = 0;
    showCount();

    // Assigning stores the new scanner before the old one is destroyed, and that destruction
    // may wait up to 2 s for a worker of a stopped scan.
    scanner = std::make_unique<PluginScanner>();
    scanner->scannerExecutable = scannerExecutable;
    scanner->rescanUnchangedFiles = rescanUnchanged;

    // As many files at once as the command line scans by default; the engine still gives its
    // log each file's lines together, in the order the files were started.
    scanner->maxParallelFiles = PluginScanner::getDefaultParallelFiles();

    // onLog may run on a worker thread: the callbacks touch nothing here, they only post copies
    // of their arguments. A SafePointer lets a delivery that outlives the component do nothing.
    const SafePointer<MainComponent> safeThis (this);

    scanner->onProgress = [safeThis] (float fraction, const juce::String& fileName)
    {
        juce::MessageManager::callAsync (
            [safeThis, fraction, fileName]
            {
                if (safeThis != nullptr)
                    safeThis->handleProgress (fraction, fileName);
            });
    };

    scanner->onLog = [safeThis] (const juce::String& message)
    {
        juce::MessageManager::callAsync (
            [safeThis, message]
            {
                if (safeThis != nullptr)
                    safeThis->appendLog (message);
            });
    };

    // onComplete runs on the message thread while its scanner is alive, so it may ask it.
    scanner->onComplete = [safeThis, engine = scanner.get()] (int newPlugins, int failures)
    {
        const bool saveFailed = engine->hasSaveFailed();
        const auto damagedFiles = describeDamagedFiles (engine->getDamagedFiles());
        const auto refusal = engine->getRefusal();
        const auto ending = engine->getLastEnding();

        juce::MessageManager::callAsync (
            [safeThis, newPlugins, failures, saveFailed, damagedFiles, refusal, ending]
            {
                if (safeThis == nullptr)
                    return;

                safeThis->handleCompletion (newPlugins, failures, saveFailed, damagedFiles, ending);

                // The scan never began: the status line says why instead of a summary.
                if (refusal.isNotEmpty())
                    safeThis->statusLabel.setText (refusal, juce::dontSendNotification);
            });
    };

    scanner->onLoadInThisProcessReturned = [this] { wakeQueuedInput (*this); };

    // A file loaded in this process holds the message thread: what the window shows of it
    // (Skip disabled above all) is painted before, or not until the load returns.
    scanner->onFilesLoadingChanged = [this] (bool loadsInThisProcess)
    {
        showScanUnderWay();

        if (auto* peer = getPeer(); peer != nullptr && loadsInThisProcess)
            peer->performAnyPendingRepaintsNow();
    };

    start (*scanner);

    if (scanner->isScanning())
        showScanUnderWay();
}

void MainComponent::showScanUnderWay()
{
    const auto loading = scanner->getFilesLoading();
    statusLabel.setText (describeFilesLoading (loading), juce::dontSendNotification);

    const auto inChildren = std::any_of (loading.begin(), loading.end(), [] (const auto& f) { return ! f.inThisProcess; });
    const auto inThisProcess = std::any_of (loading.begin(), loading.end(), [] (const auto& f) { return f.inThisProcess; });
    skipButton.setEnabled (inChildren && ! inThisProcess);

    if (const auto files = scanner->getNumFilesOfScan(); files > 0)
        progress = (double) scanner->getNumFilesDoneInScan() / (double) files;
}

void MainComponent::skipLongestLoading()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (scanner != nullptr && scanner->skipLongestLoading())
        showScanUnderWay();
}

bool MainComponent::holdScanLock()
{
    if (scanLock == nullptr)
        scanLock = std::make_unique<ScanLock>();

    const auto result = scanLock->tryToAcquire();

    if (result == ScanLock::Result::acquired)
    {
        otherScan.noteAcquiredByThisWindow();
        return true;
    }

    if (result != ScanLock::Result::heldByAnother)
    {
        appendLog (scanLock->getError());
        statusLabel.setText (scanLock->getError(), juce::dontSendNotification);
        return false;
    }

    // Another process of this user scans (or forgets files): there is nothing to close, only
    // to wait for, and the status line follows that scan until it is over.
    appendLog ("Another scan is running; scan again once it has finished.");
    otherScan.noteHeldByAnother();
    statusLabel.setText (describeAnotherScanIn (getDataFolder()), juce::dontSendNotification);
    return false;
}

void MainComponent::checkDataFolder()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (scanLock != nullptr && scanLock->isHeld())
        return;

    const auto dataFolder = getDataFolder();

    if (dataFolder == juce::File())
    {
        statusLabel.setText (describeMissingDataFolder(), juce::dontSendNotification);
        return;
    }

    switch (otherScan.lookAtLock (dataFolder))
    {
        case OtherScanWatch::Look::free:
            break;

        case OtherScanWatch::Look::released:
            statusLabel.setText (idleStatus, juce::dontSendNotification);

            // The scan or --forget that held the folder may have changed it.
            pluginTable.reloadInBackground();
            break;

        case OtherScanWatch::Look::heldByAnother:
            statusLabel.setText (describeAnotherScanIn (dataFolder), juce::dontSendNotification);
            break;

        case OtherScanWatch::Look::failed:
            statusLabel.setText (otherScan.getError(), juce::dontSendNotification);
            break;
    }
}

void MainComponent::timerCallback()
{
    if (columnLayoutChangedAt != 0 && juce::Time::getMillisecondCounter() - columnLayoutChangedAt >= columnLayoutSaveDelayMs)
    {
        columnLayoutChangedAt = 0;
        saveSettings();
    }

    if (scanner != nullptr && scanner->isScanning())
    {
        showScanUnderWay();
        return;
    }

    // While another process scans, what it loads changes faster than its lock: the status
    // line follows its crash marker and progress file on every tick.
    const auto dataFolder = getDataFolder();

    if (otherScan.isWaiting() && dataFolder != juce::File())
        statusLabel.setText (describeAnotherScanIn (dataFolder), juce::dontSendNotification);

    if (otherScan.isLookDue (dataFolder))
        checkDataFolder();
}

void MainComponent::stopScan()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (scanner != nullptr)
        scanner->stopScan();

    setScanning (false);
    statusLabel.setText ("Stopped", juce::dontSendNotification);
}

void MainComponent::handleProgress (float fraction, const juce::String&)
{
    progress = (double)fraction;

    // Reads the scanner in place now, which may belong to a newer scan than the one that posted.
    newInLatestScan = scanner != nullptr ? scanner->getNumNewPlugins() : 0;
    showCount();
}

void MainComponent::handleCompletion (int newPlugins, int failures, bool saveFailed, const juce::String& damagedFiles,
                                      PluginScanner::Ending ending)
{
    using Ending = PluginScanner::Ending;
    const auto damaged = damagedFiles.isEmpty() ? juce::String() : " " + damagedFiles;

    // The log scrolls on; the status line is what stays in view once the scan is over. A scan
    // that did not go through every file leaves the bar where it was and says so.
    if (saveFailed || ending == Ending::completed || ending == Ending::refused)
    {
        progress = 1.0;
        statusLabel.setText ((saveFailed ? "The scan could not be saved! Found " : "Complete! Found ") +
                                 juce::String (newPlugins) + " new plugins, " + juce::String (failures) + " failures" +
                                 (damagedFiles.isEmpty() ? juce::String() : ". " + damagedFiles),
                             juce::dontSendNotification);
    }
    else
    {
        statusLabel.setText ((ending == Ending::stoppedByUser ? "Stopped. Found " : "Scan ended early. Found ")
                                 + juce::String (newPlugins) + " new plugins." + damaged,
                             juce::dontSendNotification);
    }

    newInLatestScan = newPlugins;
    showCount();
    setScanning (false);
    refreshPathList();

    // A stopped scan's completion may arrive after a new scan started: that one keeps the lock.
    if (scanLock != nullptr && (scanner == nullptr || ! scanner->isScanning()))
        scanLock->release();

    // Read on the view's thread: a large library takes seconds to read, and the window stays
    // with the user meanwhile.
    pluginTable.reloadInBackground();
}

//==============================================================================
juce::String MainComponent::formatLogLine (juce::Time when, const juce::String& message)
{
    return ::formatLogLine (when, message) + "\n";
}

void MainComponent::appendLog (const juce::String& message)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The log scrolls to the new line even when the user has scrolled away or selected lines.
    logEditor.appendLine (::formatLogLine (juce::Time::getCurrentTime(), message));
}

//==============================================================================
void MainComponent::setUpUndo()
{
    libraryEditor.holdLock = [this] { return holdScanLock(); };
    libraryEditor.releaseLock = [this] { scanLock->release(); };
    libraryEditor.log = [this] (const juce::String& message) { appendLog (message); };
    libraryEditor.showStatus = [this] (const juce::String& text) { statusLabel.setText (text, juce::dontSendNotification); };
    libraryEditor.onLibraryChanged = [this] { pluginTable.reload(); };
    libraryEditor.ask = LibraryEditor::askInAlertWindow (*this);

    undoButton.onClick = [this] { undoLastChange(); };
    undoHistory.onChange = [this] { updateUndoButton(); };
    describeControl (undoButton, "Undo", "Takes back the last change to the folder list or the plug-ins (Ctrl+Z)");
    addKeyListener (&undoKeys);
    updateUndoButton();
}

void MainComponent::updateUndoButton()
{
    const auto what = undoHistory.getLastDescription();
    undoButton.setButtonText (what.isEmpty() ? juce::String ("Undo") : "Undo: " + what);
    undoButton.setTooltip (what.isEmpty() ? juce::String ("Nothing to undo") : "Undo: " + what + " (Ctrl+Z)");
    undoButton.setEnabled (! undoHistory.isEmpty() && ! stopButton.isEnabled());
}

void MainComponent::undoLastChange()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A scan changes the same files; what it found must not be undone under it.
    if (scanner == nullptr || ! scanner->isScanning())
        undoHistory.undoLast();
}

void MainComponent::parentHierarchyChanged()
{
    // With no control focused the keys go to the window itself, past this component.
    auto* top = getTopLevelComponent();

    if (top == undoKeysListenedTo.getComponent() || top == this)
        return;

    if (undoKeysListenedTo != nullptr)
        undoKeysListenedTo->removeKeyListener (&undoKeys);

    undoKeysListenedTo = top;
    top->addKeyListener (&undoKeys);
}

bool MainComponent::UndoKeys::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key != juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0))
        return false;

    component.undoLastChange();
    return true;
}
