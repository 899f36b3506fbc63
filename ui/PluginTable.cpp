#include "ui/PluginTable.h"

#include "platform/FileManager.h"
#include "state/DataFolder.h"
#include "ui/ControlDescription.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace
{
    // The row colours alternate in paintRowBackground(); the details box reuses the stripe colour
    // as its background.
    const juce::Colour rowColour{ 0xff333333 }, stripeColour{ 0xff2a2a2a }, textColour{ 0xffd3d3d3 },
        focusColour{ 0xff8888cc };

    /** The header's font size, and the height each line past its first adds. */
    constexpr float summaryFontHeight = 13.0f;
    constexpr int summaryLineHeight = 15;

    /** The cells' font size, and the room a cell leaves on each side of its text. */
    constexpr float cellFontHeight = 14.0f;
    constexpr int cellPadding = 4;

    /** "2 inputs", "1 output", "no inputs". */
    juce::String countOf (int number, const juce::String& what)
    {
        return (number == 0 ? juce::String ("no") : juce::String (number)) + " " + what + (number == 1 ? "" : "s");
    }

    /** A cached plug-in whose file is gone, as the status read with the rows says. */
    bool isMissingCachedRow (const PluginLibraryRow& row)
    {
        return row.identifier.isNotEmpty() && ! row.isExcluded && row.getStatusWord() == "Unavailable";
    }
}

PluginTable::PluginTable()
{
    for (auto* child : std::initializer_list<juce::Component*>{ &filterField, &summary, &table, &details, &scanAgainButton,
                                                                &excludeButton, &showInFolderButton,
                                                                &removeMissingButton, &filterCount })
        addAndMakeVisible (child);

    filterField.setTextToShowWhenEmpty ("Filter by any column", juce::Colours::grey);
    filterField.onTextChange = [this]
    {
        const auto selected = getSelectedFiles();
        rows.setFilter (filterField.getText());
        showRows (selected);
    };

    auto& header = table.getHeader();
    const auto columnFlags = juce::TableHeaderComponent::defaultFlags;
    // The status gets the room its common texts need ("Excluded (no plug-in found)", "Failed
    // (crashed, signal 11)") at the window's default size; a longer text shows whole as the
    // cell's tooltip, and so does a path cut short.
    header.addColumn ("Name", PluginLibraryRows::name, 170, 40, -1, columnFlags);
    header.addColumn ("Format", PluginLibraryRows::format, 55, 40, -1, columnFlags);
    header.addColumn ("Vendor", PluginLibraryRows::vendor, 110, 40, -1, columnFlags);
    header.addColumn ("Category", PluginLibraryRows::category, 85, 40, -1, columnFlags);
    header.addColumn ("Status", PluginLibraryRows::status, 215, 40, -1, columnFlags);
    header.addColumn ("File", PluginLibraryRows::file, 245, 40, -1, columnFlags);
    header.setSortColumnId (PluginLibraryRows::name, true);
    header.setStretchToFitActive (true);
    header.addMouseListener (this, false);

    table.setColour (juce::ListBox::backgroundColourId, rowColour);
    table.setRowHeight (20);
    table.setMultipleSelectionEnabled (true);

    summary.setFont (juce::Font (summaryFontHeight));
    summary.setColour (juce::Label::textColourId, textColour);

    // Read-only text that scrolls and can be copied: a plug-in's last lines are often what a
    // user pastes into a report.
    details.setMultiLine (true, false);
    details.setReadOnly (true);
    details.setCaretVisible (false);
    details.setScrollbarsShown (true);
    details.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain));
    details.setColour (juce::TextEditor::backgroundColourId, stripeColour);
    details.setColour (juce::TextEditor::textColourId, textColour);
    details.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);

    scanAgainButton.onClick = [this]
    {
        if (onScanAgain)
            onScanAgain (getSelectedFiles());
    };
    excludeButton.onClick = [this]
    {
        if (onExclude)
            onExclude (getSelectedFiles());
    };
    removeMissingButton.onClick = [this]
    {
        if (onRemoveMissing)
            onRemoveMissing (getSelectedFiles());
    };
    filterCount.setColour (juce::Label::textColourId, textColour);
    filterCount.setJustificationType (juce::Justification::centred);
    showInFolderButton.onClick = [this]
    {
        const auto files = getSelectedFiles();

        if (files.isEmpty())
            return;

        // The folder that holds the file: a VST3 bundle is a folder too, and opening it would
        // show its insides instead.
        const auto folder = juce::File (files[0]).getParentDirectory();

        if (! openFolderInFileManager (folder) && onStatus)
            onStatus ("Could not open a file manager for " + folder.getFullPathName());
    };

    const auto command = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier;
    shortcuts = { { juce::KeyPress (juce::KeyPress::returnKey), &scanAgainButton },
                  { juce::KeyPress (juce::KeyPress::deleteKey), &excludeButton },
                  { juce::KeyPress (juce::KeyPress::backspaceKey), &excludeButton },
                  { juce::KeyPress ('r', juce::ModifierKeys (command | shift), 0), &showInFolderButton } };

    // On the table alone: keys typed into the filter never reach it.
    table.addKeyListener (&shortcutKeys);

    // Tab goes the way the eye reads the view's use: filter, table, then what acts on the rows.
    int focusOrder = 0;

    for (auto* control : std::initializer_list<juce::Component*>{ &filterField, &table, &scanAgainButton,
                                                                  &excludeButton, &showInFolderButton, &removeMissingButton,
                                                                  &details })
        control->setExplicitFocusOrder (++focusOrder);

    describeControls();
    juce::Desktop::getInstance().addFocusChangeListener (this);

    header.addListener (this);
    reload();
    startTimer (2000);
}

