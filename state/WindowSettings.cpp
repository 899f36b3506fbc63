/*
 * Loads and saves the window's settings as one flat JSON object, with the same keys on both sides.
 * Loading starts from a default WindowSettings and fills in one value at a time through the small
 * readers below, each of which gives "absent" for a value of the wrong kind, so one bad entry
 * never costs the others. Saving builds the JSON text by hand from the values that are set and
 * hands it over in one piece.
 */
#include "state/WindowSettings.h"

#include "state/DamagedStateFile.h"
#include "state/FileReplacement.h"
#include "state/JsonString.h"
#include "state/JsonReader.h"

namespace
{
    // Both load and save use these, so changing the text of one makes load pass over the value in
    // files already written.
    const juce::Identifier windowStateKey{ "windowState" }, folderListHeightKey{ "folderListHeight" },
        searchFoldersKey{ "searchFolders" }, shownViewKey{ "shownView" }, sortColumnKey{ "sortColumn" },
        sortForwardsKey{ "sortForwards" }, columnWidthsKey{ "columnWidths" }, scanFormatsKey{ "scanFormats" };

    std::optional<juce::String> readText (const juce::var& value)
    {
        // An empty text counts as absent, so a stored "" gives the default view or column.
        if (! value.isString() || value.toString().isEmpty())
            return {};

        return value.toString();
    }


    std::optional<int> readHeight (const juce::var& value)
    {
        // JUCE's parser gives whole numbers as int or int64 and anything with a point as double.
        if (! (value.isInt() || value.isInt64()))
            return {};

        // The range is checked in 64 bits before narrowing: 4294967297 cast straight to int would
        // become 1 and pass.
        const auto height = (juce::int64)value;

        if (height < 1 || height > WindowSettings::maxFolderListHeight)
            return {};

        return (int)height;
    }

    std::optional<juce::StringArray> readFolders (const juce::var& value)
    {
        // Null for a missing key or any other kind of value, which reads as absent. An empty array
        // is different: it gives a list that is present and has no folders.
        const auto* array = value.getArray();

        if (array == nullptr)
            return {};

        juce::StringArray folders;

        for (const auto& item : *array)
        {
            // One odd entry makes the whole list doubtful: the defaults are safer than a part.
            if (! item.isString())
                return {};

            folders.add (item.toString());
        }

        return folders;
    }

    std::optional<juce::StringArray> readFormatNames (const juce::var& value)
    {
        // No format at all would scan nothing: that, like any odd entry, reads as the defaults.
        auto names = readFolders (value);

        // The search for {} finds an empty name among the others.
        if (! names.has_value() || names->isEmpty() || names->contains ({}))
            return {};

        return names;
    }

    std::map<juce::String, int> readWidths (const juce::var& value)
    {
        std::map<juce::String, int> widths;

        // Each width stands on its own: a column the file gets wrong keeps its default.
        if (auto* object = value.getDynamicObject())
        {
            // Widths share the range check for heights: from "Name": 200 and "Status": 0 only Name
            // gets an entry.
            const auto& properties = object->getProperties();

            for (int i = 0; i < properties.size(); ++i)
                if (const auto pixels = readHeight (properties.getValueAt (i)))
                    widths[properties.getName (i).toString()] = *pixels;
        }

        return widths;
    }
} // namespace

WindowSettings WindowSettings::load (const juce::File& file)
{
    WindowSettings settings;
    juce::String text;

    // An empty File is turned away before anything is read, and any read result but success gives
    // the defaults.
    if (file == juce::File() || readStateFileText (file, text) != StateFileRead::read)
        return settings;

    // The reader gets a view into text's own buffer, so text must outlive the call. The length is
    // in bytes, not characters: "é" counts as two.
    const auto parsed = readJson ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });

    if (! parsed.has_value())
        return settings;

    // The object belongs to parsed, which must stay alive while values are taken from it.
    const auto* object = parsed->getDynamicObject();

    if (object == nullptr)
        return settings;

    // A missing key gives a void value, which fails this type test and those in the readers, so no
    // separate test for presence is needed.
    if (const auto& state = object->getProperty (windowStateKey); state.isString())
        settings.windowState = state.toString();

    settings.folderListHeight = readHeight (object->getProperty (folderListHeightKey));
    settings.searchFolders = readFolders (object->getProperty (searchFoldersKey));
    settings.scanFormats = readFormatNames (object->getProperty (scanFormatsKey));
    settings.shownView = readText (object->getProperty (shownViewKey));
    settings.sortColumn = readText (object->getProperty (sortColumnKey));
    settings.columnWidths = readWidths (object->getProperty (columnWidthsKey));

    // Only a real JSON true or false counts; a 1 or a "true" leaves the direction forwards.
    if (const auto& forwards = object->getProperty (sortForwardsKey); forwards.isBool())
        settings.sortForwards = (bool) forwards;

    return settings;
}

bool WindowSettings::save (const juce::File& file) const
{
    if (file == juce::File())
        return false;

    // Collected first and joined with commas afterwards, so that no comma is left over whichever
    // values are absent.
    juce::StringArray members;

    if (windowState.isNotEmpty())
        members.add ("  \"" + windowStateKey.toString() + "\": " + toJsonString (windowState));

    if (folderListHeight.has_value())
        members.add ("  \"" + folderListHeightKey.toString() + "\": " + juce::String (*folderListHeight));

    if (searchFolders.has_value())
    {
        juce::StringArray folders;

        for (auto& folder : *searchFolders)
            folders.add ("    " + toJsonString (folder));

        // An empty list is written as [], which load gives back as an empty list and not as an
        // absent one.
        members.add ("  \"" + searchFoldersKey.toString() + "\": [" +
                     (folders.isEmpty() ? juce::String() : "\n" + folders.joinIntoString (",\n") + "\n  ") + "]");
    }

    if (scanFormats.has_value())
    {
        juce::StringArray names;

        for (auto& name : *scanFormats)
            names.add (toJsonString (name));

        members.add ("  \"" + scanFormatsKey.toString() + "\": [" + names.joinIntoString (", ") + "]");
    }

    if (shownView.has_value())
        members.add ("  \"" + shownViewKey.toString() + "\": " + toJsonString (*shownView));

    // The direction is stored only along with a column; without one, load gives forwards again.
    if (sortColumn.has_value())
    {
        members.add ("  \"" + sortColumnKey.toString() + "\": " + toJsonString (*sortColumn));
        members.add ("  \"" + sortForwardsKey.toString() + "\": " + (sortForwards ? "true" : "false"));
    }

    if (! columnWidths.empty())
    {
        juce::StringArray widths;

        // The map is ordered by heading, so the same widths are written in the same order each
        // time.
        for (const auto& [name, width] : columnWidths)
            widths.add ("    " + toJsonString (name) + ": " + juce::String (width));

        members.add ("  \"" + columnWidthsKey.toString() + "\": {\n" + widths.joinIntoString (",\n") + "\n  }");
    }

    // With no members this is an opening and a closing brace on two lines, still a valid object.
    const auto text = "{\n" + members.joinIntoString (",\n") + (members.isEmpty() ? "" : "\n") + "}\n";

    // The folder comes first, and if it cannot be made the file is not touched and the result is
    // false.
    return file.getParentDirectory().createDirectory().wasOk() && replaceFileContent (file, text);
}
