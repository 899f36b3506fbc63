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

/** What a worker touches besides its WorkerResult. A worker that outlives the engine keeps
    this alive until its file is done.
*/
struct PluginScanner::SharedWithWorkers
{
    SharedWithWorkers() { addScannerFormats (formatManager); }

    juce::AudioPluginFormatManager formatManager;
    juce::KnownPluginList knownPlugins;

    /** Numbers the files in the order their workers end. */
    std::atomic<juce::int64> nextCompletion { 0 };
};

/** One file's outcome, written by its worker and read by the engine once `finished` is set. */
struct PluginScanner::WorkerResult
{
    std::atomic<bool> finished { false };

    /** Set by the engine when it no longer wants the result: the child is ended at once. */
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>> (false);

    juce::int64 completion = 0;
    bool scannedToTheEnd = false;
    juce::OwnedArray<juce::PluginDescription> found;

    /** The out-of-process scanner's lines about the file, logged when the engine takes the
        result over, so that the lines of files scanned side by side never interleave.
    */
    juce::StringArray logLines;
};

/** A file being scanned, as the engine sees it. */
struct PluginScanner::FileInFlight
{
    juce::String path;
    int scanOrder = 0;
    bool alone = false;
    juce::int64 startTime = 0;
    juce::int64 lastStillScanningReport = 0;
    std::shared_ptr<WorkerResult> result;
};

namespace
{
    constexpr int scanTimerPeriodMs = 10;
    constexpr juce::int64 stillScanningIntervalMs = 10000;

    juce::int64 millisecondCounter() { return static_cast<juce::int64> (juce::Time::getMillisecondCounter()); }

    /** The strings in their order, each once; in linear time, as libraries hold many thousands. */
    juce::StringArray withoutDuplicates (const juce::StringArray& strings)
    {
        std::unordered_set<juce::String> seen;
        juce::StringArray unique;

        for (auto& s : strings)
            if (seen.insert (s).second)
                unique.add (s);

        return unique;
    }
}

PluginScanner::PluginScanner()
    : shared (std::make_shared<SharedWithWorkers>()),
      formatManager (shared->formatManager),
      knownPlugins (shared->knownPlugins)
{
}

PluginScanner::~PluginScanner()
{
    stopTimer();
    cancelFilesInFlight();

    // Ended children let their workers go at once; a file scanned in this process cannot be
    // ended, so it gets a little time before it is left to finish on its own.
    for (int i = 0; i < 20 && hasWorkersOfStoppedScans(); ++i)
        juce::Thread::sleep (100);

    clearLoadingMarker (getDataFile (DataFileNames::loadingMarker));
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

    // A worker of a stopped scan may still be inside a plug-in that this process loaded.
    if (scanning || hasWorkersOfStoppedScans())
        return;

    searchPaths = paths;
    scanning = true;
    stopRequested = false;
    formatIndex = 0;
    failureCount = 0;
    removedPluginCount = 0;
    cacheSaveFailed = false;
    trackerSaveFailed = false;
    damagedFiles.clear();
    failedFiles.clear();
    parallelFiles = juce::jmax (1, maxParallelFiles);

    // Only a folder that is there now is walked; what the cache holds under any other (an
    // unmounted disk, a folder left out of this scan) is not this scan's to judge.
    walkedFolders.clear();

    for (auto& path : searchPaths)
        if (juce::File::isAbsolutePath (path) && juce::File (path).isDirectory())
            walkedFolders.add (juce::File (path));

    loadPluginCache();

    excludeList.load (getDataFile (DataFileNames::excludeList), onLog);
    filesToScanAlone = checkForCrashedPlugin (getDataFile (DataFileNames::loadingMarker), excludeList,
                                              getDataFile (DataFileNames::excludeList), onLog);
    removeExcludedPluginsFromCache();

    initialPluginCount = knownPlugins.getNumTypes();

    loadFileTracker();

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
    {
        runStopSequence ("Scan stopped by user. Found ");
        return;
    }

    if (! formatRunning)
        return;

    takeOverFinishedFiles();

    if (! formatRunning || stopRequested)
        return;

    if (filesToStart.isEmpty() && filesInFlight.empty())
    {
        reportFailedFiles();
        ++formatIndex;
        scanNextFormat();
        return;
    }

    startFiles();
    reportLongRunningFiles();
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

    // Nothing of a file in flight is kept: its child is ended and its worker left to finish.
    cancelFilesInFlight();
    filesToStart.clear();
    formatRunning = false;
    clearLoadingMarker (getDataFile (DataFileNames::loadingMarker));
    scanning = false;

    const auto found = getNumNewPlugins();
    log (messageStart + juce::String (found) + " new plugins.");

    if (onComplete)
        onComplete (found, failureCount);
}

