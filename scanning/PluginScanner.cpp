#include "scanning/PluginScanner.h"

#include "scanning/OutOfProcessScanner.h"
#include "scanning/PluginFormats.h"
#include "state/CrashMarker.h"
#include "state/DataFolder.h"
#include "state/FileInfo.h"
#include "state/KnownPluginListLoader.h"
#include "state/LineBreaks.h"
#include "state/PluginCache.h"
#include "state/SameText.h"

#include <algorithm>
#include <thread>
#include <unordered_set>

/** What a file's worker touches besides its ScanState and directory scanner. A worker that
    outlives the engine keeps this alive until its file is done.
*/
struct PluginScanner::SharedWithWorkers
{
    SharedWithWorkers() { addScannerFormats (formatManager); }

    juce::AudioPluginFormatManager formatManager;
    juce::KnownPluginList knownPlugins;
};

/** The out-of-process scanner's way to onLog. It lives as long as the scanner that the list
    owns, so once the engine is gone its messages go nowhere instead of into freed memory.
*/
class PluginScanner::LogRelay
{
public:
    explicit LogRelay (PluginScanner& o) : owner (&o) {}

    void log (const juce::String& message)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (owner != nullptr && owner->onLog)
            owner->onLog (message);
    }

    void detach()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        owner = nullptr;
    }

private:
    std::mutex mutex;
    PluginScanner* owner;
};

namespace
{
    constexpr int scanTimerPeriodMs = 10;
    constexpr juce::int64 stillScanningIntervalMs = 10000;

    juce::int64 millisecondCounter() { return static_cast<juce::int64> (juce::Time::getMillisecondCounter()); }
}

PluginScanner::PluginScanner()
    : shared (std::make_shared<SharedWithWorkers>()),
      logRelay (std::make_shared<LogRelay> (*this)),
      formatManager (shared->formatManager),
      knownPlugins (shared->knownPlugins),
      scanState (std::make_shared<ScanState>())
{
}

PluginScanner::~PluginScanner()
{
    stopTimer();

    for (int i = 0; i < 20 && ! scanState->finished.load(); ++i)
        juce::Thread::sleep (100);

    logRelay->detach();
    clearLoadingMarker (getDataFile (DataFileNames::loadingMarker));

    // A worker still running holds its own references; ours go before the list's.
    directoryScanner.reset();
}

void PluginScanner::log (const juce::String& message) const
{
    if (onLog)
        onLog (message);
}

//==============================================================================
void PluginScanner::startScan (const juce::StringArray& paths)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The worker of a stopped scan still uses the list's custom scanner and the ScanState.
    if (scanning || ! scanState->finished.load())
        return;

    searchPaths = paths;
    scanning = true;
    stopRequested = false;
    formatIndex = 0;
    failureCount = 0;
    removedPluginCount = 0;
    cacheSaveFailed = false;
    trackerSaveFailed = false;
    failedFiles.clear();
    fileScanRunning = false;

    // Only a folder that is there now is walked; what the cache holds under any other (an
    // unmounted disk, a folder left out of this scan) is not this scan's to judge.
    walkedFolders.clear();

    for (auto& path : searchPaths)
        if (juce::File::isAbsolutePath (path) && juce::File (path).isDirectory())
            walkedFolders.add (juce::File (path));

    loadPluginCache();

    // During the scan the list's blacklist names exactly the files that failed in it.
    knownPlugins.clearBlacklistedFiles();

    excludeList.load (getDataFile (DataFileNames::excludeList), onLog);
    checkForCrashedPlugin (getDataFile (DataFileNames::loadingMarker), excludeList,
                           getDataFile (DataFileNames::excludeList), onLog);
    removeExcludedPluginsFromCache();

    initialPluginCount = knownPlugins.getNumTypes();

    knownPlugins.setCustomScanner (std::make_unique<OutOfProcessScanner> (
        [relay = logRelay] (const juce::String& message) { relay->log (message); },
        scannerExecutable));

    fileTracker.load (getDataFile (DataFileNames::fileTracker));

    log ("=== Starting plugin scan ===");
    log ("Search paths:");

    for (auto& path : searchPaths)
        log ("  " + path);

    log ("Already known plugins: " + juce::String (initialPluginCount));

    scanNextFormat();
}

