/*
 * Compares paths purely as text, without looking at the disk, and copies those that match no
 * exclusion into a new list.
 */
#include "scanning/DefaultSearchPaths.h"

namespace
{
    bool isInsideFolder (const juce::String& path, const juce::String& folder)
    {
        const auto trimmedFolder = folder.trimCharactersAtEnd ("/");

        // A home of "/" trims to nothing, and the prefix "/" below would then match every absolute
        // path.
        if (trimmedFolder.isEmpty())
            return false;

        // The added slash ends the match at a folder boundary: "/home/al" covers "/home/al/x" but
        // not "/home/alan".
        return path == trimmedFolder || path.startsWith (trimmedFolder + "/");
    }
}

juce::StringArray filterDefaultSearchPaths (const juce::StringArray& paths, const juce::String& homeFolder)
{
    juce::StringArray result;

    for (const auto& path : paths)
    {
        const bool unwanted = path.equalsIgnoreCase ("C:\\Program Files\\Cakewalk\\Vstplugins")
                           || path.containsIgnoreCase ("\\AppData\\Local\\Programs\\Common\\VST3")
                           || path.startsWith ("/Users/")
                           || isInsideFolder (path, homeFolder);

        if (! unwanted)
            result.add (path);
    }

    return result;
}
