#include "scanning/ScanQueue.h"

#include "platform/BusyDescendants.h"
#include "state/CrashMarker.h"
#include "state/DataFolder.h"

#include <algorithm>
#include <thread>

namespace
{
    constexpr juce::int64 stillScanningIntervalMs = 10000;

    // Long enough for the window to read the input that queued during such a load, on a busy
    // machine too; only files scanned in this process (shells) wait for it.
    constexpr juce::int64 inputGraceMs = 200;

    juce::int64 millisecondCounter() { return static_cast<juce::int64> (juce::Time::getMillisecondCounter()); }

    /** A worker's whole job: the file's header, then its child, unless the header tells. */
    void runAttempt (AttemptResult& result, const ScannerFormat& format, const juce::String& path, int timeoutMs,
                     bool readHeader, const juce::File& executable)
    {
        using Kind = PluginBinaryVerdict::Kind;

        result.startedAt = juce::Time::currentTimeMillis();
        const auto started = juce::Time::getMillisecondCounterHiRes();

        if (readHeader)
            result.binary = format.inspectPluginFile (path);

        if (result.binary.kind == Kind::incompatible || result.binary.kind == Kind::noEntryPoint)
        {
            result.scannedToTheEnd = true;
        }
        else if (result.binary.kind == Kind::cannotOpen)
        {
            // A file this user may not read (root's modes after an installer) is a setup that a
            // chmod mends, not a file without a plug-in: it fails as a library the child's
            // loader refuses does, in the same words, and is loaded again next time.
            const auto message = format.getPluginLibraryFile (path).getFullPathName() + ": " + result.binary.reason;
            result.logLines.add ("Library could not be opened (" + message + "): " + path);
            result.ending = OutOfProcessScanner::Ending::failed;
            result.failure = "library not opened";
            result.failureDetail = message;
        }
        else
        {
            OutOfProcessScanner scanner ([&result] (const juce::String& line) { result.logLines.add (line); }, executable);
            scanner.setCancellation (result.cancelled);
            scanner.setTimeoutMs (timeoutMs);
            result.scannedToTheEnd = scanner.findPluginTypesFor (format, result.found, path);
            result.ending = scanner.getLastEnding();
            result.holdsNoPlugin = scanner.lastFileHeldNoPlugin();
            result.failure = scanner.getLastFailure();
            result.failureDetail = scanner.getLastFailureDetail();
            result.output = scanner.getLastOutput();

            // A file whose binaries only its data names has them read by its child, which
            // tells what the header read here tells of the other files.
            if (scanner.getLastBinaryVerdict().kind != Kind::unknown)
                result.binary = scanner.getLastBinaryVerdict();
        }

        result.durationMs = juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - started);
    }
}

bool mayStartAnotherFile (int inFlight, int busy, int processors, int most, bool keepProcessorsBusy, bool secondAttempts)
{
    if (! keepProcessorsBusy)
        return inFlight < most;

    const auto always = juce::jmin (processors, most);

    if (inFlight < always)
        return true;

    return ! secondAttempts && inFlight < most && busy >= 0 && busy < processors;
}

ScanQueue::ScanQueue (Listener& listenerToUse, LogFunction logFunction)
    : listener (listenerToUse), log (std::move (logFunction))
{
}

void ScanQueue::clear()
{
    format = nullptr;
    keepAlive.reset();
    retrying = false;
    filesToStart.clear();
    filesToRetry.clear();
    filesDone.clear();
    numFilesOfFormat = numFilesStarted = numFilesDone = nextToTakeOver = 0;
}

void ScanQueue::beginFormat (const ScannerFormat& formatToScan, std::shared_ptr<void> resources,
                             juce::StringArray files)
{
    clear();
    format = &formatToScan;
    keepAlive = std::move (resources);
    filesToStart = std::move (files);
    numFilesOfFormat = filesToStart.size();
}

void ScanQueue::cancel()
{
    for (auto& file : filesInFlight)
    {
        file->result->cancelled->store (true);
        cancelledWorkers.push_back (file->result);
    }

    filesInFlight.clear();
    filesDone.clear();
    filesToStart.clear();
}