void PluginScanner::stopScan()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! scanning)
        return;

    stopRequested = true;
    log ("Stop requested...");
}

void PluginScanner::removeExcludedPluginsFromCache()
{
    int removed = 0;

    for (auto& type : knownPlugins.getTypes())
    {
        if (isExcluded (type.fileOrIdentifier))
        {
            knownPlugins.removeType (type);
            cacheWriter.forgetFile (type.fileOrIdentifier);
            ++removed;
        }
    }

    if (removed > 0)
    {
        savePluginCache();
        log ("Removed " + juce::String (removed) + " excluded plugins from cache");
    }
}

//==============================================================================
void PluginScanner::timerCallback()
{
    advance();
}

void PluginScanner::advance()
{
    // A wake-up that arrives once the scan has ended or stopped finds nothing to do.
    if (! isTimerRunning())
        return;

    if (stopRequested)
        runStopSequence ("Scan stopped by user. Found ");
    else if (directoryScanner == nullptr)
        return;
    else if (! fileScanRunning)
        startFileScan();
    else if (scanState->finished.load())
        takeOverFileAndStartNext();
    else
        reportLongRunningFile();
}

void PluginScanner::takeOverFileAndStartNext()
{
    handleFileScanResult();

    // A stop asked for while the result was handled takes effect on the next tick, as ever.
    if (! stopRequested && directoryScanner != nullptr && ! fileScanRunning)
        startFileScan();
}

void PluginScanner::wakeUp (const juce::WeakReference<PluginScanner>& engine)
{
    juce::MessageManager::callAsync ([engine]
    {
        if (auto* alive = engine.get())
            alive->advance();
    });
}

void PluginScanner::runStopSequence (const juce::String& messageStart)
{
    stopTimer();
    directoryScanner.reset();
    clearLoadingMarker (getDataFile (DataFileNames::loadingMarker));
    scanning = false;
    fileScanRunning = false;

    const auto found = getNumNewPlugins();
    log (messageStart + juce::String (found) + " new plugins.");

    if (onComplete)
        onComplete (found, failureCount);
}

void PluginScanner::reportLongRunningFile()
{
    const auto elapsed = millisecondCounter() - fileScanStartTime;

    if (elapsed < stillScanningIntervalMs || elapsed - lastStillScanningReport < stillScanningIntervalMs)
        return;

    lastStillScanningReport = elapsed;
    const auto name = getMarkerDisplayName (readLoadingMarker (getDataFile (DataFileNames::loadingMarker)));
    log ("Still scanning (" + juce::String (elapsed / 1000) + "s): " + name);
}

void PluginScanner::startFileScan()
{
    fileScanRunning = true;
    fileScanStartTime = millisecondCounter();
    lastStillScanningReport = 0;
    takeOutDescriptionsOf (directoryScanner->getNextPluginFileThatWillBeScanned());
    scanState->finished.store (false);

    // The worker writes the crash marker into the data folder; on a first scan nothing has
    // created that folder yet, and a marker that cannot be written protects nothing.
    getDataFolder().createDirectory();

    // Made here, as a weak reference must be, and only dereferenced back on this thread.
    auto worker = [state = scanState, scanner = directoryScanner, resources = shared,
                   engine = juce::WeakReference<PluginScanner> (this)]() mutable
    {
        // The candidates left are new or changed by the tracker's stamps: each is loaded again,
        // even where JUCE, which looks only at a bundle folder's own time, would call it up to date.
        juce::String name;
        const bool more = scanner->scanNextFile (false, name);

        {
            const std::lock_guard<std::mutex> lock (state->mutex);
            state->hasMoreFiles = more;
            state->pluginName = name;
        }

        // The directory scanner refers to the list and the format: it must go first.
        scanner.reset();
        resources.reset();
        state->finished.store (true);

        // The engine takes the result over at once instead of on its next tick.
        wakeUp (engine);
    };

    try
    {
        std::thread (std::move (worker)).detach();
    }
    catch (const std::system_error&)
    {
        scanState->finished.store (true);
        log ("ERROR: Could not start a worker thread for the next file.");
        runStopSequence ("Scan ended early. Found ");
    }
}

