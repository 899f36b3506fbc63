#pragma once

#include "platform/RunningExecutable.h"
#include "platform/UsableProcessors.h"
#include "scanning/FileVerdict.h"
#include "scanning/ScannerFormat.h"
#include "scanning/ScanLedger.h"
#include "scanning/ScanPlan.h"
#include "scanning/ScanProgressPublisher.h"
#include "scanning/ScanQueue.h"
#include "state/DamagedStateFile.h"
#include "state/ScanRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

/** Runs one scan: from startScan() with a list of search folders to the summary, or to a stop.

    A scan walks the formats (VST, then VST3). For each it collects the candidate files, drops
    excluded ones and known unchanged ones, and scans the rest, up to maxParallelFiles at
    once, each on a short-lived detached worker thread that hands the file to an
    OutOfProcessScanner of its own. A worker that ends wakes the engine on the message thread,
    which takes its result over (its log lines, then what it found) and starts the next file
    at once; a 10 ms timer does the rest (a stop, the report on a file that takes long).

    The crash marker names every file in flight. A file that a previous scanner was loading
    when it died is scanned first in the next scan, alone, so that the marker names it alone
    if the scanner dies again. Only a file scanned inside this process (a shell, always
    scanned alone) can take the scanner down: such a file named alone twice in a row is
    excluded, where one loaded in a child never is, since its crash would only have ended its
    child.

    The cache follows the files, but no single failed attempt takes away what a good one
    found: a file that is scanned again keeps only the descriptions that this scan finds in
    it, unless the attempt failed (a crash, a time-out, a child that cannot start, or no
    description) on a file that has not changed since its descriptions were recorded; those
    are kept and the file is tried again by the next scan. A file that timed out is tried once
    more with a longer limit after the format's other files, and a file that needed it last
    time gets the longer limit at once. A scan that
    completes removes the descriptions of files that a search folder's walk no longer finds,
    unless the walk found nothing at all there (a disk that is not mounted). A candidate
    whose path holds a line break is left out, since the crash marker holds one path per
    line, and so is one whose path holds a character that XML 1.0 cannot hold, since the
    cache names it; such characters in what a plug-in says of itself become U+FFFD.

    Before a new or changed file is loaded, its worker reads the header of the library the
    format would load: a file built for another processor or system is logged as incompatible
    and never loaded, nor excluded, and passed over without a word until it changes; a library
    that exports none of the format's entry points is logged and excluded. Neither counts as
    failed. A header that cannot be read with confidence leaves the file to its child.

    Results are taken over in the order the files were started, so the cache and the log end
    up as a scan of one file at a time leaves them.

    Everything but the workers runs on the message thread, and so do all three callbacks.
*/
class PluginScanner final : private juce::Timer,
                            private ScanQueue::Listener
{
public:
    PluginScanner();

    /** Stops the timer, waits at most 2 s for a running worker and deletes the crash marker.
        A worker still running after that keeps what it uses alive on its own, and its log
        lines go nowhere.
    */
    ~PluginScanner() override;

    /** Fraction (0 to 1) of the scan's files done (see getNumFilesDoneInScan), and the file
        just scanned.
    */
    std::function<void (float, const juce::String&)> onProgress;

    /** One log line, without a line end. May be called on the worker thread. */
    std::function<void (const juce::String&)> onLog;

    /** End of a scan: new plug-ins found, failed files (those that crashed, timed out, could
        not be opened or gave no description). A file whose header shows that it cannot load
        here, or that it exports no entry point, is no failure: it is never loaded. hasSaveFailed()
        tells whether its results reached the disk. A child that could not be started or waited for is no file's
        failure; two in a row end the scan early ("Scan ended early. Found ...").
    */
    std::function<void (int, int)> onComplete;

    /** The program started as the scan child; the running executable unless a front end
        says otherwise.
    */
    juce::File scannerExecutable = getRunningExecutable();

    /** How many files are scanned at once, each in a child process of its own. With 1 the
        files go one after another. Read when a scan starts.
    */
    int maxParallelFiles = 1;

    /** With it set, maxParallelFiles files are in flight whatever they do (a command line's
        --jobs N); by default as many as keep the processors busy, up to maxParallelFiles (see
        mayStartAnotherFile in ScanQueue.h). Read when a scan starts.
    */
    bool fixedParallelFiles = false;

    /** What a front end scans with unless told otherwise: at most twice the processors this
        process may use. Many plug-ins sleep while they load (a thread that waits, a licence
        check), so one file per processor leaves processors idle; the engine starts files
        beyond the processors only while its children leave one idle.
    */
    static int getDefaultParallelFiles() { return 2 * juce::jmax (1, countUsableProcessors()); }

    /** The names of the formats a scan walks (see createScannerFormats); it walks them in the
        formats' own order, and leaves what the cache and the state files hold of the others as
        it is. Empty: those scanned by default (see getDefaultFormatNames). Read when a scan
        starts.
    */
    juce::StringArray formatNames;

    /** When set, files the tracker knows as unchanged are scanned again too; excluded files
        still stay out.
    */
    bool rescanUnchangedFiles = false;

    /** The time a file's child gets on its first attempt. */
    int firstTimeoutMs = 8000;

    /** The time a file that timed out gets on its second attempt, and the time a file whose
        last good attempt needed more than the first limit gets at once; 0 for no second attempt.
    */
    int retryTimeoutMs = 30000;

    /** Polled on the message thread before each step of a scan: once it answers true, the scan
        stops as through stopScan(). A front end whose stop requests arrive outside the message
        loop (a signal) sets it, so that a request made while a file loads in this process is
        honoured the moment the load returns, before anything else happens.
    */
    std::function<bool()> isStopRequested;

    /** Called on the message thread as soon as a plug-in loaded in this process (a shell) has
        returned, and on every tick until its result is taken over. The load held the message thread; a window
        uses this to make sure the input that queued up meanwhile (Stop, closing) is read at
        once, so that a stop made during the load is a stop.
    */
    std::function<void()> onLoadInThisProcessReturned;

    /** Called on the message thread whenever files start or stop loading, before a file
        that loads in this process holds the thread (see getFilesLoading): a window updates
        what it shows of them while it still can.
    */
    std::function<void (bool loadsInThisProcess)> onFilesLoadingChanged;

    /** Search folders that a front end was given but cannot give to startScan(), because their
        names are not UTF-8 (an argument, an entry of VST_PATH), as escaped paths (see
        escapeBytesThatAreNotUtf8). Each scan of folders names them in its log as left out, with
        the line the walk gives a name that is not UTF-8. Read when a scan starts.
    */
    juce::StringArray searchFoldersNotUtf8;

    /** Starts a scan of the folders, on the message thread. Does nothing while a scan runs,
        or while a worker of a stopped scan is still busy with its file.
    */
    void startScan (const juce::StringArray& paths);

    /** Starts a scan of just these plug-in files (files, VST3 or LV2 bundles), on the message
        thread, as startScan() does for folders: excluded files stay out, unchanged ones too
        unless rescanUnchangedFiles is set, and no cached plug-in of another file is removed.
        Each file is scanned as its own format's, chosen in formatNames or not: a file named
        is a file asked for (a row of the library scanned again).
    */
    void startScanOfFiles (const juce::StringArray& files);

    /** Asks the running scan to stop; it ends on the next timer tick, and every child still
        running is ended.
    */
    void stopScan();

    /** True from startScan() until the scan has completed or its stop took effect. */
    bool isScanning() const noexcept { return scanning; }

    /** The current format's files to scan, those taken over so far, and those in flight. */
    int getNumFilesOfFormat() const noexcept { return queue.getNumFilesOfFormat(); }
    int getNumFilesDone() const noexcept { return queue.getNumFilesDone(); }
    int getNumFilesInFlight() const noexcept { return queue.getNumFilesInFlight(); }

    /** The files of the whole scan taken over so far and the files it loads: every format's
        files that are to be loaded, each second attempt counted as a file of its own once it
        is due. The first reaches the second only as the scan ends.
    */
    int getNumFilesDoneInScan() const noexcept { return filesDoneInScan; }
    int getNumFilesOfScan() const noexcept { return filesOfScan; }

    using LoadingFile = ScanQueue::LoadingFile;

    /** The files loading now, the one loading longest first. */
    std::vector<LoadingFile> getFilesLoading() const { return queue.getFilesLoading(); }

    /** Ends the attempt of the file that has been loading longest in a child, as a time-out
        with no second attempt would: the file is failed for this scan, keeps what the cache
        holds of it, is loaded again by the next scan and is never excluded for it. The log
        says "Skipped by the user: " and the path. False when no file loads in a child: one
        loaded in this process cannot be ended.
    */
    bool skipLongestLoading();

    /** The number of entries the list held when the scan started (after exclusions). */
    int getInitialPluginCount() const noexcept { return ledger.getInitialPluginCount(); }

    /** The entries in the list now that it did not hold when the scan started: a plug-in that
        was added and removed again in the same scan does not count.
    */
    int getNumNewPlugins() const { return ledger.getNumNewPlugins(); }

    /** True when the plug-in cache or the file tracker could not be written at its latest save
        in this scan, or a file could not be added to the exclude list, so what the scan found
        is not (all) on disk. Each such failure was logged with an "ERROR: " line.
    */
    bool hasSaveFailed() const noexcept { return ledger.hasSaveFailed(); }

    /** The state files this scan found damaged when it started, each moved aside (or, when
        that failed, left where it was) and logged. The scan went on as if each were empty.
        It takes the front end to hold the data folder's lock, as every scan must.
    */
    const std::vector<DamagedFileReport>& getDamagedFiles() const noexcept { return ledger.getDamagedFiles(); }

    /** Why the last scan did not start, as its one log line said ("ERROR: ..."); empty when it
        started. A scan does not start while the exclude list or the crash marker is there but
        cannot be read; it then completes at once with nothing found.
    */
    const juce::String& getRefusal() const noexcept { return refusal; }

    /** How the last scan ended: it went through every format, the user stopped it, it ended
        early (children could not be started, or no worker thread), or it never began.
    */
    enum class Ending
    {
        completed,
        stoppedByUser,
        endedEarly,
        refused
    };

    Ending getLastEnding() const noexcept { return lastEnding; }

    /** The per-file records as this scan left them. */
    const ScanRecords& getRecords() const noexcept { return ledger.getRecords(); }

private:
    struct SharedWithWorkers;

    std::shared_ptr<SharedWithWorkers> shared;

public:
    /** The formats, in the order a scan walks them (see createScannerFormats). */
    const ScannerFormats& formats;

    /** The known plug-ins: loaded from the cache at the start, extended by the scan as it
        takes each file's result over.
    */
    juce::KnownPluginList& knownPlugins;

private:
    void beginScan (const juce::StringArray& paths);
    void timerCallback() override;
    void advance();

    // What the queue asks of the engine.
    bool mustScanAlone (const juce::String& file) const override;
    bool needsLongerLimit (const juce::String& path) const override;
    bool mustReadHeader (const juce::String& path, FileStamp stamp) const override;
    void aboutToLoadInThisProcess() override;
    void filesInFlightChanged (const juce::StringArray& paths, bool loadsInThisProcess) override;
    void takeOver (const FileInFlight& file) override;
    void loadInThisProcessReturned() override;
    void workerCouldNotStart() override;

    void runStopSequence (Ending ending);
    void planFormats();
    void scanNextFormat();
    void publishProgress();
    AttemptFacts describeFacts (const FileInFlight& file) const;
    ScanAttempt describeAttempt (const AttemptResult& result) const;
    void finishScan();

    void log (const juce::String& message);

    /** What each format loads, chosen when the scan starts so that the scan's files are
        counted from its start, and the lines the choice logged, which go to the log when the
        format's turn comes, where they always stood.
    */
    struct PlannedFormat
    {
        juce::StringArray filesToStart;
        juce::StringArray logLines;
    };

    std::vector<PlannedFormat> plannedFormats;

    /** The formats this scan walks, in their order; plannedFormats follows it. */
    std::vector<const ScannerFormat*> scanFormats;
    juce::StringArray* heldLogLines = nullptr;
    juce::String describeUnreadableGuardFile() const;
    void refuseToStart (const juce::String& reason);

    ScanLedger ledger { knownPlugins, [this] (const juce::String& message) { log (message); } };
    ScanPlan plan { ledger, [this] (const juce::String& message) { log (message); } };
    ScanQueue queue { *this, [this] (const juce::String& message) { log (message); } };
    bool scanning = false;
    bool stopRequested = false;
    bool formatRunning = false;
    int formatIndex = 0;
    int failureCount = 0;
    int filesDoneInScan = 0, filesOfScan = 0;
    int consecutiveScannerFaults = 0;
    ScanProgressPublisher progressFile;
    juce::String refusal;
    Ending lastEnding = Ending::completed;
    bool anyScanBegan = false;
    juce::StringArray searchPaths;
    /** The files a scan of given files scans; empty for a scan of folders. */
    juce::StringArray givenFiles;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginScanner)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginScanner)
};
