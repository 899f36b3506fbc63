#include "scanning/PluginScanner.h"

#include "scanning/OutOfProcessScanner.h"
#include "state/CrashMarker.h"
#include "state/DataFolder.h"
#include "state/FileReplacement.h"

/** What a worker touches besides its AttemptResult. A worker that outlives the engine keeps
    this alive until its file is done.
*/
struct PluginScanner::SharedWithWorkers
{
    ScannerFormats formats = createScannerFormats();
    juce::KnownPluginList knownPlugins;
};

namespace
{
    constexpr int scanTimerPeriodMs = 10;

    // One child that cannot be started may be a passing shortage; two in a row are the
    // machine's state, which every further file would only meet again.
    constexpr int maxConsecutiveScannerFaults = 2;


}

PluginScanner::PluginScanner()
    : shared (std::make_shared<SharedWithWorkers>()),
      formats (shared->formats),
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
    if (ledger.saves.hasUnsavedChanges())
        ledger.saves.saveChanges();

    // A marker this engine never got past is another run's evidence (or one it could not
    // read): it stays for the next scan.
    if (anyScanBegan)
        clearLoadingMarker (getDataFile (DataFileNames::loadingMarker));
}

void PluginScanner::log (const juce::String& message)
{
    if (heldLogLines != nullptr)
    {
        heldLogLines->add (message);
        return;
    }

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
    filesDoneInScan = filesOfScan = 0;
    plannedFormats.clear();
    scanFormats.clear();

    for (const auto& format : formats)
        if (! givenFiles.isEmpty() || isFormatChosen (*format, formatNames))
            scanFormats.push_back (format.get());

    consecutiveScannerFaults = 0;
    ledger.begin();
    queue.parallelFiles = juce::jmax (1, maxParallelFiles);
    queue.keepProcessorsBusy = ! fixedParallelFiles;
    queue.processors = juce::jmax (1, countUsableProcessors());
    queue.firstTimeoutMs = firstTimeoutMs;
    queue.retryTimeoutMs = retryTimeoutMs;
    queue.scannerExecutable = scannerExecutable;

    plan.begin (searchPaths, givenFiles);
    ledger.setSearchOrder (plan.getWalkedPaths());

    // A scanner killed in the middle of a save left its temporary file beside the state file;
    // nothing else writes these files while a scan runs.
    if (getDataFolder() != juce::File())
        for (auto* name : { DataFileNames::pluginCache, DataFileNames::fileTracker, DataFileNames::excludeList,
                            DataFileNames::loadingMarker, DataFileNames::scanRecords, DataFileNames::lastScan,
                            DataFileNames::scanProgress })
            removeLeftoverReplacements (getDataFile (name));

    if (const auto unreadable = describeUnreadableGuardFile(); unreadable.isNotEmpty())
    {
        refuseToStart (unreadable);
        return;
    }

    anyScanBegan = true;

    plan.setFilesToScanAlone (ledger.load());

    log ("=== Starting plugin scan ===");
    log (givenFiles.isEmpty() ? "Search paths:" : "Files:");

    for (auto& path : givenFiles.isEmpty() ? searchPaths : givenFiles)
        log ("  " + path);

    if (givenFiles.isEmpty())
        for (auto& path : searchFoldersNotUtf8)
            log ("Left out of the scan (name is not UTF-8): " + path);

    log ("Already known plugins: " + juce::String (ledger.getInitialPluginCount()));

    planFormats();
    progressFile.begin (getDataFile (DataFileNames::scanProgress), { filesDoneInScan, filesOfScan });
    scanNextFormat();
}

void PluginScanner::planFormats()
{
    // The files of one format are chosen from what the state files say of them, which the
    // formats before it do not touch: a format's files are only its own.
    for (const auto* format : scanFormats)
    {
        PlannedFormat planned;
        heldLogLines = &planned.logLines;

        const auto found = plan.findCandidates (*format);
        ledger.takeOverOtherSpellings (found);
        planned.filesToStart = plan.chooseFilesToScan (*format, found, knownPlugins, rescanUnchangedFiles);

        heldLogLines = nullptr;
        filesOfScan += planned.filesToStart.size();
        plannedFormats.push_back (std::move (planned));
    }
}

