#include "scanning/PluginScanner.h"

#include "scanning/OutOfProcessScanner.h"
#include "scanning/PluginFormats.h"
#include "state/ControlCharacters.h"
#include "state/CrashMarker.h"
#include "state/DataFolder.h"
#include "state/FileInfo.h"
#include "state/FileReplacement.h"
#include "state/KnownPluginListLoader.h"
#include "state/LineBreaks.h"
#include "state/PluginCache.h"
#include "state/SameIdPlugins.h"
#include "state/SameText.h"
#include "state/WithoutDuplicates.h"
#include "state/XmlCharacters.h"

#include <algorithm>
#include <set>
#include <unordered_set>

/** What a worker touches besides its AttemptResult. A worker that outlives the engine keeps
    this alive until its file is done.
*/
struct PluginScanner::SharedWithWorkers
{
    SharedWithWorkers() { addScannerFormats (formatManager); }

    juce::AudioPluginFormatManager formatManager;
    juce::KnownPluginList knownPlugins;
};

namespace
{
    constexpr int scanTimerPeriodMs = 10;

    // One child that cannot be started may be a passing shortage; two in a row are the
    // machine's state, which every further file would only meet again.
    constexpr int maxConsecutiveScannerFaults = 2;

    /** The paths of the records that pass the test. The updates that follow change the
        records, so they cannot walk the map itself; a copy of every record would cost a scan's
        start a copy of the whole library.
    */
    template <typename Test>
    juce::StringArray pathsOfRecords (const ScanRecords& records, Test&& test)
    {
        juce::StringArray paths;

        for (const auto& [path, record] : records.getRecords())
            if (test (path, record))
                paths.add (path);

        return paths;
    }

}

PluginScanner::PluginScanner()
    : shared (std::make_shared<SharedWithWorkers>()),
      formatManager (shared->formatManager),
      knownPlugins (shared->knownPlugins)
{
    // Made here, as a weak reference must be, and only dereferenced back on this thread.
    queue.wakeUp = [engine = juce::WeakReference<PluginScanner> (this)]
    {
        juce::MessageManager::callAsync ([engine]
        {
            if (auto* alive = engine.get())
                alive->advance();
        });
    };
}

PluginScanner::~PluginScanner()
{
    stopTimer();
    queue.cancel();

    // Ended children let their workers go at once; a file scanned in this process cannot be
    // ended, so it gets a little time before it is left to finish on its own.
    for (int i = 0; i < 20 && queue.hasWorkersOfCancelledFiles(); ++i)
        juce::Thread::sleep (100);

    // What finished files found is kept, as a stop keeps it.
    if (saves.hasUnsavedChanges())
        saves.saveChanges();

    // A marker this engine never got past is another run's evidence (or one it could not
    // read): it stays for the next scan.
    if (anyScanBegan)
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
    if (scanning || queue.hasWorkersOfCancelledFiles())
        return;

    givenFiles.clear();
    beginScan (paths);
}

void PluginScanner::startScanOfFiles (const juce::StringArray& files)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (scanning || queue.hasWorkersOfCancelledFiles())
        return;

    givenFiles = files;
    beginScan ({});
}

