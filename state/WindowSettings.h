#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>

/** What the window remembers between runs: where it was and how large, how tall the user made
    the folder list, the folder list itself once the user made it differ from the default
    folders, the plug-in formats to scan once the user chose others than the default ones, the
    view shown, and how the user sorted and sized the table's columns. Kept as a small JSON
    object in the data folder; only the window reads and writes it, the command line never does.
    Each value that is absent means "as the first time".
*/
struct WindowSettings
{
    /** "window-settings.json", in the data folder. */
    static constexpr const char* fileName = "window-settings.json";

    /** The window's place, size and full-screen state as JUCE describes them
        (ResizableWindow::getWindowStateAsString); empty when there is none.
    */
    juce::String windowState;

    /** The height in pixels the user dragged the folder list to. */
    std::optional<int> folderListHeight;

    /** The folders the user listed, in display order; absent while the list is the default
        one, so that the window follows the machine's defaults until the user changes them.
    */
    std::optional<juce::StringArray> searchFolders;

    /** The names of the plug-in formats the user chose to scan ("VST", "LV2"); absent while
        they are the formats scanned by default. Names the window does not offer are the
        window's to pass over.
    */
    std::optional<juce::StringArray> scanFormats;

    /** The name of the view the window showed last ("Log", "Plug-ins"). */
    std::optional<juce::String> shownView;

    /** The table's column the rows were sorted by, by its heading ("Name", "Status"), and
        the direction; and the width in pixels of each column the user made, by heading.
    */
    std::optional<juce::String> sortColumn;
    bool sortForwards = true;
    std::map<juce::String, int> columnWidths;

    /** Reads the file. A missing file, or one that cannot be read or is not a JSON object,
        gives the defaults; so does each value that is missing or not what it should be (a
        height or width outside 1 to maxFolderListHeight, a folder list holding anything but
        text, a list of formats that is empty or holds anything but names).
        An empty File gives the defaults and reads nothing.
    */
    static WindowSettings load (const juce::File& file);

    /** Writes the values to the file as a JSON object, replacing it whole (see
        replaceFileContent) after creating its folder. An empty File writes nothing. Returns
        true when the file holds the values.
    */
    bool save (const juce::File& file) const;

    /** The largest folder list height, and column width, taken from the file. */
    static constexpr int maxFolderListHeight = 100000;
};
