#pragma once

#include "state/BackgroundFileWriter.h"
#include "state/LogFunction.h"
#include "state/PluginCacheWriter.h"
#include "state/ScanFileTracker.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** When and how a scan's plug-in cache and file tracker reach the disk.

    The cache always goes first: a stamp on disk without the descriptions it stands for would
    make the next scan pass the file by, so the tracker waits for a cache that could not be
    written. During a scan the saves are spaced out and written on a thread of their own (see
    saveWhenDue); a stop, a load in the scanner's own process and the end of a scan write at
    once and wait for the disk.

    Everything runs on the message thread. A failure is logged once per run of failures.
*/
class LibrarySaves final
{
public:
    LibrarySaves (juce::KnownPluginList& cache, PluginCacheWriter& cacheWriter, ScanFileTracker& tracker,
                  LogFunction log);

    /** A new scan: no save of it has failed yet. */
    void begin();

    void noteCacheChanged() noexcept { cacheChanged = true; }
    void noteTrackerChanged() noexcept { trackerChanged = true; }
    bool hasUnsavedChanges() const noexcept { return cacheChanged || trackerChanged; }

    /** Writes what changed on the writer's thread, unless the last save was too recent or is
        still being written.
    */
    void saveWhenDue();

    /** Writes what changed now, and waits for the disk. */
    void saveChanges();

    /** Writes the whole cache now, changed or not. */
    void saveCache();

    /** Writes the cache and then, unless that failed, the tracker, changed or not: the end of
        a scan.
    */
    void saveAll();

    bool hasCacheSaveFailed() const noexcept { return cacheSaveFailed; }
    bool hasTrackerSaveFailed() const noexcept { return trackerSaveFailed; }

private:
    void saveTracker();
    void noteCacheSaved (bool saved);
    void noteTrackerSaved (bool saved);
    void takeBackgroundSaveOutcomes (bool waitForWrite);

    juce::KnownPluginList& cache;
    PluginCacheWriter& cacheWriter;
    ScanFileTracker& tracker;
    LogFunction log;

    bool cacheSaveFailed = false;
    bool trackerSaveFailed = false;

    // Changes not yet on disk, and when they were last written (see saveWhenDue).
    bool cacheChanged = false, trackerChanged = false;
    juce::int64 lastSaveTime = 0;
    static constexpr juce::int64 minSaveIntervalMs = 250;
    static constexpr double saveIntervalPerCost = 20.0;
    juce::int64 saveIntervalMs = minSaveIntervalMs;
    BackgroundFileWriter backgroundWriter;
};
