/*
 * Matches found paths to known ones by the device and inode of their parent folders, then by file
 * name. The first search builds the folder index once from the known paths, so these must be added
 * before it; a folder first added later stays unindexed. clear() empties both the paths and the
 * index, and lets the next search build it anew.
 */
#include "scanning/SameFileFinder.h"

namespace
{
    juce::String parentOf (const juce::String& path)
    {
        return juce::File (path).getParentDirectory().getFullPathName();
    }
}

void SameFileFinder::clear()
{
    known.clear();
    knownFoldersByIdentity.clear();
    indexed = false;
}

void SameFileFinder::addKnownPath (const juce::String& path)
{
    if (juce::File::isAbsolutePath (path))
        known.insert (path);
}

void SameFileFinder::indexKnownFolders()
{
    indexed = true;

    std::unordered_set<juce::String> folders;

    for (auto& path : known)
        folders.insert (parentOf (path));

    // A folder that is gone (the files of a disk that is not mounted) matches nothing.
    for (auto& folder : folders)
        if (const auto identity = getFolderIdentity (juce::File (folder)))
            knownFoldersByIdentity[{ identity->device, identity->inode }].add (folder);
}

std::vector<std::pair<juce::String, juce::String>> SameFileFinder::findOtherSpellings (const juce::StringArray& found)
{
    if (! indexed)
        indexKnownFolders();

    std::vector<std::pair<juce::String, juce::String>> spellings;

    if (knownFoldersByIdentity.empty())
        return spellings;

    // Grouping by folder lets each folder's identity be read once, however many files it holds.
    std::map<juce::String, juce::StringArray> foundByFolder;

    for (auto& path : found)
        if (juce::File::isAbsolutePath (path))
            foundByFolder[parentOf (path)].add (path);

    for (auto& [folder, paths] : foundByFolder)
    {
        const auto identity = getFolderIdentity (juce::File (folder));

        if (! identity)
            continue;

        const auto sameFolders = knownFoldersByIdentity.find ({ identity->device, identity->inode });

        if (sameFolders == knownFoldersByIdentity.end())
            continue;

        for (auto& path : paths)
        {
            const auto name = juce::File (path).getFileName();

            for (auto& knownFolder : sameFolders->second)
            {
                // Without this skip, a path known exactly as found would be paired with itself.
                if (knownFolder == folder)
                    continue;

                const auto knownPath = juce::File (knownFolder).getChildFile (name).getFullPathName();

                // With /real/a.so known and /link leading to /real, the found /link/a.so gives the
                // candidate /real/a.so, which is known, so the two are paired.
                if (known.count (knownPath) > 0)
                {
                    spellings.emplace_back (path, knownPath);
                    // A found path gets at most one pair, even when several known spellings match.
                    break;
                }
            }
        }
    }

    return spellings;
}
