#pragma once

#include "state/LogFunction.h"
#include "state/PluginFileOf.h"
#include "state/ScanRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

/** What a change the user made to the data folder's library took away, so that it can be put
    back: the exclude list's lines it added, the cache entries it removed (with the index each
    had in the cache) and the records of the files it changed, as they were before.
*/
struct LibraryUndo
{
    /** Paths the change put on the exclude list; none of them was listed before. */
    juce::StringArray linesAdded;

    /** Cache entries the change removed, each with its place in the cache file as it was. */
    std::vector<std::pair<int, juce::PluginDescription>> cacheEntriesRemoved;

    /** The records of the files the change touched, as they were before it. */
    std::vector<std::pair<juce::String, ScanRecord>> recordsBefore;
};

/** Puts back what the change took away: the exclude list loses the lines it added (every
    other line keeps its bytes), the cache gets its entries back where they stood (unless a
    scan has cached those plug-ins again meanwhile), and each record gets back what it said
    of an exclusion (the scanner's claim and its stamp, the plug-ins kept for the table);
    what later scans recorded of the files' attempts stays. The caller holds the data folder's
    lock. Logs one line per file taken off the list; returns false, having logged why, when a
    file could not be read or written.
*/
bool undoLibraryChange (const juce::File& dataFolder, const LibraryUndo& undo, const LogFunction& log);

/** "Remove missing": removes from the cache the entries of the given files whose files no
    longer exist, or of every such file when none is given. Files that are still there keep
    their entries. The caller holds the data folder's lock. Returns the number of entries
    removed, or -1 when the cache could not be read or written; what was removed goes to
    `undo` when one is given.
*/
int removeMissingPlugins (const juce::File& dataFolder, const juce::StringArray& files, LibraryUndo* undo,
                          const LogFunction& log);

/** The entries of the files in a cache loaded from its file, each with its place in that
    file: what taking the files out of the cache removes, as LibraryUndo keeps it.
*/
std::vector<std::pair<int, juce::PluginDescription>> findCacheEntries (const juce::KnownPluginList& cache,
                                                                      const juce::StringArray& files,
                                                                      const PluginFileOf& fileOf = {});