//==============================================================================
void PluginScanner::scanNextFormat()
{
    directoryScanner.reset();
    fileScanRunning = false;

    if (formatIndex >= formatManager.getNumFormats())
    {
        finishScan();
        return;
    }

    auto& format = *formatManager.getFormat (formatIndex);
    log ("Scanning for " + format.getName() + " plugins...");

    juce::FileSearchPath searchPath;

    for (auto& path : searchPaths)
        searchPath.add (juce::File (path));

    directoryScanner = std::make_shared<juce::PluginDirectoryScanner> (knownPlugins, format, searchPath, true,
                                                                       getDataFile (DataFileNames::loadingMarker),
                                                                       false);

    const auto found = format.searchPathsForPlugins (searchPath, true, false);
    const auto candidates = selectFilesToScan (format, found);

    if (candidates.size() != found.size())
        directoryScanner->setFilesOrIdentifiersToScan (candidates);

    startTimer (scanTimerPeriodMs);
    wakeUp (this);
}

juce::StringArray PluginScanner::selectFilesToScan (juce::AudioPluginFormat& format, const juce::StringArray& found)
{
    std::unordered_set<juce::String> knownFiles;

    for (auto& type : knownPlugins.getTypes())
        knownFiles.insert (type.fileOrIdentifier);

    juce::StringArray selected;
    int excluded = 0, unchanged = 0;

    for (const auto& file : found)
    {
        // The directory scanner writes the file being loaded into the crash marker, one path
        // per line; such a path would come back as two wrong ones after a crash.
        if (containsLineBreak (file))
            log ("Left out of the scan (line break in its path): " + escapeLineBreaks (file));
        else if (isExcluded (file))
            ++excluded;
        else if (! rescanUnchangedFiles && knownFiles.count (file) > 0 && ! fileTracker.hasChanged (file))
            ++unchanged;
        else
            selected.add (file);
    }

    if (excluded > 0)
        log ("Excluded " + juce::String (excluded) + " plugins from " + format.getName() + " scan");

    if (unchanged > 0)
        log ("Skipped " + juce::String (unchanged) + " unchanged " + format.getName() + " plugins");

    return selected;
}

void PluginScanner::handleFileScanResult()
{
    bool more;
    juce::String name;

    {
        const std::lock_guard<std::mutex> lock (scanState->mutex);
        more = scanState->hasMoreFiles;
        name = scanState->pluginName;
    }

    fileScanRunning = false;

    if (name.isNotEmpty())
    {
        // Both formats name a plug-in by its file's path. A file whose child crashed, timed out
        // or could not start is blacklisted by the list; one that ran but described nothing is
        // one of the directory scanner's failed files.
        const bool blacklisted = knownPlugins.getBlacklistedFiles().contains (name);
        const bool ranWithoutPlugins = ! blacklisted && directoryScanner->getFailedFiles().contains (name);

        // The list now holds what this scan found in the file, and nothing it held before.
        int found = 0, foundAgain = 0;

        readKnownTypes (knownPlugins, [&] (const juce::Array<juce::PluginDescription>& types)
        {
            for (auto& type : types)
            {
                if (! isSameText (type.fileOrIdentifier, name))
                    continue;

                ++found;

                if (std::any_of (previousDescriptions.begin(), previousDescriptions.end(),
                                 [&] (const juce::PluginDescription& d) { return d.isDuplicateOf (type); }))
                    ++foundAgain;
            }
        });

        // A rescan may have replaced a description where it stood with other details.
        cacheWriter.forgetFile (name);

        removedPluginCount -= foundAgain;

        if (found > foundAgain)
        {
            log ("Scanned: " + name);
            savePluginCache();
            fileTracker.updateFile (name);
            saveFileTracker();
        }
        else
        {
            log ("Skipped (not a valid " + formatManager.getFormat (formatIndex)->getName() + " plugin): " + name);

            if (previousDescriptions.size() > foundAgain)
                savePluginCache();
        }

        if (blacklisted || ranWithoutPlugins)
        {
            failedFiles.add ({ name, ranWithoutPlugins });
            forgetStamp (name);
        }

        if (onProgress)
            onProgress (directoryScanner->getProgress(), name);
    }
    else
    {
        // JUCE passed over the entry without loading anything: what it held stays.
        for (auto& description : previousDescriptions)
            knownPlugins.addType (description);

        removedPluginCount -= previousDescriptions.size();
    }

    previousDescriptions.clearQuick();

    if (! more)
    {
        reportFailedFiles();
        ++formatIndex;
        scanNextFormat();
    }
}

