#include "state/WindowSettings.h"

#include "state/DamagedStateFile.h"
#include "state/FileReplacement.h"
#include "state/JsonString.h"
#include "state/JsonReader.h"

namespace
{
    const juce::Identifier windowStateKey{ "windowState" }, folderListHeightKey{ "folderListHeight" },
        searchFoldersKey{ "searchFolders" };

    std::optional<int> readHeight (const juce::var& value)
    {
        // JUCE's parser gives whole numbers as int or int64 and anything with a point as double.
        if (! (value.isInt() || value.isInt64()))
            return {};

        const auto height = (juce::int64)value;

        if (height < 1 || height > WindowSettings::maxFolderListHeight)
            return {};

        return (int)height;
    }

    std::optional<juce::StringArray> readFolders (const juce::var& value)
    {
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
} // namespace

WindowSettings WindowSettings::load (const juce::File& file)
{
    WindowSettings settings;
    juce::String text;

    if (file == juce::File() || readStateFileText (file, text) != StateFileRead::read)
        return settings;

    const auto parsed = readJson ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });

    if (! parsed.has_value())
        return settings;

    const auto* object = parsed->getDynamicObject();

    if (object == nullptr)
        return settings;

    if (const auto& state = object->getProperty (windowStateKey); state.isString())
        settings.windowState = state.toString();

    settings.folderListHeight = readHeight (object->getProperty (folderListHeightKey));
    settings.searchFolders = readFolders (object->getProperty (searchFoldersKey));
    return settings;
}

bool WindowSettings::save (const juce::File& file) const
{
    if (file == juce::File())
        return false;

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

        members.add ("  \"" + searchFoldersKey.toString() + "\": [" +
                     (folders.isEmpty() ? juce::String() : "\n" + folders.joinIntoString (",\n") + "\n  ") + "]");
    }

    const auto text = "{\n" + members.joinIntoString (",\n") + (members.isEmpty() ? "" : "\n") + "}\n";

    return file.getParentDirectory().createDirectory().wasOk() && replaceFileContent (file, text);
}