void PluginScanner::beginScan (const juce::StringArray& paths)
{
    searchPaths = paths;
    scanning = true;
    refusal.clear();
    stopRequested = false;
    formatIndex = 0;
    failureCount = 0;
    consecutiveScannerFaults = 0;
    saves.begin();
    damagedFiles.clear();
    failedFiles.clear();
    queue.parallelFiles = juce::jmax (1, maxParallelFiles);
    queue.firstTimeoutMs = firstTimeoutMs;
    queue.retryTimeoutMs = retryTimeoutMs;
    queue.scannerExecutable = scannerExecutable;

    walkedPaths = juce::FileSearchPath();

    for (auto& path : searchPaths)
        if (juce::File::isAbsolutePath (path))
            walkedPaths.add (juce::File (path));

    // A folder inside another given one would only bring its files twice.
    walkedPaths.removeRedundantPaths();
    folderWalks.assign ((size_t) walkedPaths.getNumPaths(), {});
    candidateFiles.clear();

    // A scanner killed in the middle of a save left its temporary file beside the state file;
    // nothing else writes these files while a scan runs.
    if (getDataFolder() != juce::File())
        for (auto* name : { DataFileNames::pluginCache, DataFileNames::fileTracker, DataFileNames::excludeList,
                            DataFileNames::loadingMarker, DataFileNames::scanRecords, DataFileNames::lastScan })
            removeLeftoverReplacements (getDataFile (name));

    if (const auto unreadable = describeUnreadableGuardFile(); unreadable.isNotEmpty())
    {
        refuseToStart (unreadable);
        return;
    }

    anyScanBegan = true;

    loadPluginCache();
    loadRecords();
    loadLastScanSummary();
    reopenChangedExclusions();
    forgetOutcomesOfMissingFiles();

    excludeList.load (getDataFile (DataFileNames::excludeList), onLog);
    handleCrashMarker();
    removeExcludedPluginsFromCache();

    changes.begin (knownPlugins);

    loadFileTracker();
    collectKnownPaths();

    log ("=== Starting plugin scan ===");
    log (givenFiles.isEmpty() ? "Search paths:" : "Files:");

    for (auto& path : givenFiles.isEmpty() ? searchPaths : givenFiles)
        log ("  " + path);

    if (givenFiles.isEmpty())
        for (auto& path : searchFoldersNotUtf8)
            log ("Left out of the scan (name is not UTF-8): " + path);

    log ("Already known plugins: " + juce::String (changes.getInitialCount()));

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
        saves.saveCache();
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

    if (! stopRequested && isStopRequested && isStopRequested())
        stopScan();

    if (stopRequested)
    {
        runStopSequence ("Scan stopped by user. Found ");
        return;
    }

    if (! formatRunning)
        return;

    queue.takeOverFinishedFiles (stopRequested);
    saves.saveWhenDue();

    if (consecutiveScannerFaults >= maxConsecutiveScannerFaults)
    {
        log ("ERROR: Scanner processes cannot be started or waited for here; the scan cannot go on.");
        runStopSequence ("Scan ended early. Found ");
        return;
    }

    if (! formatRunning || stopRequested)
        return;

    if (queue.isFormatDone())
    {
        if (queue.startSecondAttempts())
            return;

        reportFailedFiles();
        ++formatIndex;
        scanNextFormat();
        return;
    }

    queue.startFiles();
    queue.reportLongRunningFiles();
}

void PluginScanner::runStopSequence (const juce::String& messageStart)
{
    stopTimer();

    // What the files that finished found is kept; nothing of a file in flight is: its child
    // is ended and its worker left to finish.
    saves.saveChanges();
    queue.cancel();
    formatRunning = false;
    clearLoadingMarker (getDataFile (DataFileNames::loadingMarker));
    scanning = false;

    const auto found = getNumNewPlugins();
    log (messageStart + juce::String (found) + " new plugins.");

    if (onComplete)
        onComplete (found, failureCount);
}

bool PluginScanner::mustScanAlone (const juce::String& file) const
{
    return filesToScanAloneSet.count (file) > 0 || OutOfProcessScanner::isScannedInProcess (file);
}

bool PluginScanner::needsLongerLimit (const juce::String& path) const
{
    if (retryTimeoutMs <= firstTimeoutMs)
        return false;

    // Its last good attempt took longer than the first limit allows. A plug-in that got
    // quicker since loads within the first limit and so loses the mark at its next scan.
    const auto& last = records.get (path).lastAttempt;
    return last.outcome.startsWith ("found ") && last.durationMs > firstTimeoutMs;
}

bool PluginScanner::mustReadHeader (const juce::String& path, FileStamp stamp) const
{
    // A file that loaded well at this very stamp is loaded again whatever its header seems to
    // say: a reading that contradicts the loader is the reading's mistake.
    return ! keepsCachedPlugins (path, stamp);
}

void PluginScanner::aboutToLoadInThisProcess()
{
    // A plug-in loaded in this process takes the scanner down if it crashes: what the files
    // before it found must be on disk before the marker names it.
    saves.saveChanges();
}

void PluginScanner::filesInFlightChanged (const juce::StringArray& paths, bool loadsInThisProcess)
{
    // A plug-in that crashes its own child is seen by the scanner; the marker only tells the
    // next scan which files were loading if the scanner itself was ended. That needs no wait
    // for the disk, which would hold the next child back. A plug-in loaded in this process is
    // blamed by the marker alone, so that marker must be on disk before the load.
    // A marker that cannot be written protects nothing; the scan goes on without it.
    ::writeLoadingMarker (getDataFile (DataFileNames::loadingMarker), paths,
                          loadsInThisProcess ? DiskSync::beforeRename : DiskSync::none);
}

void PluginScanner::loadInThisProcessReturned()
{
    if (onLoadInThisProcessReturned)
        onLoadInThisProcessReturned();
}