void PluginScanner::cancelFilesInFlight()
{
    for (auto& file : filesInFlight)
    {
        file->result->cancelled->store (true);
        stoppedWorkers.push_back (file->result);
    }

    filesInFlight.clear();
}

bool PluginScanner::hasWorkersOfStoppedScans()
{
    stoppedWorkers.erase (std::remove_if (stoppedWorkers.begin(), stoppedWorkers.end(),
                                          [] (const auto& result) { return result->finished.load(); }),
                          stoppedWorkers.end());
    return ! stoppedWorkers.empty();
}

void PluginScanner::reportLongRunningFiles()
{
    const auto now = millisecondCounter();

    for (auto& file : filesInFlight)
    {
        const auto elapsed = now - file->startTime;

        if (elapsed < stillScanningIntervalMs || elapsed - file->lastStillScanningReport < stillScanningIntervalMs)
            continue;

        file->lastStillScanningReport = elapsed;
        log ("Still scanning (" + juce::String (elapsed / 1000) + "s): " + getMarkerDisplayName (file->path));
    }
}

bool PluginScanner::mustScanAlone (const juce::String& file) const
{
    return filesToScanAlone.contains (file) || OutOfProcessScanner::isScannedInProcess (file);
}

void PluginScanner::startFiles()
{
    // A file scanned alone starts once the files before it are done, and holds back the rest.
    while (! filesToStart.isEmpty() && (int) filesInFlight.size() < parallelFiles)
    {
        if (std::any_of (filesInFlight.begin(), filesInFlight.end(), [] (const auto& f) { return f->alone; }))
            return;

        const auto next = filesToStart[filesToStart.size() - 1];
        const bool alone = mustScanAlone (next);

        if (alone && ! filesInFlight.empty())
            return;

        filesToStart.removeRange (filesToStart.size() - 1, 1);

        if (! startFileScan (next, alone))
            return;
    }
}

void PluginScanner::writeLoadingMarker()
{
    juce::StringArray paths;

    for (auto& file : filesInFlight)
        paths.add (file->path);

    // A marker that cannot be written protects nothing; the scan goes on without it.
    ::writeLoadingMarker (getDataFile (DataFileNames::loadingMarker), paths);
}

bool PluginScanner::startFileScan (const juce::String& path, bool alone)
{
    auto file = std::make_unique<FileInFlight>();
    file->path = path;
    file->scanOrder = numFilesStarted++;
    file->alone = alone;
    file->startTime = millisecondCounter();
    file->result = std::make_shared<WorkerResult>();

    // On a first scan nothing has created the data folder yet.
    getDataFolder().createDirectory();
    filesInFlight.push_back (std::move (file));
    writeLoadingMarker();

    auto& format = *formatManager.getFormat (formatIndex);

    // Made here, as a weak reference must be, and only dereferenced back on this thread.
    auto worker = [result = filesInFlight.back()->result, resources = shared, format = &format, path,
                   executable = scannerExecutable, engine = juce::WeakReference<PluginScanner> (this)]() mutable
    {
        {
            OutOfProcessScanner scanner ([&result] (const juce::String& line) { result->logLines.add (line); },
                                         executable);
            scanner.setCancellation (result->cancelled);
            result->scannedToTheEnd = scanner.findPluginTypesFor (*format, result->found, path);
        }

        result->completion = resources->nextCompletion++;

        // The format belongs to the shared resources: they go once it is no longer used.
        resources.reset();
        result->finished.store (true);

        // The engine takes the result over at once instead of on its next tick.
        wakeUp (engine);
    };

    try
    {
        std::thread (std::move (worker)).detach();
    }
    catch (const std::system_error&)
    {
        filesInFlight.back()->result->finished.store (true);
        filesInFlight.pop_back();
        writeLoadingMarker();
        log ("ERROR: Could not start a worker thread for the next file.");
        runStopSequence ("Scan ended early. Found ");
        return false;
    }

    return true;
}

