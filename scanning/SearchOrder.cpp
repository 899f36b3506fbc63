/*
 * Ranks two plug-in paths by the index of the first search folder holding each, then by path text
 * when both indexes are equal.
 */
#include "scanning/SearchOrder.h"

namespace
{
    int folderIndexOf (const juce::String& path, const juce::FileSearchPath& folders)
    {
        if (! juce::File::isAbsolutePath (path))
            return -1;

        const juce::File file (path);

        for (int i = 0; i < folders.getNumPaths(); ++i)
            if (file.isAChildOf (folders[i]))
                return i;

        return -1;
    }
}

bool comesFirstInSearchOrder (const juce::String& a, const juce::String& b, const juce::FileSearchPath& folders)
{
    const auto folderOfA = folderIndexOf (a, folders);
    const auto folderOfB = folderIndexOf (b, folders);

    // Without this, two paths outside all folders would share index -1 and reach the path
    // comparison below.
    if (folderOfA < 0 && folderOfB < 0)
        return false;

    // A file under no searched folder comes after every one under one.
    if (folderOfA != folderOfB)
        return folderOfB < 0 || (folderOfA >= 0 && folderOfA < folderOfB);

    return a.compare (b) < 0;
}