void PluginScanner::workerCouldNotStart()
{
    log ("ERROR: Could not start a worker thread for the next file.");
    runStopSequence ("Scan ended early. Found ");
}

//==============================================================================
void PluginScanner::scanNextFormat()
{
    formatRunning = false;
    queue.clear();

    if (formatIndex >= formatManager.getNumFormats())
    {
        finishScan();
        return;
    }

    auto& format = *formatManager.getFormat (formatIndex);
    log ("Scanning for " + format.getName() + " plugins...");

    juce::StringArray found;
    walkSearchFolders (format, found);
    takeOverOtherSpellings (found);

    // The last file goes first, as JUCE's directory scanner takes them; files to scan alone
    // go before all others, in the order the marker named them.
    queue.beginFormat (format, shared, putFilesToScanAloneFirst (selectFilesToScan (format, found)));
    formatRunning = true;

    startTimer (scanTimerPeriodMs);
    queue.wakeUp();
}

void PluginScanner::walkSearchFolders (juce::AudioPluginFormat& format, juce::StringArray& found)
{
    if (! givenFiles.isEmpty())
    {
        // Given files are taken as they are, each by the format it belongs to; no folder is
        // walked, so no cached plug-in counts as gone.
        found.clear();

        for (auto& file : givenFiles)
            if (format.fileMightContainThisPluginType (file) && ! found.contains (file))
                found.add (file);

        for (auto& file : found)
            candidateFiles.insert (file);

        return;
    }

    std::vector<SearchFolderWalk> walks;
    found = withoutDuplicates (findPluginFilesWithoutCycles (format, walkedPaths, true, &walks));

    for (size_t i = 0; i < walks.size() && i < folderWalks.size(); ++i)
    {
        folderWalks[i].numCandidates += walks[i].numCandidates;
        folderWalks[i].reachedBefore = folderWalks[i].reachedBefore || walks[i].reachedBefore;

        // The cache and the tracker are UTF-8 text that hosts read: a name that is not cannot
        // be recorded, and loading it would only fail under a name that does not exist. Each
        // format's walk finds it again; it is said once per scan.
        for (auto& name : walks[i].namesNotUtf8)
        {
            if (! folderWalks[i].namesNotUtf8.contains (name))
            {
                folderWalks[i].namesNotUtf8.add (name);
                log ("Left out of the scan (name is not UTF-8): " + name);
            }
        }
    }

    for (auto& file : found)
        candidateFiles.insert (file);
}

void PluginScanner::collectKnownPaths()
{
    sameFiles.clear();

    readKnownTypes (knownPlugins, [this] (const juce::Array<juce::PluginDescription>& types)
    {
        for (auto& type : types)
            sameFiles.addKnownPath (type.fileOrIdentifier);
    });

    for (auto& [path, stamp] : fileTracker.getEntries())
        sameFiles.addKnownPath (path);

    for (auto& [path, record] : records.getRecords())
        sameFiles.addKnownPath (path);

    for (auto& entry : excludeList.getEntries())
        sameFiles.addKnownPath (entry);
}

void PluginScanner::takeOverOtherSpellings (const juce::StringArray& found)
{
    // A file reached through a linked folder is the file that the state files know under
    // another spelling: it keeps one set of entries, stamp, record and exclusion, under the
    // path this scan found it by, and the move is no removal and no new plug-in.
    for (auto& [path, knownPath] : sameFiles.findOtherSpellings (found))
        moveFileState (knownPath, path);
}

void PluginScanner::moveFileState (const juce::String& from, const juce::String& to)
{
    // Two spellings side by side (recorded so by earlier versions): what the found one has
    // already stays, and the other's goes.
    if (const auto moved = takeKnownTypesOfFile (knownPlugins, from); ! moved.isEmpty())
    {
        bool hasOwn = false;

        readKnownTypes (knownPlugins, [&] (const juce::Array<juce::PluginDescription>& types)
        {
            hasOwn = std::any_of (types.begin(), types.end(),
                                  [&] (const juce::PluginDescription& d) { return d.fileOrIdentifier == to; });
        });

        for (auto& description : moved)
        {
            auto there = description;
            there.fileOrIdentifier = to;

            // The identifier holds the path: the plug-in that was there is still there.
            changes.noteMoved (description, there);

            if (! hasOwn)
                addKnownType (knownPlugins, there);
        }

        cacheWriter.forgetFile (from);
        cacheWriter.forgetFile (to);
        saves.noteCacheChanged();
    }

    const auto& stamps = fileTracker.getEntries();

    if (const auto stamp = stamps.find (from); stamp != stamps.end())
    {
        if (stamps.count (to) == 0)
            fileTracker.setStamp (to, stamp->second);

        fileTracker.removeFile (from);
        saves.noteTrackerChanged();
    }

    // The record before the line, as everywhere: a line without its record would pass for
    // the user's own.
    if (const auto record = records.get (from); ! record.isEmpty())
    {
        if (records.get (to).isEmpty())
            records.update (to, record);

        records.update (from, {});
    }

    if (excludeList.getEntries().contains (from))
    {
        const auto listFile = getDataFile (DataFileNames::excludeList);

        if (! isExcluded (to))
            excludeList.add (to, listFile, {});

        if (isExcluded (to))
            ExcludeList::removeFromFile (listFile, from);
    }
}