//==============================================================================
void PluginScanner::scanNextFormat()
{
    formatRunning = false;
    filesToStart.clear();
    numFilesOfFormat = numFilesStarted = numFilesDone = 0;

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

    // A folder inside another given one would only bring its files twice.
    searchPath.removeRedundantPaths();

    const auto found = withoutDuplicates (format.searchPathsForPlugins (searchPath, true, false));

    // The last file goes first, as JUCE's directory scanner takes them; files to scan alone
    // go before all others, in the order the marker named them.
    filesToStart = selectFilesToScan (format, found);

    for (int i = filesToScanAlone.size(); --i >= 0;)
    {
        const auto index = filesToStart.indexOf (filesToScanAlone[i]);

        if (index >= 0)
            filesToStart.move (index, -1);
    }

    numFilesOfFormat = filesToStart.size();
    formatRunning = true;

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

void PluginScanner::takeOverFinishedFiles()
{
    std::vector<std::unique_ptr<FileInFlight>> finished;

    for (auto it = filesInFlight.begin(); it != filesInFlight.end();)
    {
        if ((*it)->result->finished.load())
        {
            finished.push_back (std::move (*it));
            it = filesInFlight.erase (it);
        }
        else
        {
            ++it;
        }
    }

    if (finished.empty())
        return;

    std::sort (finished.begin(), finished.end(),
               [] (const auto& a, const auto& b) { return a->result->completion < b->result->completion; });

    writeLoadingMarker();

    for (auto& file : finished)
        takeOver (*file);
}

void PluginScanner::takeOver (FileInFlight& file)
{
    auto& result = *file.result;
    const auto& name = file.path;

    for (auto& line : result.logLines)
        log (line);

    // A file fails when its child crashed, timed out or could not start, and also when the
    // child ran to its end but described nothing.
    const bool childFailed = ! result.scannedToTheEnd;
    const bool ranWithoutPlugins = result.scannedToTheEnd && result.found.isEmpty();

    // The file is loaded again because it changed: what it held before is no longer known to
    // be there. Whatever the scan found goes back in; what it did not find (the scan failed,
    // or the new build dropped a plug-in) stays out.
    const auto previousDescriptions = takeKnownTypesOfFile (knownPlugins, name);
    removedPluginCount += previousDescriptions.size();

    for (auto* description : result.found)
        knownPlugins.addType (*description);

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

    if (childFailed || ranWithoutPlugins)
    {
        failedFiles.add ({ name, file.scanOrder, ranWithoutPlugins });
        forgetStamp (name);
    }

    ++numFilesDone;

    if (onProgress)
        onProgress ((float) numFilesDone / (float) juce::jmax (1, numFilesOfFormat), name);
}

void PluginScanner::reportFailedFiles()
{
    // In the order the files were started, whatever order they ended in.
    std::sort (failedFiles.begin(), failedFiles.end(),
               [] (const FailedFile& a, const FailedFile& b) { return a.scanOrder < b.scanOrder; });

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
    formatRunning = false;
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
    const auto file = getDataFile (DataFileNames::pluginCache);

    // The scan goes on from an empty cache, which it will save: what the damaged one held
    // is kept aside for its owner instead of being written over.
    if (::loadPluginCache (knownPlugins, file, onLog) == StateFileRead::damaged)
        damagedFiles.push_back (moveDamagedFileAside (file, "plugin cache", onLog));
}

void PluginScanner::loadFileTracker()
{
    const auto file = getDataFile (DataFileNames::fileTracker);

    if (fileTracker.load (file) == StateFileRead::damaged)
        damagedFiles.push_back (moveDamagedFileAside (file, "scan file tracker", onLog));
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