PluginTable::~PluginTable()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    table.getHeader().removeMouseListener (this);
    table.removeKeyListener (&shortcutKeys);
    stopTimer();
    table.setModel (nullptr);
}

void PluginTable::describeControls()
{
    const auto keysOf = [this] (const juce::Button& button)
    {
        juce::StringArray keys;

        // "ctrl + shift + R" from JUCE reads better as "Ctrl+Shift+R".
        for (auto& shortcut : shortcuts)
        {
            if (shortcut.button != &button)
                continue;

            juce::StringArray parts;
            parts.addTokens (shortcut.key.getTextDescriptionWithIcons(), "+", {});
            parts.trim();

            for (auto& part : parts)
                part = part.substring (0, 1).toUpperCase() + part.substring (1);

            keys.add (parts.joinIntoString ("+"));
        }

        return keys.joinIntoString (" or ");
    };

    describeControl (filterField, "Filter", "Shows only the rows that hold this text in any column");
    describeControl (filterCount, "Rows shown", "How many of the rows the filter shows");
    describeControl (table, "Plug-ins and files", "One row for each plug-in, and for each file without one, with its status",
              "Up and Down move the selection; a click on a column heading sorts by it");
    describeControl (table.getHeader(), "Columns", "Click a heading to sort the rows by it");
    describeControl (details, "Selected files",
              "The selected rows' files, what is known of each of their plug-ins (name, vendor, version, format, "
              "kind, inputs and outputs, category, identifier), and how each attempt of the file's last scan "
              "went: when, how long, the outcome and the last lines the plug-in printed");
    describeControl (summary, "Last scan", "What the most recent completed scan found new, updated, removed and failed");

    const auto describeButton = [&] (juce::TextButton& button, const juce::String& description)
    {
        const auto keys = keysOf (button);
        describeControl (button, button.getButtonText(), description, "Key in the table: " + keys);
        button.setTooltip (description + " (" + keys + ")");
    };

    describeButton (scanAgainButton, "Scans the selected files again, excluded ones too");
    describeButton (excludeButton, "Puts the selected files on the exclude list");
    describeButton (showInFolderButton, "Opens the folder of the selected file");
    describeControl (removeMissingButton, removeMissingButton.getButtonText(),
                     "Removes any plug-ins whose files no longer exist: of the selected rows, or of all rows when "
                     "none is selected");
    removeMissingButton.setTooltip ("Removes any plug-ins whose files no longer exist (of the selected rows, or all)");
}

