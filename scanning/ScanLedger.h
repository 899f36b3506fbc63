#pragma once

#include "scanning/FileVerdict.h"
#include "scanning/LibrarySaves.h"
#include "scanning/SameFileFinder.h"
#include "scanning/ScanChanges.h"
#include "scanning/ScanQueue.h"
#include "scanning/SearchFolderWalk.h"
#include "state/DamagedStateFile.h"
#include "state/ExcludeList.h"
#include "state/LogFunction.h"
#include "state/PluginCacheWriter.h"
#include "state/ScanFileTracker.h"
#include "state/ScanRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <unordered_set>
#include <vector>

/** The state a scan changes, and the one place that applies what a scan decides to it: the
    plug-in cache, the file tracker, the per-file records, the exclude list and the summary of
    the scan, with the rules about their order on disk (a record before the line it explains,
    the cache before the tracker; see LibrarySaves for when they are written).

    Everything runs on the message thread.
*/
class ScanLedger final
{
public:
    ScanLedger (juce::KnownPluginList& cache, LogFunction log);

    //==============================================================================
    /** A new scan: nothing of it is damaged, failed or unsaved yet. */
    void begin();

    /** Reads the state files as a scan starts, and takes what they say into account: damaged
        ones moved aside, the scanner's exclusions of files that changed lifted, outcomes of
        files that are gone forgotten, the crash marker's file excluded or suspected, excluded
        plug-ins taken out of the cache. Returns the files the crash marker names, to be
        scanned first and alone, in its order.
    */
    juce::StringArray load();

    //==============================================================================
    /** What the state files know of the file, into the facts of its attempt: its record, its
        stamp, and, for an attempt that failed or found nothing, whether the cache held it.
    */
    void addStateFacts (AttemptFacts& facts) const;

    /** The folders of the scan in their order, which decides which of two files declaring
        one plug-in identifier the cache takes it from (see comesFirstInSearchOrder).
    */
    void setSearchOrder (const juce::FileSearchPath& folders) { searchOrder = folders; }

    /** Applies the verdict on the file's attempt. */
    void applyVerdict (const FileInFlight& file, const FileVerdict& verdict);

    /** Keeps an attempt that a second one follows in this scan, for the facts of that one
        (see addStateFacts), so that the file's record tells both.
    */
    void keepEarlierAttempt (const juce::String& path, const ScanAttempt& attempt);

    /** Puts the failed files of the format in the log ("FAILED: "), in the order they were
        started, and excludes those that ran without a plug-in. Returns how many there were.
    */
    int reportFailedFiles();

    /** Files the walk found under another spelling than the state files know them by (see
        SameFileFinder) take their entries, stamp, record and exclusion along.
    */
    void takeOverOtherSpellings (const juce::StringArray& found);

    /** The end of a complete scan of folders: what the walks of the given formats no longer
        found leaves the cache, but for the plug-ins of a folder whose walk found nothing at
        all. The plug-ins of formats the scan did not walk stay.
    */
    void removeUnfoundPluginsFromCache (const juce::FileSearchPath& walkedPaths,
                                        const std::vector<SearchFolderWalk>& folderWalks,
                                        const std::unordered_set<juce::String>& candidateFiles,
                                        const juce::StringArray& walkedFormats);

    /** Logs the pairs of files whose plug-ins claim one ID, among the files of this scan. */
    void reportPluginsWithSameId (const std::unordered_set<juce::String>& candidateFiles) const;

    /** Writes everything that is left, then the summary unless the cache could not be
        written. A scan of given files keeps the rest of the last scan's summary.
    */
    void finish (const juce::StringArray& givenFiles);

    //==============================================================================
    /** The cache held descriptions of the file, recorded at this stamp (or without one). */
    bool keepsCachedPlugins (const juce::String& path, FileStamp stamp) const;

    /** The file was found incompatible at the stamp it has now. */
    bool isUnchangedIncompatibleFile (const juce::String& path) const;

    bool isExcluded (const juce::String& fileOrIdentifier) const { return excludeList.isExcluded (fileOrIdentifier); }
    const ScanFileTracker& getFileTracker() const noexcept { return fileTracker; }
    const ScanRecords& getRecords() const noexcept { return records; }
    const std::vector<DamagedFileReport>& getDamagedFiles() const noexcept { return damagedFiles; }

    int getInitialPluginCount() const noexcept { return changes.getInitialCount(); }
    int getNumNewPlugins() const;

    bool hasSaveFailed() const noexcept
    {
        return saves.hasCacheSaveFailed() || saves.hasTrackerSaveFailed() || excludeList.hasWriteFailed();
    }

    LibrarySaves saves;

private:
    void log (const juce::String& message) const { logTo (logFunction, message); }

    /** The plug-in file the entry came from (see ScanRecords::getPluginFile). */
    juce::String fileOf (const juce::PluginDescription& entry) const { return records.getPluginFile (entry.fileOrIdentifier); }
    PluginFileOf pluginFileOf() const
    {
        return [this] (const juce::String& fileOrIdentifier) { return records.getPluginFile (fileOrIdentifier); };
    }

    /** Takes the file's plug-ins that name it by an identifier off its record, once the
        cache no longer holds them.
    */
    void forgetPluginIdentifiers (const juce::StringArray& paths);

    void loadPluginCache();
    void loadRecords();
    void loadLastScanSummary();
    void loadFileTracker();
    void reopenChangedExclusions();
    void forgetOutcomesOfMissingFiles();
    juce::StringArray handleCrashMarker();
    void removeExcludedPluginsFromCache();
    void collectKnownPaths();
    void moveFileState (const juce::String& from, const juce::String& to);
    void forgetStamp (const juce::String& path);
    void addToExcludeList (const juce::String& path, const juce::String& reason, FileStamp stamp);
    void updateRecord (const juce::String& path, const std::function<void (ScanRecord&)>& change);
    /** updateRecord() for each of the files (each at most once), with one write for them all. */
    void updateRecords (const juce::StringArray& paths, const std::function<void (ScanRecord&)>& change);
    void settleSameIdentifiers (const juce::String& path, juce::Array<juce::PluginDescription>& found, ScanRecord& record);
    void noteChangedPlugins (const juce::String& path, const juce::Array<juce::PluginDescription>& previous,
                             const juce::Array<juce::PluginDescription>& found, FileStamp stamp);
    void saveLastScanSummary (const juce::StringArray& givenFiles);

    juce::KnownPluginList& knownPlugins;
    LogFunction logFunction;

    ExcludeList excludeList;
    SameFileFinder sameFiles;
    ScanFileTracker fileTracker;
    ScanRecords records;
    PluginCacheWriter cacheWriter;

    std::vector<DamagedFileReport> damagedFiles;

    /** A file of the current format that failed. */
    struct FailedFile
    {
        juce::String path;
        int scanOrder;          ///< its place in the order the format's files were started
        bool ranWithoutPlugins; ///< the child ended normally but described nothing
        FileStamp stamp;        ///< the file's stamp when it was loaded
        juce::String exclusionReason; ///< for a file that ran without plug-ins: what the attempt found
    };

    juce::Array<FailedFile> failedFiles;

    /** The attempts of this scan that a second attempt on their file follows, by file. */
    std::map<juce::String, std::vector<ScanAttempt>> earlierAttempts;

    /** What this scan changed, for the summary of the last scan. */
    ScanChanges changes;

    juce::FileSearchPath searchOrder;
};