void PluginScanner::publishProgress()
{
    progressFile.publish ({ filesDoneInScan, filesOfScan });
}

bool PluginScanner::skipLongestLoading()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! scanning || stopRequested)
        return false;

    return queue.skipLongestLoading().isNotEmpty();
}

void PluginScanner::stopScan()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! scanning)
        return;

    stopRequested = true;
    log ("Stop requested...");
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
        runStopSequence (Ending::stoppedByUser);
        return;
    }

    if (! formatRunning)
        return;

    queue.takeOverFinishedFiles (stopRequested);
    ledger.saves.saveWhenDue();
    progressFile.writeWhenDue();

    if (consecutiveScannerFaults >= maxConsecutiveScannerFaults)
    {
        log ("ERROR: Scanner processes cannot be started or waited for here; the scan cannot go on.");
        runStopSequence (Ending::endedEarly);
        return;
    }

    if (! formatRunning || stopRequested)
        return;

    if (queue.isFormatDone())
    {
        if (queue.startSecondAttempts())
            return;

        failureCount += ledger.reportFailedFiles();
        ++formatIndex;
        scanNextFormat();
        return;
    }

    queue.startFiles();
    queue.reportLongRunningFiles();
}

void PluginScanner::runStopSequence (Ending ending)
{
    stopTimer();
    lastEnding = ending;

    // What the files that finished found is kept; nothing of a file in flight is: its child
    // is ended and its worker left to finish.
    ledger.saves.saveChanges();
    queue.cancel();
    formatRunning = false;
    clearLoadingMarker (getDataFile (DataFileNames::loadingMarker));
    progressFile.clear();
    scanning = false;

    const auto found = getNumNewPlugins();
    log ((ending == Ending::stoppedByUser ? "Scan stopped by user. Found " : "Scan ended early. Found ")
         + juce::String (found) + " new plugins.");

    if (onComplete)
        onComplete (found, failureCount);
}

bool PluginScanner::mustScanAlone (const juce::String& file) const
{
    return plan.mustScanAlone (file);
}

bool PluginScanner::needsLongerLimit (const juce::String& path) const
{
    return needsLongerLimitAtOnce (ledger.getRecords().get (path).lastAttempt, firstTimeoutMs, retryTimeoutMs);
}

bool PluginScanner::mustReadHeader (const juce::String& path, FileStamp stamp) const
{
    // A file that loaded well at this very stamp is loaded again whatever its header seems to
    // say: a reading that contradicts the loader is the reading's mistake.
    return ! ledger.keepsCachedPlugins (path, stamp);
}

void PluginScanner::aboutToLoadInThisProcess()
{
    // A plug-in loaded in this process takes the scanner down if it crashes: what the files
    // before it found must be on disk before the marker names it.
    ledger.saves.saveChanges();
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

    if (onFilesLoadingChanged)
        onFilesLoadingChanged (loadsInThisProcess);
}

void PluginScanner::loadInThisProcessReturned()
{
    if (onLoadInThisProcessReturned)
        onLoadInThisProcessReturned();
}

void PluginScanner::workerCouldNotStart()
{
    log ("ERROR: Could not start a worker thread for the next file.");
    runStopSequence (Ending::endedEarly);
}

//==============================================================================
void PluginScanner::scanNextFormat()
{
    formatRunning = false;
    queue.clear();

    if (formatIndex >= (int) scanFormats.size())
    {
        finishScan();
        return;
    }

    const auto& format = *scanFormats[(size_t) formatIndex];
    auto& planned = plannedFormats[(size_t) formatIndex];
    log ("Scanning for " + format.getName() + " plugins...");

    for (auto& line : planned.logLines)
        log (line);

    queue.beginFormat (format, shared, std::move (planned.filesToStart));
    formatRunning = true;

    startTimer (scanTimerPeriodMs);
    queue.wakeUp();
}