void PluginTable::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff222222));
}

void PluginTable::paintOverChildren (juce::Graphics& g)
{
    // The table paints no focus of its own; a keyboard user has to see where the keys go.
    if (table.hasKeyboardFocus (true))
    {
        // The check above also counts focus on a child of the table, so the outline stays while
        // something inside the table has the focus.
        g.setColour (focusColour);
        g.drawRect (table.getBounds(), 1);
    }
}

void PluginTable::globalFocusChanged (juce::Component*)
{
    repaint (table.getBounds());
}

// Returning true ends the key's handling, also when the button is disabled; false lets the table
// have the key, which is how the arrow keys still move the selection.
bool PluginTable::pressShortcut (const juce::KeyPress& key)
{
    for (auto& shortcut : shortcuts)
    {
        if (shortcut.key == key)
        {
            // A disabled button ignores the click, as it ignores the mouse.
            shortcut.button->triggerClick();
            return true;
        }
    }

    return false;
}

void PluginTable::resized()
{
    // The window is small: the filter shares its row with the buttons, so the table keeps
    // the most height.
    auto area = getLocalBounds().reduced (4);
    auto topRow = area.removeFromTop (26);
    showInFolderButton.setBounds (topRow.removeFromRight (120));
    topRow.removeFromRight (8);
    excludeButton.setBounds (topRow.removeFromRight (80));
    topRow.removeFromRight (8);
    scanAgainButton.setBounds (topRow.removeFromRight (100));
    topRow.removeFromRight (8);
    removeMissingButton.setBounds (topRow.removeFromRight (116));
    topRow.removeFromRight (8);
    filterCount.setBounds (topRow.removeFromRight (90));
    filterField.setBounds (topRow);

    // A second line (a scan of given files since the last scan of the folders) takes the
    // room it needs from the table; the header keeps one line's height otherwise.
    const auto summaryLines = juce::StringArray::fromLines (summary.getText()).size();
    summary.setBounds (area.removeFromTop (summaryLines > 1 ? 22 + summaryLineHeight : 22));

    details.setBounds (area.removeFromBottom (juce::jlimit (34, 110, area.getHeight() / 3)));
    area.removeFromBottom (4);
    table.setBounds (area);
}

//==============================================================================
PluginTable::Snapshot PluginTable::readSnapshot (const juce::File& dataFolder)
{
    // Runs on the message thread for reload() and on the reader thread for reloadInBackground(),
    // so it is static and touches no member of the view. The time measured covers the stamps and
    // the files.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    Snapshot snapshot;

    // The stamps first: a change made while the files are read shows with the next look.
    snapshot.stamps = PluginLibraryState::readStamps (dataFolder);
    snapshot.rows = PluginLibraryState::read (dataFolder, &snapshot.lastScan);
    snapshot.readMs = juce::Time::getMillisecondCounterHiRes() - started;
    return snapshot;
}

void PluginTable::reload()
{
    JUCE_ASSERT_MESSAGE_THREAD

    ++generation;
    // This read sees whatever a waiting request was made for, so no further one is needed. Raising
    // the generation makes a background read still under way stale: one started as 5 finds 6 when
    // it arrives and is not shown.
    readAgain = false;
    showSnapshot (readSnapshot (getDataFolder()));
}

