#include "state/LibraryUndo.h"

#include "state/DataFolder.h"
#include "state/ExcludeList.h"
#include "state/KnownPluginListLoader.h"
#include "state/PluginCache.h"

#include <unordered_set>

namespace
{
    bool isMissing (const juce::String& path)
    {
        return juce::File::isAbsolutePath (path) && ! juce::File (path).exists();
    }
}

std::vector<std::pair<int, juce::PluginDescription>> findCacheEntries (const juce::KnownPluginList& cache,
                                                                      const juce::StringArray& files,
                                                                      const PluginFileOf& fileOf)
{
    const std::unordered_set<juce::String> wanted (files.begin(), files.end());
    std::vector<std::pair<int, juce::PluginDescription>> found;

    // A loaded list holds the file's entries last first, as JUCE's own load does, and a save
    // writes them in list order: so the list that the undo loads after the change's save holds
    // the others in the order the file had, and each entry goes back to its place in that file.
    readKnownTypes (cache, [&] (const juce::Array<juce::PluginDescription>& types)
    {
        for (int i = 0; i < types.size(); ++i)
            if (wanted.count (getPluginFileOf (fileOf, types.getReference (i).fileOrIdentifier)) > 0)
                found.emplace_back (types.size() - 1 - i, types.getReference (i));
    });

    return found;
}

bool undoLibraryChange (const juce::File& dataFolder, const LibraryUndo& undo, const LogFunction& log)
{
    // The records first, then the lines: a kill in between leaves a claim that no line backs,
    // which the next scan drops, never a line of the scanner's that reads as the user's.
    const auto recordsFile = dataFolder.getChildFile (DataFileNames::scanRecords);
    ScanRecords records;

    if (! undo.recordsBefore.empty() && records.load (recordsFile) != ScanRecords::LoadResult::damaged)
    {
        std::vector<std::pair<juce::String, ScanRecord>> changes;

        for (auto& [path, before] : undo.recordsBefore)
        {
            auto record = records.get (path);
            record.exclusionReason = before.exclusionReason;
            record.excludedStamp = before.excludedStamp;
            record.excludedPlugins = before.excludedPlugins;
            record.pluginIdentifiers = before.pluginIdentifiers;
            changes.emplace_back (path, record);
        }

        if (! records.updateAll (changes))
        {
            logTo (log, "ERROR: Failed to save scan records: " + recordsFile.getFullPathName());
            return false;
        }
    }

    const auto excludeFile = dataFolder.getChildFile (DataFileNames::excludeList);

    for (auto& path : undo.linesAdded)
    {
        const auto removal = ExcludeList::removeFromFile (excludeFile, path);

        if (removal == ExcludeList::Removal::failed)
        {
            logTo (log, "ERROR: Failed to write to exclude list file " + excludeFile.getFullPathName());
            return false;
        }

        if (removal == ExcludeList::Removal::removed)
            logTo (log, "Taken off the exclude list: " + path);
    }

    if (undo.cacheEntriesRemoved.empty())
        return true;

    const auto cacheFile = dataFolder.getChildFile (DataFileNames::pluginCache);
    juce::KnownPluginList cache;

    // A cache that cannot be read is never written over; the next scan moves it aside.
    if (loadPluginCache (cache, cacheFile, {}) == StateFileRead::damaged)
    {
        logTo (log, "ERROR: The plug-in cache cannot be read: " + cacheFile.getFullPathName());
        return false;
    }

    if (putBackKnownTypes (cache, undo.cacheEntriesRemoved) > 0 && ! savePluginCache (cache, cacheFile))
    {
        logTo (log, "ERROR: Failed to save plugin cache: " + cacheFile.getFullPathName());
        return false;
    }

    return true;
}

int removeMissingPlugins (const juce::File& dataFolder, const juce::StringArray& files, LibraryUndo* undo,
                          const LogFunction& log)
{
    const auto cacheFile = dataFolder.getChildFile (DataFileNames::pluginCache);
    juce::KnownPluginList cache;

    if (loadPluginCache (cache, cacheFile, {}) == StateFileRead::damaged)
    {
        logTo (log, "ERROR: The plug-in cache cannot be read: " + cacheFile.getFullPathName());
        return -1;
    }

    // The records name the bundle of a plug-in that the cache names by its URI. Unreadable,
    // they name none, and such plug-ins stay.
    ScanRecords records;
    records.load (dataFolder.getChildFile (DataFileNames::scanRecords));
    const PluginFileOf fileOf = [&] (const juce::String& fileOrIdentifier) { return records.getPluginFile (fileOrIdentifier); };

    // Each file is looked at once, however many plug-ins it holds.
    juce::StringArray missing;

    readKnownTypes (cache, [&] (const juce::Array<juce::PluginDescription>& types)
    {
        std::unordered_set<juce::String> seen;
        const std::unordered_set<juce::String> chosen (files.begin(), files.end());

        for (auto& type : types)
            if (const auto file = fileOf (type.fileOrIdentifier);
                (files.isEmpty() || chosen.count (file) > 0) && seen.insert (file).second && isMissing (file))
                missing.add (file);
    });

    auto removed = findCacheEntries (cache, missing, fileOf);

    if (removed.empty())
        return 0;

    for (auto& file : missing)
    {
        takeKnownTypesOfFile (cache, file, fileOf);
        logTo (log, "Removed from the cache (file missing): " + file);
    }

    if (! savePluginCache (cache, cacheFile))
    {
        logTo (log, "ERROR: Failed to save plugin cache: " + cacheFile.getFullPathName());
        return -1;
    }

    const auto count = (int) removed.size();

    if (undo != nullptr)
        undo->cacheEntriesRemoved = std::move (removed);

    return count;
}
