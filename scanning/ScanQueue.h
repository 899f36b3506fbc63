#pragma once

#include "scanning/OutOfProcessScanner.h"
#include "scanning/PluginBinary.h"
#include "scanning/ScannerFormat.h"
#include "state/LogFunction.h"
#include "state/ScanFileTracker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

/** Whether another file may start beside the `inFlight` ones. Up to `processors` always;
    beyond that, when `keepProcessorsBusy` is set, only while the children in flight keep fewer
    than `processors` busy (`busy`, on a processor, waiting for one or for the disk; -1 where
    that cannot be told, which holds the files at `processors`), and never more than `most`.
    Without it, `most` files at once, fixed.

    CPU-bound plug-ins cannot starve each other into their time limits: a file starts beyond
    the processors only when a processor is idle, and however the plug-ins in flight then
    behave, at most `most` (twice the processors by default) share them, so each gets at
    least half a processor; one that timed out so gets its second attempt with the longer
    limit, and second attempts (`secondAttempts`) never go beyond the processors.
*/
bool mayStartAnotherFile (int inFlight, int busy, int processors, int most, bool keepProcessorsBusy, bool secondAttempts);

/** One file's attempt, written by its worker and read on the message thread once `finished`
    is set.
*/
struct AttemptResult
{
    std::atomic<bool> finished { false };

    /** Set when the result is no longer wanted: the child is ended at once. */
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>> (false);

    /** What the file's header said, when the worker read it; a file that cannot load here or
        exports no entry point is not loaded at all.
    */
    PluginBinaryVerdict binary;

    bool scannedToTheEnd = false;
    bool holdsNoPlugin = false; ///< see OutOfProcessScanner::lastFileHeldNoPlugin
    OutOfProcessScanner::Ending ending = OutOfProcessScanner::Ending::scanned;
    juce::OwnedArray<juce::PluginDescription> found;

    /** When the worker started on the file (ms since 1970), how long it took, and how the
        load failed and what the plug-in printed (see OutOfProcessScanner).
    */
    juce::int64 startedAt = 0;
    int durationMs = 0;
    juce::String failure, failureDetail;
    juce::StringArray output;

    /** The out-of-process scanner's lines about the file, logged when the result is taken
        over, so that the lines of files scanned side by side never interleave.
    */
    juce::StringArray logLines;
};

/** A file being scanned. */
struct FileInFlight
{
    juce::String path;
    int scanOrder = 0;        ///< its place in the order the format's files were started
    bool alone = false;
    bool isRetry = false;     ///< it has the longer limit, and no further attempt
    bool inProcess = false;
    bool skippedByUser = false; ///< the user ended its attempt (see ScanQueue::skipLongestLoading)
    juce::int64 seenFinishedAt = 0;
    FileStamp stamp;          ///< the file's stamp just before it was loaded
    juce::int64 startTime = 0;
    juce::int64 lastStillScanningReport = 0;
    std::shared_ptr<AttemptResult> result;
};

/** The files of one format on their way through a scan: which are waiting, which are in
    flight (up to a number, each on a short-lived detached worker thread that hands the file
    to an OutOfProcessScanner of its own), which must run alone, the second attempts, and the
    order in which results are taken over: the order the files were started in, whatever
    order they ended in, so that the cache and the log end up as a scan of one file at a
    time leaves them. It knows files and workers, not what a result means; its listener does.

    Runs on the message thread; a worker that ends calls the wake-up function it was given,
    on its own thread.
*/
class ScanQueue final
{
public:
    struct Listener
    {
        virtual ~Listener() = default;

        /** Whether the file must be loaded with nothing else in flight. */
        virtual bool mustScanAlone (const juce::String& path) const = 0;

        /** Whether the file gets the longer limit at once. */
        virtual bool needsLongerLimit (const juce::String& path) const = 0;

        /** Whether the file's header is read before the load (see inspectPluginFile). */
        virtual bool mustReadHeader (const juce::String& path, FileStamp stamp) const = 0;

        /** A file is about to be loaded in this process: what must be on disk before, is. */
        virtual void aboutToLoadInThisProcess() = 0;

