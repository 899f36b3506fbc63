#pragma once

#include "scanning/FolderIdentity.h"

#include <juce_core/juce_core.h>

#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

/** Finds the path under which the scanner already knows a plug-in file that a walk reached
    by another spelling: the same name in the same folder on disk, reached through a linked
    folder (the window lists `~/.vst`, a script scans a link to it). A file is its folder, as
    the disk knows it, and its name; two hard links to one file stay two files.

    Reads the disk only for folders: one stat per folder the known paths lie in, made once,
    and one per folder the walk found files in.
*/
class SameFileFinder final
{
public:
    /** Forgets every known path. */
    void clear();

    /** A path the state files know (a cached file, a stamp, a record, an exclusion); anything
        but an absolute path is ignored. Read when findOtherSpellings() is first called.
    */
    void addKnownPath (const juce::String& path);

    /** For each of the found paths that leads to a file known under another spelling: the
        found path and the known one. A found path may be known as spelled too (two spellings
        that an earlier scan recorded side by side).
    */
    std::vector<std::pair<juce::String, juce::String>> findOtherSpellings (const juce::StringArray& found);

private:
    using FolderKey = std::pair<juce::uint64, juce::uint64>;

    void indexKnownFolders();

    std::unordered_set<juce::String> known;
    std::map<FolderKey, juce::StringArray> knownFoldersByIdentity;
    bool indexed = false;
};