void PluginScanner::takeOver (const FileInFlight& file)
{
    const auto& name = file.path;

    for (auto& line : file.result->logLines)
        log (line);

    const auto facts = describeFacts (file);
    const auto verdict = decideAttempt (facts);

    // When a child cannot be started or waited for again, the scan cannot go on.
    if (verdict.action == FileVerdict::Action::scannerFault)
        ++consecutiveScannerFaults;
    else
        consecutiveScannerFaults = 0;

    // A second attempt is one more file to load: the bar moves on for the first and makes
    // room for the second.
    ++filesDoneInScan;

    if (verdict.action == FileVerdict::Action::secondAttempt)
    {
        ledger.keepEarlierAttempt (name, facts.attempt);
        queue.addSecondAttempt (name);
        ++filesOfScan;
    }

    publishProgress();

    if (verdict.action != FileVerdict::Action::scannerFault && verdict.action != FileVerdict::Action::secondAttempt)
        ledger.applyVerdict (file, verdict);

    if (onProgress)
        onProgress ((float) filesDoneInScan / (float) juce::jmax (1, filesOfScan), name);
}

AttemptFacts PluginScanner::describeFacts (const FileInFlight& file) const
{
    const auto& result = *file.result;

    AttemptFacts facts;
    facts.path = file.path;
    facts.formatName = scanFormats[(size_t) formatIndex]->getName();
    facts.binary = result.binary;
    facts.scannerFault = result.ending == OutOfProcessScanner::Ending::scannerFault;
    facts.scannedToTheEnd = result.scannedToTheEnd;
    facts.holdsNoPlugin = result.scannedToTheEnd && result.holdsNoPlugin && result.found.isEmpty();
    facts.timedOut = result.ending == OutOfProcessScanner::Ending::timedOut;
    facts.attempt = describeAttempt (result);
    facts.skippedByUser = file.skippedByUser;

    if (file.skippedByUser)
        facts.attempt.outcome = "skipped by the user";
    facts.hadLongerLimit = file.isRetry;
    facts.stampAtLoad = file.stamp;
    facts.secondAttemptsAllowed = retryTimeoutMs > 0;

    for (auto* description : result.found)
        facts.found.add (*description);

    ledger.addStateFacts (facts);
    return facts;
}

void PluginScanner::finishScan()
{
    lastEnding = Ending::completed;
    stopTimer();
    formatRunning = false;
    clearLoadingMarker (getDataFile (DataFileNames::loadingMarker));
    progressFile.clear();
    scanning = false;

    juce::StringArray walkedFormats;

    for (const auto* format : scanFormats)
        walkedFormats.add (format->getName());

    ledger.removeUnfoundPluginsFromCache (plan.getWalkedPaths(), plan.getFolderWalks(), plan.getCandidateFiles(),
                                          walkedFormats);
    ledger.reportPluginsWithSameId (plan.getCandidateFiles());
    const auto newPlugins = getNumNewPlugins();
    ledger.finish (givenFiles);

    log ("=== Scan complete ===");
    log ("New plugins found: " + juce::String (newPlugins));
    log ("Total plugins in cache: " + juce::String (knownPlugins.getNumTypes()));
    log ("Failed: " + juce::String (failureCount));
    log ("Output: " + getDataFile (DataFileNames::pluginCache).getFullPathName());

    if (onComplete)
        onComplete (newPlugins, failureCount);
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
        attempt.outcome = "no " + scanFormats[(size_t) formatIndex]->getName() + " entry point";
    else if (! result.scannedToTheEnd)
        attempt.outcome = result.failure.isNotEmpty() ? result.failure : juce::String ("failed");
    else if (count == 0)
        attempt.outcome = result.holdsNoPlugin ? "holds no plug-in"
                          : result.failure.isNotEmpty() ? result.failure
                                                        : juce::String ("no plug-in found");
    else
        attempt.outcome = "found " + juce::String (count) + (count == 1 ? " plug-in" : " plug-ins");

    return attempt;
}

//==============================================================================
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
    lastEnding = Ending::refused;
    refusal = reason;
    log (reason);
    scanning = false;

    if (onComplete)
        onComplete (0, 0);
}