void PluginScanner::reportFailedFiles()
{
    // Only a file that ran to a normal end without a plug-in is excluded for good: a crash or a
    // hang may be the machine's passing trouble, or a build that the next update mends.
    for (const auto& failed : failedFiles)
    {
        log ("FAILED: " + failed.path);

        if (failed.ranWithoutPlugins)
            addToExcludeList (failed.path);

        ++failureCount;
    }

    failedFiles.clear();
}

void PluginScanner::takeOutDescriptionsOf (const juce::String& file)
{
    // A file is loaded again because it changed: what it held before is no longer known to be
    // there. Whatever the scan finds goes back in; what it does not find (the scan failed, or
    // the new build dropped a plug-in) stays out.
    previousDescriptions = takeKnownTypesOfFile (knownPlugins, file);
    removedPluginCount += previousDescriptions.size();
}

void PluginScanner::forgetStamp (const juce::String& path)
{
    // Without a stamp the next scan tries the file again.
    if (fileTracker.getEntries().count (path) == 0)
        return;

    fileTracker.removeFile (path);
    saveFileTracker();
}

void PluginScanner::removeMissingPluginsFromCache()
{
    // A walked folder that is gone now (a disk unmounted during the scan) judges nothing either.
    juce::Array<juce::File> folders;

    for (auto& folder : walkedFolders)
        if (folder.isDirectory())
            folders.add (folder);

    const auto liesInAFolder = [&folders] (const juce::File& file)
    {
        return std::any_of (folders.begin(), folders.end(), [&] (const juce::File& folder) { return file.isAChildOf (folder); });
    };

    juce::StringArray removedFiles;

    for (auto& type : knownPlugins.getTypes())
    {
        const auto& path = type.fileOrIdentifier;

        if (! juce::File::isAbsolutePath (path) || ! liesInAFolder (juce::File (path)) || ! isMissing (juce::File (path)))
            continue;

        knownPlugins.removeType (type);
        ++removedPluginCount;
        removedFiles.addIfNotAlreadyThere (path);
    }

    for (auto& path : removedFiles)
    {
        cacheWriter.forgetFile (path);
        fileTracker.removeFile (path);
        log ("Removed from cache (file no longer exists): " + path);
    }
}

void PluginScanner::finishScan()
{
    stopTimer();
    directoryScanner.reset();
    knownPlugins.setCustomScanner (nullptr);
    clearLoadingMarker (getDataFile (DataFileNames::loadingMarker));
    scanning = false;

    removeMissingPluginsFromCache();
    const auto newPlugins = getNumNewPlugins();

    for (auto& type : knownPlugins.getTypes())
        fileTracker.updateFile (type.fileOrIdentifier);

    saveFileTracker();
    savePluginCache();

    log ("=== Scan complete ===");
    log ("New plugins found: " + juce::String (newPlugins));
    log ("Total plugins in cache: " + juce::String (knownPlugins.getNumTypes()));
    log ("Failed: " + juce::String (failureCount));
    log ("Output: " + getDataFile (DataFileNames::pluginCache).getFullPathName());

    if (onComplete)
        onComplete (newPlugins, failureCount);
}

//==============================================================================
void PluginScanner::loadPluginCache()
{
    cacheWriter.forgetAll();
    ::loadPluginCache (knownPlugins, getDataFile (DataFileNames::pluginCache), onLog);
}

void PluginScanner::savePluginCache()
{
    const auto file = getDataFile (DataFileNames::pluginCache);
    const bool saved = cacheWriter.save (knownPlugins, file);

    // Once per run of failures: the cache is saved after every file that added plug-ins.
    if (! saved && ! cacheSaveFailed)
        log ("ERROR: Failed to save plugin cache: " + file.getFullPathName());

    cacheSaveFailed = ! saved;
}

void PluginScanner::saveFileTracker()
{
    const auto file = getDataFile (DataFileNames::fileTracker);
    const bool saved = fileTracker.save (file);

    if (! saved && ! trackerSaveFailed)
        log ("ERROR: Failed to save scan file tracker: " + file.getFullPathName());

    trackerSaveFailed = ! saved;
}

void PluginScanner::addToExcludeList (const juce::String& path)
{
    excludeList.add (path, getDataFile (DataFileNames::excludeList), onLog);
}