void PluginTable::reloadInBackground()
{
    // At most one read runs at a time. However many requests come meanwhile, they add up to one
    // more read after it.
    if (backgroundReadRunning)
    {
        readAgain = true;
        return;
    }

    backgroundReadRunning = true;
    readAgain = false;
    const auto readFor = ++generation;

    // The data folder and the generation are captured here, on the message thread; the job itself
    // uses the view only through the SafePointer, which is looked at back on the message thread.
    reader.addJob ([folder = getDataFolder(), readFor, safeThis = juce::Component::SafePointer<PluginTable> (this)]
    {
        // Held by a shared_ptr so that passing it to the message thread copies no rows, and the
        // callback can still move the contents out.
        auto snapshot = std::make_shared<Snapshot> (readSnapshot (folder));

        juce::MessageManager::callAsync ([safeThis, snapshot, readFor]
        {
            // The view may have been destroyed between the posting of this message and its
            // delivery.
            auto* view = safeThis.getComponent();

            if (view == nullptr)
                return;

            // Must be cleared before the readAgain check below; otherwise the nested
            // reloadInBackground() would only set the flag again and return, and no read would
            // ever start.
            view->backgroundReadRunning = false;

            // A reload since then read newer files.
            if (readFor == view->generation)
                view->showSnapshot (std::move (*snapshot));

            if (view->readAgain)
                view->reloadInBackground();
        });
    });
}

void PluginTable::showSnapshot (Snapshot snapshot)
{
    const auto selected = getSelectedFiles();
    stateStamps = std::move (snapshot.stamps);
    setRowsMarked (std::move (snapshot.rows));
    const auto header = describeLastScan (snapshot.lastScan);

    if (header != summary.getText())
    {
        summary.setText (header, juce::dontSendNotification);
        resized();
    }

    showRows (selected);

    lastReloadEnd = juce::Time::getMillisecondCounterHiRes();
    lastReloadDuration = snapshot.readMs;

    if (onRowsRead)
        onRowsRead();
}

juce::String PluginTable::describeLastScan (const LastScanSummary& scan)
{
    if (scan.finishedAt == 0)
        return "No scan has completed yet";

    const auto countsOf = [] (const LastScanSummary::Counts& counts)
    {
        return juce::String (counts.newPlugins) + " new, " + juce::String (counts.updatedPlugins) + " updated, "
               + juce::String (counts.removedPlugins) + " removed, " + juce::String (counts.failedFiles) + " failed";
    };

    const auto full = scan.getFullScan();
    const auto fullTime = juce::Time (full.finishedAt);
    juce::StringArray lines;

    if (full.finishedAt != 0)
        lines.add ("Last scan " + fullTime.formatted ("%Y-%m-%d %H:%M") + ": " + countsOf (full));

    if (const auto& files = scan.scanOfFiles)
    {
        // Under a line of the same day the date would only be said twice.
        const auto time = juce::Time (files->finishedAt);
        const bool sameDay = full.finishedAt != 0 && time.formatted ("%Y-%m-%d") == fullTime.formatted ("%Y-%m-%d");
        const auto what = juce::String (files->files) + (files->files == 1 ? " file" : " files") + " scanned again "
                          + time.formatted (sameDay ? "%H:%M" : "%Y-%m-%d %H:%M") + ": " + countsOf (*files);

        lines.add (lines.isEmpty() ? what : "Then " + what);
    }

    return lines.joinIntoString ("\n");
}

juce::StringArray PluginTable::describeAttempt (const ScanAttempt& attempt, bool isLast)
{
    const auto seconds = juce::String (attempt.durationMs / 1000.0, 2) + " s";
    auto line = juce::String (isLast ? "  Last attempt " : "  Earlier attempt ")
                + juce::Time (attempt.startedAt).formatted ("%Y-%m-%d %H:%M:%S") + ", " + seconds + ": " + attempt.outcome;

    if (attempt.detail.isNotEmpty())
        line << " (" << attempt.detail << ")";

    juce::StringArray lines (line);

    if (! attempt.output.isEmpty())
    {
        lines.add ("  What the plug-in printed last:");

        for (auto& printed : attempt.output)
            lines.add ("    " + printed);
    }

    return lines;
}