juce::StringArray PluginScanner::putFilesToScanAloneFirst (const juce::StringArray& files) const
{
    if (filesToScanAloneSet.empty())
        return files;

    // A marker can name a whole library: a search of the files for each of its names would
    // take the square of its length.
    juce::StringArray ordered;
    std::unordered_set<juce::String> aloneHere;

    for (auto& file : files)
    {
        if (filesToScanAloneSet.count (file) > 0)
            aloneHere.insert (file);
        else
            ordered.add (file);
    }

    for (int i = filesToScanAlone.size(); --i >= 0;)
        if (aloneHere.erase (filesToScanAlone[i]) > 0)
            ordered.add (filesToScanAlone[i]);

    return ordered;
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
        // The crash marker holds one path per line; such a path would come back as two wrong
        // ones after a crash.
        if (containsLineBreak (file))
            log ("Left out of the scan (line break in its path): " + escapeLineBreaks (file));
        // The cache and the tracker hold the path, and XML 1.0 has no way to write it.
        else if (! canXmlHold (file))
            log ("Left out of the scan (character XML cannot hold in its path): " + escapeControlCharacters (file));
        else if (isExcluded (file))
            ++excluded;
        else if (! rescanUnchangedFiles && isUnchangedIncompatibleFile (file))
            continue;
        else if (! rescanUnchangedFiles && knownFiles.count (file) > 0 && ! fileTracker.hasChanged (file)
                 && ! records.get (file).attemptDue)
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

bool PluginScanner::keepsCachedPlugins (const juce::String& path, FileStamp stamp) const
{
    bool cached = false;

    readKnownTypes (knownPlugins, [&] (const juce::Array<juce::PluginDescription>& types)
    {
        cached = std::any_of (types.begin(), types.end(),
                              [&] (const juce::PluginDescription& d) { return isSameText (d.fileOrIdentifier, path); });
    });

    if (! cached)
        return false;

    // A file whose descriptions were recorded without a stamp counts as unchanged.
    const auto& stamps = fileTracker.getEntries();
    const auto recorded = stamps.find (path);
    return recorded == stamps.end() || recorded->second == stamp;
}

void PluginScanner::takeOver (const FileInFlight& file)
{
    const auto& name = file.path;

    for (auto& line : file.result->logLines)
        log (line);

    const auto verdict = decideAttempt (describeFacts (file));

    // When a child cannot be started or waited for again, the scan cannot go on.
    if (verdict.action == FileVerdict::Action::scannerFault)
        ++consecutiveScannerFaults;
    else
        consecutiveScannerFaults = 0;

    if (verdict.action == FileVerdict::Action::secondAttempt)
        queue.addSecondAttempt (name);

    if (verdict.action != FileVerdict::Action::scannerFault && verdict.action != FileVerdict::Action::secondAttempt)
        applyVerdict (file, verdict);

    if (onProgress)
        onProgress ((float) queue.getNumFilesDone() / (float) juce::jmax (1, queue.getNumFilesOfFormat()), name);
}

AttemptFacts PluginScanner::describeFacts (const FileInFlight& file) const
{
    const auto& result = *file.result;

    AttemptFacts facts;
    facts.path = file.path;
    facts.formatName = formatManager.getFormat (formatIndex)->getName();
    facts.binary = result.binary;
    facts.scannerFault = result.ending == OutOfProcessScanner::Ending::scannerFault;
    facts.scannedToTheEnd = result.scannedToTheEnd;
    facts.timedOut = result.ending == OutOfProcessScanner::Ending::timedOut;
    facts.attempt = describeAttempt (result);
    facts.hadLongerLimit = file.isRetry;
    facts.stampAtLoad = file.stamp;
    facts.record = records.get (file.path);
    facts.secondAttemptsAllowed = retryTimeoutMs > 0;

    for (auto* description : result.found)
        facts.found.add (*description);

    readKnownTypes (knownPlugins, [&] (const juce::Array<juce::PluginDescription>& types)
    {
        facts.cached = std::any_of (types.begin(), types.end(),
                                    [&] (const juce::PluginDescription& d) { return isSameText (d.fileOrIdentifier, file.path); });
    });

    const auto& stamps = fileTracker.getEntries();

    if (const auto recorded = stamps.find (file.path); recorded != stamps.end())
        facts.recordedStamp = recorded->second;

    return facts;
}

void PluginScanner::applyVerdict (const FileInFlight& file, const FileVerdict& verdict)
{
    const auto& name = file.path;

    for (auto& line : verdict.logLines)
        log (line);

    if (verdict.action == FileVerdict::Action::replaceCached)
    {
        const auto previousDescriptions = takeKnownTypesOfFile (knownPlugins, name);

        for (auto& description : verdict.descriptions)
            addKnownType (knownPlugins, description);

        noteChangedPlugins (name, previousDescriptions, verdict.descriptions, file.stamp);

        // A rescan may have replaced a description where it stood with other details.
        cacheWriter.forgetFile (name);

        // A file that holds what it held before leaves the cache as it was (details that
        // changed in place reach the disk with the next save).
        bool changedCache = verdict.descriptions.size() != previousDescriptions.size();

        for (auto& description : verdict.descriptions)
            changedCache = changedCache || ! std::any_of (previousDescriptions.begin(), previousDescriptions.end(),
                                                          [&] (const juce::PluginDescription& d) { return d.isDuplicateOf (description); });

        if (changedCache)
            saves.noteCacheChanged();
    }

    if (verdict.stamp == FileVerdict::Stamp::set)
    {
        fileTracker.setStamp (name, file.stamp);
        saves.noteTrackerChanged();
    }
    else if (verdict.stamp == FileVerdict::Stamp::forget)
    {
        forgetStamp (name);
    }

    // A record that cannot be written only costs a later scan a decision it could have
    // softened; the scan goes on.
    records.update (name, verdict.record);

    if (verdict.exclusionReason.isNotEmpty())
        addToExcludeList (name, verdict.exclusionReason, file.stamp);

    if (verdict.failure != FileVerdict::Failure::none)
        failedFiles.add ({ name, file.scanOrder, verdict.failure == FileVerdict::Failure::ranWithoutPlugins, file.stamp });
}

bool PluginScanner::isUnchangedIncompatibleFile (const juce::String& path) const
{
    const auto record = records.get (path);
    return record.isIncompatible() && record.incompatibleStamp != FileStamp()
           && record.incompatibleStamp == ScanFileTracker::getCurrentStamp (path);
}

void PluginScanner::forgetOutcomesOfMissingFiles()
{
    const auto missing = pathsOfRecords (records, [] (const juce::String& path, const ScanRecord& record)
    {
        return (record.failed || record.isIncompatible()) && isMissing (juce::File (path));
    });

    updateRecords (missing, [] (ScanRecord& r)
    {
        r.failed = false;
        r.incompatibleReason = {};
        r.incompatibleStamp = {};
        r.lastAttempt = {};
    });
}

void PluginScanner::reportFailedFiles()
{
    // In the order the files were started, whatever order they ended in.
    std::sort (failedFiles.begin(), failedFiles.end(),
               [] (const FailedFile& a, const FailedFile& b) { return a.scanOrder < b.scanOrder; });

    // Only a file that ran to a normal end without a plug-in is excluded: a crash or a hang
    // may be the machine's passing trouble, or a build that the next update mends. Even that
    // exclusion lapses once the file changes.
    for (const auto& failed : failedFiles)
    {
        log ("FAILED: " + failed.path);
        changes.noteFailedFile (failed.path);

        if (failed.ranWithoutPlugins)
            addToExcludeList (failed.path, "no plug-in found", failed.stamp);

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
    saves.noteTrackerChanged();
}

void PluginScanner::handleCrashMarker()
{
    const auto marker = getDataFile (DataFileNames::loadingMarker);
    const auto listFile = getDataFile (DataFileNames::excludeList);
    const auto named = marker.existsAsFile() ? readLoadingMarkerLines (marker) : juce::StringArray();
    const auto namedAlone = named.size() == 1 ? named[0] : juce::String();
    const bool listedBefore = namedAlone.isNotEmpty() && isExcluded (namedAlone);

    // Files named beside others, or one loaded in a child, are scanned first and alone, never
    // blamed: only a file loaded in this process can have ended the scanner.
    const auto strike = namedAlone.isEmpty() ? CrashMarkerStrike::notBlamed
                                             : decideCrashMarkerStrike (records.get (namedAlone),
                                                                        OutOfProcessScanner::isScannedInProcess (namedAlone));

    // A run that died naming anything but a suspect alone (other files, or none between two
    // files) ends that suspect's row: the death it was suspected of is no longer the last.
    if (marker.existsAsFile())
    {
        const auto suspects = pathsOfRecords (records, [&] (const juce::String& path, const ScanRecord& record)
        {
            return record.crashSuspect && ! (path == namedAlone && strike != CrashMarkerStrike::notBlamed);
        });

        updateRecords (suspects, [] (ScanRecord& r) { r.crashSuspect = false; });
    }

    filesToScanAlone = checkForCrashedPlugin (marker, excludeList, listFile, onLog, [&] (const juce::String& path)
    {
        if (strike != CrashMarkerStrike::secondStrike)
            return false;

        // The record before the line, as in addToExcludeList(). It still says suspect until
        // the line is in place, so a scanner killed in between excludes the file next time.
        if (! isExcluded (path) && isValidExcludePath (path))
            updateRecord (path, [&] (ScanRecord& r)
            {
                r.exclusionReason = "crashed a scan";
                r.excludedStamp = ScanFileTracker::getCurrentStamp (path);
            });

        return true;
    });

    filesToScanAloneSet = { filesToScanAlone.begin(), filesToScanAlone.end() };

    if (listedBefore || strike == CrashMarkerStrike::notBlamed)
        return;

    if (isExcluded (namedAlone))
    {
        updateRecord (namedAlone, [&] (ScanRecord& r)
        {
            r.crashSuspect = false;
            r.exclusionReason = "crashed a scan";
            r.excludedStamp = ScanFileTracker::getCurrentStamp (namedAlone);
        });
    }
    else
    {
        updateRecord (namedAlone, [] (ScanRecord& r) { r.crashSuspect = true; });
    }
}

void PluginScanner::reopenChangedExclusions()
{
    const auto listFile = getDataFile (DataFileNames::excludeList);
    ExcludeList listed;
    listed.load (listFile, {});

    const auto exclusions = pathsOfRecords (records, [] (const juce::String&, const ScanRecord& record)
    {
        return record.isExcludedByScanner();
    });

    // The records change after every line is off the list, as each did after its own: a
    // scanner killed in between leaves records that no line backs, which the next scan drops.
    juce::StringArray reopened;

    for (auto& path : exclusions)
    {
        // A file whose line is gone needs no look at the disk.
        const bool stillListed = listed.isExcluded (path);
        const auto now = stillListed ? ScanFileTracker::getCurrentStamp (path) : FileStamp();
        const auto decision = decideScannerExclusion (records.get (path), stillListed, now);

        if (decision == ScannerExclusion::lineGone)
        {
            reopened.add (path);
            continue;
        }

        if (decision == ScannerExclusion::stands
            || ExcludeList::removeFromFile (listFile, path) == ExcludeList::Removal::failed)
            continue;

        log ("Changed since it was excluded, scanning again: " + path);
        reopened.add (path);
    }

    updateRecords (reopened, [] (ScanRecord& r) { r.exclusionReason = {}; r.excludedStamp = {}; });
}

void PluginScanner::removeUnfoundPluginsFromCache()
{
    // Each cached file belongs to the first walked folder it lies in. A folder whose walk
    // found nothing at all (a disk that is not mounted) judges nothing; one that was reached
    // under an earlier path, or whose walk found other files, takes out what it did not find.
    const auto folderOf = [this] (const juce::File& file) -> int
    {
        for (int i = 0; i < walkedPaths.getNumPaths(); ++i)
            if (file.isAChildOf (walkedPaths[i]))
                return i;

        return -1;
    };

    std::vector<int> keptOfEmptyFolder ((size_t) walkedPaths.getNumPaths(), 0);
    juce::StringArray removedFiles;

    for (auto& type : knownPlugins.getTypes())
    {
        const auto& path = type.fileOrIdentifier;

        if (! juce::File::isAbsolutePath (path))
            continue;

        const auto index = folderOf (juce::File (path));

        // A folder gone by now (a disk unmounted during the scan) judges nothing either.
        if (index < 0 || ! walkedPaths[index].isDirectory())
            continue;

        // A file the walk found stays unless it went away during the scan.
        if (candidateFiles.count (path) > 0)
        {
            if (! isMissing (juce::File (path)))
                continue;
        }
        else if (const auto& walk = folderWalks[(size_t) index]; walk.numCandidates == 0 && ! walk.reachedBefore)
        {
            ++keptOfEmptyFolder[(size_t) index];
            continue;
        }

        noteChangedPlugins (path, { type }, {}, {});
        knownPlugins.removeType (type);
        removedFiles.addIfNotAlreadyThere (path);
    }

    for (size_t i = 0; i < keptOfEmptyFolder.size(); ++i)
        if (keptOfEmptyFolder[i] > 0)
            log ("Kept " + juce::String (keptOfEmptyFolder[i]) + " cached plugins of an empty folder: "
                 + walkedPaths[(int) i].getFullPathName());

    for (auto& path : removedFiles)
    {
        cacheWriter.forgetFile (path);
        fileTracker.removeFile (path);

        if (isMissing (juce::File (path)))
            log ("Removed from cache (file no longer exists): " + path);
        else
            log ("Removed from cache (not found under its search folder): " + path);
    }

    // The files are out of the library; how they last loaded no longer tells anything.
    updateRecords (removedFiles, [] (ScanRecord& r) { r.lastAttempt = {}; });
}

void PluginScanner::finishScan()
{
    stopTimer();
    formatRunning = false;
    clearLoadingMarker (getDataFile (DataFileNames::loadingMarker));
    scanning = false;

    removeUnfoundPluginsFromCache();
    reportPluginsWithSameId();
    const auto newPlugins = getNumNewPlugins();

    // Only the files this scan loaded were stamped, as it loaded them: a file in a folder it
    // did not walk keeps the stamp it had, so a change there is still seen later. The last
    // files' results are usually still unsaved here.
    saves.saveAll();
    records.compact();

    // The summary tells a window what hosts now see: with the cache not written, they see
    // what the last summary described.
    if (! saves.hasCacheSaveFailed())
        saveLastScanSummary();

    log ("=== Scan complete ===");
    log ("New plugins found: " + juce::String (newPlugins));
    log ("Total plugins in cache: " + juce::String (knownPlugins.getNumTypes()));
    log ("Failed: " + juce::String (failureCount));
    log ("Output: " + getDataFile (DataFileNames::pluginCache).getFullPathName());

    if (onComplete)
        onComplete (newPlugins, failureCount);
}

void PluginScanner::reportPluginsWithSameId() const
{
    // Both stay cached: which one is the plug-in a host means is the user's call, and a host
    // that creates plug-ins by identifier gets either. The scan names each pair it found or
    // kept a file of, once per pair.
    std::set<std::pair<juce::String, juce::String>> named;

    readKnownTypes (knownPlugins, [&] (const juce::Array<juce::PluginDescription>& types)
    {
        for (auto& twin : findPluginsWithSameId (types))
        {
            const auto& path = types.getReference (twin.index).fileOrIdentifier;

            if (candidateFiles.count (path) == 0)
                continue;

            for (auto& other : twin.otherFiles)
                if (named.insert ({ path, other }).second)
                    log ("Same plug-in ID as " + other + ": " + path);
        }
    });
}

ScanAttempt PluginScanner::describeAttempt (const AttemptResult& result) const
{
    ScanAttempt attempt;
    attempt.startedAt = result.startedAt;
    attempt.durationMs = result.durationMs;
    attempt.detail = result.failureDetail;
    attempt.output = result.output;

    const auto count = result.found.size();

    if (result.binary.kind == PluginBinaryVerdict::Kind::incompatible)
        attempt.outcome = "incompatible (" + result.binary.reason + ")";
    else if (result.binary.kind == PluginBinaryVerdict::Kind::noEntryPoint)
        attempt.outcome = "no " + formatManager.getFormat (formatIndex)->getName() + " entry point";
    else if (! result.scannedToTheEnd)
        attempt.outcome = result.failure.isNotEmpty() ? result.failure : juce::String ("failed");
    else if (count == 0)
        attempt.outcome = "no plug-in found";
    else
        attempt.outcome = "found " + juce::String (count) + (count == 1 ? " plug-in" : " plug-ins");

    return attempt;
}

void PluginScanner::noteChangedPlugins (const juce::String& path, const juce::Array<juce::PluginDescription>& previous,
                                        const juce::Array<juce::PluginDescription>& found, FileStamp stamp)
{
    // Updated: the same plug-in, from a file that changed since it was recorded.
    const auto& stamps = fileTracker.getEntries();
    const auto recorded = stamps.find (path);
    const bool fileChanged = recorded != stamps.end() && stamp != FileStamp() && recorded->second != stamp;
    changes.noteReplaced (path, previous, found, fileChanged);
}

void PluginScanner::saveLastScanSummary()
{
    auto summary = changes.createSummary (knownPlugins);
    const auto file = getDataFile (DataFileNames::lastScan);

    // A scan of given files leaves the rest of the library's last scan as it was.
    if (! givenFiles.isEmpty())
        summary = LastScanSummary::afterScanOfFiles (LastScanSummary::load (file), givenFiles, summary);

    // It only colours a view; the cache and the records hold what matters.
    summary.save (file);
}

int PluginScanner::getNumNewPlugins() const
{
    return changes.countNewPlugins (knownPlugins);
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

void PluginScanner::loadRecords()
{
    const auto file = getDataFile (DataFileNames::scanRecords);

    // Appending to a damaged file would bury the new records behind a line no load gets past.
    if (records.load (file) == ScanRecords::LoadResult::damaged)
        damagedFiles.push_back (moveDamagedFileAside (file, "scan records", onLog));
    else if (const auto dropped = records.getNumDamagedLines(); dropped > 0)
        log ("Dropped " + juce::String (dropped) + " damaged lines of the scan records");
}

void PluginScanner::loadLastScanSummary()
{
    const auto file = getDataFile (DataFileNames::lastScan);
    LastScanSummary summary;

    // A scan of given files merges its summary into this file's: a damaged one would be read
    // as empty and written over.
    if (LastScanSummary::read (file, summary) == StateFileRead::damaged)
        damagedFiles.push_back (moveDamagedFileAside (file, "last scan summary", onLog));
}

juce::String PluginScanner::describeUnreadableGuardFile() const
{
    // These two keep plug-ins from being loaded. Neither may be moved aside like the other
    // files, nor read as empty: either would load what must not be loaded again.
    const std::pair<const char*, const char*> guards[] { { DataFileNames::excludeList, "exclude list" },
                                                         { DataFileNames::loadingMarker, "crash marker" } };

    for (const auto& [name, what] : guards)
    {
        // A folder of the name holds no exclusion; a scan goes on, and fails to write one.
        const auto file = getDataFile (name);

        if (const auto problem = describeUnreadableStateFile (what, file, checkStateFile (file)); problem.isNotEmpty())
            return problem + ": no plug-in is scanned until it can be read";
    }

    return {};
}

void PluginScanner::refuseToStart (const juce::String& reason)
{
    refusal = reason;
    log (reason);
    scanning = false;

    if (onComplete)
        onComplete (0, 0);
}

void PluginScanner::loadFileTracker()
{
    const auto file = getDataFile (DataFileNames::fileTracker);

    if (fileTracker.load (file) == StateFileRead::damaged)
        damagedFiles.push_back (moveDamagedFileAside (file, "scan file tracker", onLog));
}

void PluginScanner::addToExcludeList (const juce::String& path, const juce::String& reason, FileStamp stamp)
{
    // The record goes to disk before the line it explains: a scanner killed between the two
    // leaves a record that no line backs, which the next scan drops (and loads the file
    // again), where a line without its record would pass for the user's own and never lapse.
    // The stamp lets a later scan take the file back once it changed (a fixed version).
    const auto previous = records.get (path);
    updateRecord (path, [&] (ScanRecord& r) { r.exclusionReason = reason; r.excludedStamp = stamp; });
    excludeList.add (path, getDataFile (DataFileNames::excludeList), onLog);

    if (! excludeList.isExcluded (path))
        records.update (path, previous);
}

void PluginScanner::updateRecord (const juce::String& path, const std::function<void (ScanRecord&)>& change)
{
    auto record = records.get (path);
    change (record);

    // A record that cannot be written only costs a later scan a decision it could have
    // softened; the scan goes on.
    records.update (path, record);
}

void PluginScanner::updateRecords (const juce::StringArray& paths, const std::function<void (ScanRecord&)>& change)
{
    std::vector<std::pair<juce::String, ScanRecord>> changed;
    changed.reserve ((size_t) paths.size());

    for (auto& path : paths)
    {
        auto record = records.get (path);
        change (record);
        changed.emplace_back (path, std::move (record));
    }

    // A sync per record would make a start with a million records of vanished files take
    // minutes; the batch waits for the disk once.
    records.updateAll (changed);
}