        /** The files in flight changed: these are loading now. */
        virtual void filesInFlightChanged (const juce::StringArray& paths, bool loadsInThisProcess) = 0;

        /** The file's result, in the order the files were started. */
        virtual void takeOver (const FileInFlight& file) = 0;

        /** A file loaded in this process has returned, and its result waits for the input
            that queued up meanwhile to be read.
        */
        virtual void loadInThisProcessReturned() = 0;

        /** No worker thread could be started: the scan cannot go on. */
        virtual void workerCouldNotStart() = 0;
    };

    ScanQueue (Listener& listener, LogFunction log);

    /** The settings of a scan, read as it starts (see mayStartAnotherFile). */
    int parallelFiles = 1;
    bool keepProcessorsBusy = false;
    int processors = 1;
    int firstTimeoutMs = 8000;
    int retryTimeoutMs = 30000;
    juce::File scannerExecutable;

    /** Called by each worker once its result is written, on the worker's thread. */
    std::function<void()> wakeUp;

    /** Forgets the last format's files and counts (there are none in flight). */
    void clear();

    /** Starts a format's files, the last one first; `keepAlive` is what the workers must keep
        alive as long as they use the format.
    */
    void beginFormat (const ScannerFormat& format, std::shared_ptr<void> keepAlive, juce::StringArray filesToStart);

    /** Every file of the format has been taken over (second attempts included). */
    bool isFormatDone() const noexcept { return filesToStart.isEmpty() && filesInFlight.empty() && filesDone.empty(); }

    /** The file gets a second attempt, with the longer limit, after the format's other files. */
    void addSecondAttempt (const juce::String& path) { filesToRetry.add (path); }

    /** Starts the second attempts, once; false when there is none (left). */
    bool startSecondAttempts();

    /** Starts files while there is room. */
    void startFiles();

    /** Takes the results of the files that ended over, in order; starts the next files first
        unless the scan is stopping.
    */
    void takeOverFinishedFiles (bool stopping);

    /** Logs a file that has been loading for long, every ten seconds. */
    void reportLongRunningFiles();

    /** Ends every child at once and forgets the files; their workers are left to finish. */
    void cancel();

    /** A file in flight, as a front end shows it. */
    struct LoadingFile
    {
        juce::String path;
        juce::int64 loadingForMs = 0;
        bool inThisProcess = false;
    };

    /** The files loading now, the one loading longest first. */
    std::vector<LoadingFile> getFilesLoading() const;

    /** Ends the child of the file that has been loading longest, as a time-out would; its
        result is taken over as skipped by the user. Returns the file's path, or nothing when
        no file loads in a child (one loaded in this process cannot be ended).
    */
    juce::String skipLongestLoading();

    /** True while a worker of a cancelled file may still be busy with its file. */
    bool hasWorkersOfCancelledFiles();

    int getNumFilesOfFormat() const noexcept { return numFilesOfFormat; }
    int getNumFilesDone() const noexcept { return numFilesDone; }
    int getNumFilesInFlight() const noexcept { return (int) filesInFlight.size(); }

private:
    bool startFile (const juce::String& path, bool alone);
    bool hasRoomForAnother() const;
    void noteFilesInFlight();

    Listener& listener;
    LogFunction log;

    const ScannerFormat* format = nullptr;
    std::shared_ptr<void> keepAlive;

    /** The format's files not started yet; the next one is the last. */
    juce::StringArray filesToStart;
    int numFilesOfFormat = 0;
    int numFilesStarted = 0;
    int numFilesDone = 0;

    /** Files of this format that timed out, for a second attempt. */
    juce::StringArray filesToRetry;
    bool retrying = false;

    std::vector<std::unique_ptr<FileInFlight>> filesInFlight;

    /** Files done but not taken over yet, by the order they were started in: a result waits
        until every file started before it has been taken over.
    */
    std::map<int, std::unique_ptr<FileInFlight>> filesDone;
    int nextToTakeOver = 0;

    /** Results of cancelled files, whose workers may still be busy. */
    std::vector<std::shared_ptr<AttemptResult>> cancelledWorkers;
};