juce::StringArray PluginTable::describePlugin (const PluginLibraryRow& row)
{
    auto title = "  " + row.name;

    if (row.vendor.isNotEmpty())
        title << " by " << row.vendor;

    if (row.version.isNotEmpty())
        title << ", version " << row.version;

    juce::StringArray lines (title);

    // Only the cache knows the kind and the channels; a plug-in the last scan removed is
    // known by what the summary kept of it.
    if (row.isCachedPlugin)
    {
        auto kind = "    " + row.format + (row.isInstrument ? " instrument" : " effect") + ", "
                    + countOf (row.numInputs, "input") + ", " + countOf (row.numOutputs, "output");

        if (row.category.isNotEmpty())
            kind << ", category " << row.category;

        lines.add (kind);
    }
    else
    {
        lines.add ("    " + row.format + (row.category.isNotEmpty() ? ", category " + row.category : juce::String())
                   + " (" + row.status.toLowerCase() + ")");
    }

    lines.add ("    Identifier: " + row.identifier);
    return lines;
}

void PluginTable::timerCallback()
{
    // Only the stamps are read here, so an unchanged folder costs nothing. A scan (the
    // window's own, the command line's, or --forget) shows as it goes: the files are read on
    // a thread of the view's own, and while a scan runs the reads are spaced by their own
    // cost, so a large library never keeps the window or the disk busy.
    if (busy && juce::Time::getMillisecondCounterHiRes() - lastReloadEnd < 10.0 * lastReloadDuration)
        return;

    // The stored stamps change only when a snapshot is shown, so a change passed over by the pause
    // above is still found at a later tick. With a read of 300 ms, that pause lasts 3 s during a
    // scan.
    if (PluginLibraryState::readStamps (getDataFolder()) != stateStamps)
        reloadInBackground();
}

void PluginTable::setSearchFolders (const juce::StringArray& folders)
{
    if (folders == searchFolders)
        return;

    searchFolders = folders;
    const auto selected = getSelectedFiles();
    setRowsMarked (rowsAsRead);
    showRows (selected);
}

void PluginTable::setRowsMarked (std::vector<PluginLibraryRow> newRows)
{
    rowsAsRead = newRows;
    PluginLibraryState::markFilesOutsideFolders (newRows, searchFolders);
    rows.setRows (std::move (newRows));
}

void PluginTable::showRows (const juce::StringArray& filesToSelect)
{
    table.updateContent();

    const auto numShown = rows.getShown().size(), numRows = rows.getAll().size();
    filterCount.setText (numShown == numRows ? juce::String() : juce::String (numShown) + " of " + juce::String (numRows),
                         juce::dontSendNotification);

    juce::SparseSet<int> selection;
    const auto& shown = rows.getShown();
    const std::unordered_set<juce::String> selected (filesToSelect.begin(), filesToSelect.end());

    for (int i = 0; i < (int)shown.size() && ! selected.empty(); ++i)
        if (selected.count (shown[(size_t)i]->file) > 0)
            selection.addRange ({ i, i + 1 });

    table.setSelectedRows (selection, juce::dontSendNotification);
    table.repaint();
    updateSelection();
}

void PluginTable::setBusy (bool isBusy)
{
    // The flag also makes timerCallback() space out its reads; the buttons follow it through
    // updateSelection().
    busy = isBusy;
    updateSelection();
}

juce::StringArray PluginTable::getSelectedFiles() const
{
    juce::StringArray files;
    const auto& shown = rows.getShown();

    // Row numbers past the end are skipped, as the table's selection may still stem from a longer
    // list.
    for (int i = 0; i < table.getNumSelectedRows(); ++i)
        if (const auto row = table.getSelectedRow (i); juce::isPositiveAndBelow (row, (int)shown.size()))
            files.addIfNotAlreadyThere (shown[(size_t)row]->file);

    return files;
}