bool ScanQueue::hasWorkersOfCancelledFiles()
{
    cancelledWorkers.erase (std::remove_if (cancelledWorkers.begin(), cancelledWorkers.end(),
                                            [] (const auto& result) { return result->finished.load(); }),
                            cancelledWorkers.end());
    return ! cancelledWorkers.empty();
}

std::vector<ScanQueue::LoadingFile> ScanQueue::getFilesLoading() const
{
    const auto now = millisecondCounter();
    std::vector<LoadingFile> loading;

    // A file whose result waits to be taken over has stopped loading.
    for (auto& file : filesInFlight)
        if (! file->result->finished.load() && ! file->skippedByUser)
            loading.push_back ({ file->path, now - file->startTime, file->inProcess });

    std::stable_sort (loading.begin(), loading.end(),
                      [] (const auto& a, const auto& b) { return a.loadingForMs > b.loadingForMs; });
    return loading;
}

juce::String ScanQueue::skipLongestLoading()
{
    FileInFlight* longest = nullptr;

    for (auto& file : filesInFlight)
        if (! file->inProcess && ! file->skippedByUser && ! file->result->finished.load()
            && (longest == nullptr || file->startTime < longest->startTime))
            longest = file.get();

    if (longest == nullptr)
        return {};

    // The worker sees its child ended and finishes; the result then goes the usual way, so
    // that it is taken over in its place in the order.
    longest->skippedByUser = true;
    longest->result->cancelled->store (true);
    return longest->path;
}

void ScanQueue::reportLongRunningFiles()
{
    const auto now = millisecondCounter();

    for (auto& file : filesInFlight)
    {
        const auto elapsed = now - file->startTime;

        if (file->skippedByUser || elapsed < stillScanningIntervalMs || elapsed - file->lastStillScanningReport < stillScanningIntervalMs)
            continue;

        file->lastStillScanningReport = elapsed;
        logTo (log, "Still scanning (" + juce::String (elapsed / 1000) + "s): " + getMarkerDisplayName (file->path));
    }
}

void ScanQueue::startFiles()
{
    // A file scanned alone starts once the files before it are done, and holds back the rest.
    while (! filesToStart.isEmpty() && hasRoomForAnother())
    {
        if (std::any_of (filesInFlight.begin(), filesInFlight.end(), [] (const auto& f) { return f->alone; }))
            return;

        const auto next = filesToStart[filesToStart.size() - 1];
        const bool alone = listener.mustScanAlone (next);

        if (alone && ! (filesInFlight.empty() && filesDone.empty()))
            return;

        filesToStart.removeRange (filesToStart.size() - 1, 1);

        if (! startFile (next, alone))
            return;
    }
}

bool ScanQueue::hasRoomForAnother() const
{
    const auto inFlight = (int) filesInFlight.size();

    // What the children keep busy is only looked at when it decides: below the processors a
    // file starts anyway.
    const bool mustLook = keepProcessorsBusy && inFlight >= juce::jmin (processors, parallelFiles) && inFlight < parallelFiles;
    return mayStartAnotherFile (inFlight, mustLook ? countBusyDescendants() : -1, processors, parallelFiles,
                                keepProcessorsBusy, retrying);
}

void ScanQueue::noteFilesInFlight()
{
    juce::StringArray paths;
    bool loadsInThisProcess = false;

    for (auto& file : filesInFlight)
    {
        paths.add (file->path);
        loadsInThisProcess = loadsInThisProcess || file->inProcess;
    }

    listener.filesInFlightChanged (paths, loadsInThisProcess);
}

