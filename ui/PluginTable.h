#pragma once

#include "state/PluginLibraryState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The "Plug-ins" view: a filter field, a table of the data folder's plug-ins and files with
    their status (sorted by a click on a header), the selected rows' file and identifiers, and
    the buttons that act on the selected files. It reads the data folder itself when asked to,
    and whenever the state files' stamps change (looked at every 2 s).
*/
class PluginTable final : public juce::Component, private juce::TableListBoxModel, private juce::Timer
{
public:
    PluginTable();
    ~PluginTable() override;

    /** Reads the data folder again and shows it, keeping the selected files selected. */
    void reload();

    /** While busy (a scan runs) the buttons that change files are disabled. */
    void setBusy (bool isBusy);

    /** The selected rows' files, each once, in row order. */
    juce::StringArray getSelectedFiles() const;

    /** "Scan again" and "Exclude", with the selected files. */
    std::function<void (const juce::StringArray&)> onScanAgain, onExclude;

    const PluginLibraryRows& getRows() const noexcept { return rows; }

    juce::TextEditor& getFilterField() noexcept { return filterField; }
    juce::TableListBox& getTable() noexcept { return table; }
    juce::Label& getDetails() noexcept { return details; }
    juce::TextButton& getScanAgainButton() noexcept { return scanAgainButton; }
    juce::TextButton& getExcludeButton() noexcept { return excludeButton; }
    juce::TextButton& getShowInFolderButton() noexcept { return showInFolderButton; }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    void sortOrderChanged (int column, bool forwards) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void timerCallback() override;

    void showRows (const juce::StringArray& filesToSelect);
    void updateSelection();

    PluginLibraryRows rows;
    std::vector<FileStamp> stateStamps;
    bool busy = false;

    juce::TextEditor filterField;
    juce::TableListBox table{ {}, this };
    juce::Label details;
    juce::TextButton scanAgainButton{ "Scan again" };
    juce::TextButton excludeButton{ "Exclude" };
    juce::TextButton showInFolderButton{ "Show in folder" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginTable)
};