void PluginTable::updateSelection()
{
    const auto& shown = rows.getShown();
    bool anyIncluded = false, anyPresent = false, anyFolderPresent = false, anyMissing = false;
    juce::StringArray files;
    std::unordered_set<juce::String> selectedFiles;

    // A whole library may be selected: each step here is once per row, never per row and file.
    for (int i = 0; i < table.getNumSelectedRows(); ++i)
    {
        const auto index = table.getSelectedRow (i);

        if (! juce::isPositiveAndBelow (index, (int)shown.size()))
            continue;

        const auto& row = *shown[(size_t)index];
        anyIncluded = anyIncluded || ! row.isExcluded;
        anyMissing = anyMissing || isMissingCachedRow (row);

        if (juce::File::isAbsolutePath (row.file) && ! (anyPresent && anyFolderPresent))
        {
            const juce::File file (row.file);
            anyPresent = anyPresent || file.exists();
            anyFolderPresent = anyFolderPresent || file.getParentDirectory().isDirectory();
        }

        if (selectedFiles.insert (row.file).second)
            files.add (row.file);
    }

    // Every plug-in of a selected file is described, since the actions work on whole files;
    // the details tell of the first files and plug-ins only, as no one reads thousands of
    // them there (a shell can hold hundreds).
    constexpr int maxFilesDescribed = 50, maxPluginsDescribed = 200;
    std::unordered_map<juce::String, std::vector<const PluginLibraryRow*>> plugins;
    std::unordered_map<juce::String, const PluginLibraryRow*> attempts;

    for (int i = 0; i < juce::jmin (files.size(), maxFilesDescribed); ++i)
        plugins[files[i]];

    for (auto& row : rows.getAll())
    {
        const auto found = plugins.find (row.file);

        if (found == plugins.end())
            continue;

        if (row.identifier.isNotEmpty())
            found->second.push_back (&row);

        if (! row.lastAttempt.isEmpty())
            attempts.emplace (row.file, &row);
    }

    juce::StringArray lines;
    int pluginsDescribed = 0, pluginsLeftOut = 0;

    for (int i = 0; i < juce::jmin (files.size(), maxFilesDescribed); ++i)
    {
        const auto& file = files[i];
        const auto& ofFile = plugins[file];
        const auto cached = std::count_if (ofFile.begin(), ofFile.end(), [] (auto* row) { return row->isCachedPlugin; });
        lines.add (file + (cached > 1 ? ": holds " + juce::String ((int) cached) + " plug-ins" : juce::String()));

        for (auto* row : ofFile)
        {
            if (pluginsDescribed++ < maxPluginsDescribed)
                lines.addArray (describePlugin (*row));
            else
                ++pluginsLeftOut;
        }

        if (const auto attempt = attempts.find (file); attempt != attempts.end())
        {
            for (auto& earlier : attempt->second->earlierAttempts)
                lines.addArray (describeAttempt (earlier, false));

            lines.addArray (describeAttempt (attempt->second->lastAttempt));
        }
    }

    if (pluginsLeftOut > 0)
        lines.add ("... and " + juce::String (pluginsLeftOut) + " more plug-ins");

    if (files.size() > maxFilesDescribed)
        lines.add ("... and " + juce::String (files.size() - maxFilesDescribed) + " more files");

    details.setText (lines.joinIntoString ("\n"), juce::dontSendNotification);

    // A file that is gone cannot be loaded; "Exclude" on excluded files would change nothing.
    scanAgainButton.setEnabled (! busy && anyPresent);
    excludeButton.setEnabled (! busy && anyIncluded);
    showInFolderButton.setEnabled (anyFolderPresent);

    // With no row selected it removes every missing file's plug-ins.
    if (table.getNumSelectedRows() == 0)
        anyMissing = std::any_of (rows.getAll().begin(), rows.getAll().end(), isMissingCachedRow);

    removeMissingButton.setEnabled (! busy && anyMissing);
}

//==============================================================================
int PluginTable::getNumRows()
{
    return (int)rows.getShown().size();
}

void PluginTable::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    g.fillAll (selected ? juce::Colour (0xff3a5a8a) : (row % 2 == 0 ? rowColour : stripeColour));
}