bool ScanQueue::startFile (const juce::String& path, bool alone)
{
    auto file = std::make_unique<FileInFlight>();
    file->path = path;
    file->scanOrder = numFilesStarted++;
    file->alone = alone;

    // A file known to need the longer limit gets it at once instead of losing the first limit
    // to a time-out at every scan; that attempt is its last, as a second attempt is.
    file->isRetry = retrying || listener.needsLongerLimit (path);
    file->inProcess = OutOfProcessScanner::isScannedInProcess (path);
    file->startTime = millisecondCounter();
    file->result = std::make_shared<AttemptResult>();

    // Taken before the child loads the file: a file that changes while it is loaded must
    // not pass for unchanged later.
    file->stamp = ScanFileTracker::getCurrentStamp (path);

    const bool readHeader = listener.mustReadHeader (path, file->stamp);

    if (file->inProcess)
        listener.aboutToLoadInThisProcess();

    // On a first scan nothing has created the data folder yet.
    getDataFolder().createDirectory();
    filesInFlight.push_back (std::move (file));
    noteFilesInFlight();

    const auto timeoutMs = filesInFlight.back()->isRetry ? retryTimeoutMs : firstTimeoutMs;

    auto worker = [result = filesInFlight.back()->result, resources = keepAlive, format = format, path, timeoutMs,
                   readHeader, executable = scannerExecutable, wake = wakeUp]() mutable
    {
        runAttempt (*result, *format, path, timeoutMs, readHeader, executable);

        // The format belongs to the shared resources: they go once it is no longer used.
        resources.reset();
        result->finished.store (true);

        // The result is taken over at once instead of on the next tick.
        if (wake)
            wake();
    };

    try
    {
        std::thread (std::move (worker)).detach();
    }
    catch (const std::system_error&)
    {
        filesInFlight.back()->result->finished.store (true);
        filesInFlight.pop_back();
        noteFilesInFlight();
        listener.workerCouldNotStart();
        return false;
    }

    return true;
}

bool ScanQueue::startSecondAttempts()
{
    if (retrying || filesToRetry.isEmpty())
        return false;

    retrying = true;
    const auto seconds = juce::String (retryTimeoutMs / 1000) + "s";

    for (auto& path : filesToRetry)
        logTo (log, "Trying again with a longer limit (" + seconds + "): " + path);

    // In the order they were first started: the last one goes first.
    for (int i = filesToRetry.size(); --i >= 0;)
        filesToStart.add (filesToRetry[i]);

    numFilesOfFormat += filesToRetry.size();
    filesToRetry.clear();

    startFiles();
    return true;
}

void ScanQueue::takeOverFinishedFiles (bool stopping)
{
    bool inFlightChanged = false;

    const auto now = millisecondCounter();

    for (auto it = filesInFlight.begin(); it != filesInFlight.end();)
    {
        auto& file = **it;

        // A plug-in loaded in this process held the message thread: the clicks and keys that
        // queued up meanwhile (Stop, closing the window) are dispatched before its result is
        // taken over, so that a stop made during the load is a stop.
        if (file.inProcess && file.result->finished.load() && file.seenFinishedAt == 0)
            file.seenFinishedAt = now;

        const bool ready = ! file.inProcess || (file.seenFinishedAt != 0 && now - file.seenFinishedAt >= inputGraceMs);

        // On every tick of the grace, not once: a front end's reading of its input may be
        // held up again by what it does meanwhile (painting).
        if (file.inProcess && file.seenFinishedAt != 0 && ! ready)
            listener.loadInThisProcessReturned();

        if (file.result->finished.load() && ready)
        {
            const auto order = (*it)->scanOrder;
            filesDone[order] = std::move (*it);
            it = filesInFlight.erase (it);
            inFlightChanged = true;
        }
        else
        {
            ++it;
        }
    }

    if (! inFlightChanged)
        return;

    // The next files start before these results are taken over: their children load while
    // this thread records, logs and saves what the last ones found. (A file scanned alone
    // waits for that: what the files before it found must be on disk first.)
    const auto startedBefore = numFilesStarted;

    if (! stopping)
        startFiles();

    // Starting a file tells of the files in flight, which then no longer hold the finished ones.
    if (numFilesStarted == startedBefore)
        noteFilesInFlight();

    // In the order the files were started, whatever order they ended in, so that the cache,
    // the log and the exclude list do not depend on which child was quicker.
    for (auto next = filesDone.find (nextToTakeOver); next != filesDone.end(); next = filesDone.find (nextToTakeOver))
    {
        const auto file = std::move (next->second);
        filesDone.erase (next);
        ++nextToTakeOver;
        ++numFilesDone;
        listener.takeOver (*file);
    }
}
