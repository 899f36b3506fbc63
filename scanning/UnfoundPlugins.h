#pragma once

#include "scanning/SearchFolderWalk.h"
#include "state/PluginFileOf.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <unordered_set>
#include <vector>

/** What a complete scan of folders takes out of the cache: the rule alone, from the cache's
    entries and what the walks found, touching nothing.
*/
struct UnfoundPlugins
{
    /** The entries to take out, each with the file it came from. */
    struct Entry
    {
        juce::PluginDescription description;
        juce::String file;
    };

    /** Entries of files the walks no longer found under their search folder, or that went
        away during the scan.
    */
    std::vector<Entry> ofFilesGone;

    /** The files of those entries, each once. */
    juce::StringArray filesGone;

    /** Entries named by an identifier that no file claims: every file that holds one was
        described again by this scan (none had cached plug-ins) and claimed it, so no file
        found holds these.
    */
    std::vector<juce::PluginDescription> unclaimed;

    /** Per walked folder, the cached entries kept because its walk found nothing at all (a
        disk that is not mounted).
    */
    std::vector<int> keptOfEmptyFolder;
};

/** Each cached file belongs to the first walked folder it lies in. A folder whose walk found
    nothing at all judges nothing, nor does one gone by now (a disk unmounted during the scan);
    one that was reached under an earlier path, or whose walk found other files, takes out what
    it did not find. Entries of formats the scan did not walk stay.
*/
UnfoundPlugins findUnfoundPlugins (const juce::Array<juce::PluginDescription>& cached, const PluginFileOf& fileOf,
                                   const juce::FileSearchPath& walkedPaths,
                                   const std::vector<SearchFolderWalk>& folderWalks,
                                   const std::unordered_set<juce::String>& candidateFiles,
                                   const juce::StringArray& walkedFormats);
