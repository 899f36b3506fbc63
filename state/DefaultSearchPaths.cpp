/*
 * Collects the default folders of the scanner's plug-in formats and drops the unwanted ones.
 * getDefaultSearchPaths() gathers them format by format, then passes them with the home folder to
 * filterDefaultSearchPaths(), which works on the text alone and does not ask the disk.
 */
#include "state/DefaultSearchPaths.h"

#include "scanning/PluginFormats.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    bool isInsideFolder (const juce::String& path, const juce::String& folder)
    {
        // The root folder trims to nothing and, if let through, would match every path starting
        // with a slash.
        const auto trimmedFolder = folder.trimCharactersAtEnd ("/");

        if (trimmedFolder.isEmpty())
            return false;

        // The added slash keeps /home/ab from counting as inside /home/a.
        return path == trimmedFolder || path.startsWith (trimmedFolder + "/");
    }
}

juce::StringArray filterDefaultSearchPaths (const juce::StringArray& paths, const juce::String& homeFolder)
{
    juce::StringArray result;

    for (const auto& path : paths)
    {
        // The first test wants the whole path, so it does not catch a folder inside that one.
        const bool unwanted = path.equalsIgnoreCase ("C:\\Program Files\\Cakewalk\\Vstplugins")
                           || path.containsIgnoreCase ("\\AppData\\Local\\Programs\\Common\\VST3")
                           || path.startsWith ("/Users/")
                           || isInsideFolder (path, homeFolder);

        if (! unwanted)
            result.add (path);
    }

    return result;
}

juce::StringArray getDefaultSearchPaths()
{
    juce::AudioPluginFormatManager formats;
    addScannerFormats (formats);

    juce::StringArray paths;

    for (auto* format : formats.getFormats())
    {
        const auto locations = format->getDefaultLocationsToSearch();

        for (int i = 0; i < locations.getNumPaths(); ++i)
            paths.addIfNotAlreadyThere (locations[i].getFullPathName());
    }

    // "~" in the formats' defaults expands to this same folder, so it names the per-user entries.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    return filterDefaultSearchPaths (paths, home);
}
