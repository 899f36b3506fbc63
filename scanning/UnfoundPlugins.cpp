/*
 * Runs each cached entry through a chain of tests and records those that leave the cache. An entry
 * is matched to a walked folder by index, which then selects that folder's walk and its counter.
 * Entries without an absolute file path never reach the folder tests.
 */
#include "scanning/UnfoundPlugins.h"

#include "state/FileInfo.h"

UnfoundPlugins findUnfoundPlugins (const juce::Array<juce::PluginDescription>& cached, const PluginFileOf& fileOf,
                                   const juce::FileSearchPath& walkedPaths,
                                   const std::vector<SearchFolderWalk>& folderWalks,
                                   const std::unordered_set<juce::String>& candidateFiles,
                                   const juce::StringArray& walkedFormats)
{
    // The first match wins: with /p and /p/q walked in that order, /p/q/x.so gets index 0.
    const auto folderOf = [&walkedPaths] (const juce::File& file) -> int
    {
        for (int i = 0; i < walkedPaths.getNumPaths(); ++i)
            if (file.isAChildOf (walkedPaths[i]))
                return i;

        return -1;
    };

    UnfoundPlugins unfound;
    unfound.keptOfEmptyFolder.assign ((size_t) walkedPaths.getNumPaths(), 0);

    for (auto& type : cached)
    {
        if (! walkedFormats.contains (type.pluginFormatName))
            continue;

        const auto path = getPluginFileOf (fileOf, type.fileOrIdentifier);

        if (! juce::File::isAbsolutePath (path))
        {
            // An absolute identifier without an absolute file path stays cached.
            if (! juce::File::isAbsolutePath (type.fileOrIdentifier))
                unfound.unclaimed.push_back (type);

            continue;
        }

        const auto index = folderOf (juce::File (path));

        // An index past the end of folderWalks has no walk to judge by, so the entry stays.
        if (index < 0 || (size_t) index >= folderWalks.size() || ! walkedPaths[index].isDirectory())
            continue;

        // A file the walk found stays unless it went away during the scan.
        if (candidateFiles.count (path) > 0)
        {
            if (! isMissing (juce::File (path)))
                continue;
        }
        else if (const auto& walk = folderWalks[(size_t) index]; walk.numCandidates == 0 && ! walk.reachedBefore)
        {
            ++unfound.keptOfEmptyFolder[(size_t) index];
            continue;
        }

        unfound.ofFilesGone.push_back ({ type, path });
        // Three entries of one file give three records above but one name here.
        unfound.filesGone.addIfNotAlreadyThere (path);
    }

    return unfound;
}
