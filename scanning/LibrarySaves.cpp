#include "scanning/LibrarySaves.h"

#include "state/DataFolder.h"

namespace
{
    juce::int64 millisecondCounter() { return static_cast<juce::int64> (juce::Time::getMillisecondCounter()); }
}

LibrarySaves::LibrarySaves (juce::KnownPluginList& cacheToSave, PluginCacheWriter& writer, ScanFileTracker& trackerToSave,
                            LogFunction logFunction)
    : cache (cacheToSave), cacheWriter (writer), tracker (trackerToSave), log (std::move (logFunction))
{
}

void LibrarySaves::begin()
{
    cacheSaveFailed = false;
    trackerSaveFailed = false;
}

void LibrarySaves::saveCache()
{
    // A write still going on the writer's thread holds older bytes: it must not land after these.
    takeBackgroundSaveOutcomes (true);

    const auto file = getDataFile (DataFileNames::pluginCache);
    noteCacheSaved (cacheWriter.save (cache, file));
}

void LibrarySaves::saveTracker()
{
    takeBackgroundSaveOutcomes (true);
    noteTrackerSaved (tracker.save (getDataFile (DataFileNames::fileTracker)));
}

void LibrarySaves::saveAll()
{
    saveCache();

    if (! cacheSaveFailed)
        saveTracker();

    cacheChanged = trackerChanged = false;
}

void LibrarySaves::noteCacheSaved (bool saved)
{
    // Once per run of failures: the cache is saved again and again during a scan.
    if (! saved && ! cacheSaveFailed)
        logTo (log, "ERROR: Failed to save plugin cache: " + getDataFile (DataFileNames::pluginCache).getFullPathName());

    cacheSaveFailed = ! saved;
}

void LibrarySaves::noteTrackerSaved (bool saved)
{
    if (! saved && ! trackerSaveFailed)
        logTo (log, "ERROR: Failed to save scan file tracker: " + getDataFile (DataFileNames::fileTracker).getFullPathName());

    trackerSaveFailed = ! saved;
}

void LibrarySaves::takeBackgroundSaveOutcomes (bool waitForWrite)
{
    if (waitForWrite)
        backgroundWriter.waitUntilIdle();

    for (auto& outcome : backgroundWriter.takeOutcomes())
    {
        const bool isCache = outcome.file == getDataFile (DataFileNames::pluginCache);

        // What did not reach the disk is written again by the next save.
        if (outcome.result != BackgroundFileWriter::Result::written)
            (isCache ? cacheChanged : trackerChanged) = true;

        if (outcome.result != BackgroundFileWriter::Result::notAttempted)
            (isCache ? noteCacheSaved (outcome.result == BackgroundFileWriter::Result::written)
                     : noteTrackerSaved (outcome.result == BackgroundFileWriter::Result::written));
    }
}

void LibrarySaves::saveWhenDue()
{
    takeBackgroundSaveOutcomes (false);

    // Files may finish many times a second, and each save writes the whole cache and tracker:
    // a save per file would make a large library's scan grow with the square of its size. So
    // saves are spaced out, the more so the longer the bytes take to put together, and written
    // on the writer's own thread, so that the next file need not wait for the disk. A file
    // whose result has not reached the disk when the scanner dies has no stamp on disk either,
    // and the next scan simply loads it again.
    if (! (cacheChanged || trackerChanged) || ! backgroundWriter.isIdle()
        || millisecondCounter() - lastSaveTime < saveIntervalMs)
        return;

    const auto started = juce::Time::getMillisecondCounterHiRes();
    std::vector<BackgroundFileWriter::FileContent> batch;

    // The writer stops at a file it cannot write, so the tracker never lands without the cache.
    if (cacheChanged)
    {
        // A blacklisting lasts until the next save, so a file that failed once is tried again next scan.
        cache.clearBlacklistedFiles();
        batch.push_back ({ getDataFile (DataFileNames::pluginCache), cacheWriter.createDocument (cache) });
    }

    if (trackerChanged)
        batch.push_back ({ getDataFile (DataFileNames::fileTracker), tracker.createDocument() });

    backgroundWriter.write (std::move (batch));
    cacheChanged = trackerChanged = false;
    lastSaveTime = millisecondCounter();

    const auto cost = juce::Time::getMillisecondCounterHiRes() - started;
    saveIntervalMs = juce::jmax (minSaveIntervalMs, (juce::int64) (cost * saveIntervalPerCost));
}

void LibrarySaves::saveChanges()
{
    takeBackgroundSaveOutcomes (true);

    if (cacheChanged)
    {
        cacheChanged = false;
        saveCache();
    }

    if (trackerChanged && ! cacheSaveFailed)
    {
        trackerChanged = false;
        saveTracker();
    }

    lastSaveTime = millisecondCounter();
}