void PluginTable::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    if (! juce::isPositiveAndBelow (row, (int)rows.getShown().size()))
        return;

    g.setColour (textColour);
    g.setFont (cellFontHeight);
    g.drawText (PluginLibraryRows::cellText (*rows.getShown()[(size_t)row], column), cellPadding, 0,
                width - 2 * cellPadding, height, juce::Justification::centredLeft, true);
}

juce::String PluginTable::getCellTooltip (int row, int column)
{
    if (! juce::isPositiveAndBelow (row, (int)rows.getShown().size()))
        return {};

    // Only a text the cell cuts short: one that shows whole needs no second showing.
    const auto text = PluginLibraryRows::cellText (*rows.getShown()[(size_t)row], column);
    const auto room = table.getHeader().getColumnWidth (column) - 2 * cellPadding;
    return juce::Font (cellFontHeight).getStringWidthFloat (text) > (float) room ? text : juce::String();
}

int PluginTable::getNumCachedPlugins() const
{
    const auto& all = rows.getAll();
    return (int) std::count_if (all.begin(), all.end(), [] (const PluginLibraryRow& row) { return row.isCachedPlugin; });
}

PluginTable::ColumnLayout PluginTable::getColumnLayout() const
{
    auto& header = table.getHeader();
    ColumnLayout layout;
    layout.sortColumn = header.getColumnName (header.getSortColumnId());
    layout.sortForwards = header.isSortedForwards();

    for (int i = 0; i < header.getNumColumns (true); ++i)
    {
        const auto id = header.getColumnIdOfIndex (i, true);
        layout.widths[header.getColumnName (id)] = header.getColumnWidth (id);
    }

    return layout;
}

void PluginTable::setColumnLayout (const ColumnLayout& layout)
{
    auto& header = table.getHeader();
    const juce::ScopedValueSetter<bool> restoring (restoringLayout, true);

    for (int i = 0; i < header.getNumColumns (true); ++i)
    {
        const auto id = header.getColumnIdOfIndex (i, true);

        if (const auto width = layout.widths.find (header.getColumnName (id)); width != layout.widths.end())
            header.setColumnWidth (id, width->second);
    }

    for (int i = 0; i < header.getNumColumns (true); ++i)
    {
        const auto id = header.getColumnIdOfIndex (i, true);

        if (header.getColumnName (id) == layout.sortColumn)
            header.setSortColumnId (id, layout.sortForwards);
    }
}

void PluginTable::tableColumnsChanged (juce::TableHeaderComponent*) {}

void PluginTable::tableColumnsResized (juce::TableHeaderComponent* header)
{
    // The columns also change as the table fits them to a new width: only a drag on the
    // header is the user's doing.
    if (! restoringLayout && header->isMouseButtonDown() && onColumnLayoutChanged)
        onColumnLayoutChanged();
}

void PluginTable::mouseUp (const juce::MouseEvent& event)
{
    // The header tells its listeners of a resize later, when the message loop gets to it: on a
    // busy machine the button may be up by then, and the user's drag would go unsaved. The
    // widths are the header's as the drag ends.
    if (event.eventComponent == &table.getHeader() && event.mouseWasDraggedSinceMouseDown() && ! restoringLayout
        && onColumnLayoutChanged)
        onColumnLayoutChanged();
}

void PluginTable::tableSortOrderChanged (juce::TableHeaderComponent*)
{
    // Only a click sorts (as the mouse goes up) once the layout is restored.
    if (! restoringLayout && onColumnLayoutChanged)
        onColumnLayoutChanged();
}

void PluginTable::sortOrderChanged (int column, bool forwards)
{
    // Sorting moves the rows, so the selection is carried over by file, not by row number.
    const auto selected = getSelectedFiles();
    rows.setSort (column, forwards);
    showRows (selected);
}

void PluginTable::selectedRowsChanged (int)
{
    updateSelection();
}
