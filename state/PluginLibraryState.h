#pragma once

#include "state/LogFunction.h"
#include "state/ExcludeList.h"
#include "state/LastScanSummary.h"
#include "state/LibraryUndo.h"
#include "state/ScanFileTracker.h"
#include "state/ScanRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <string>
#include <vector>

/** One row of the plug-in library: a cached plug-in with its file's status, or a plug-in file
    that the cache holds nothing of (excluded, failed, incompatible).
*/
struct PluginLibraryRow
{
    juce::String name, format, vendor, category;
    /** "OK", "New", "Updated", "Failed", "Excluded", "Incompatible", "Removed", "Unavailable",
        "Duplicate (same plug-in URI as /usr/lib/lv2/x.lv2)" (another bundle's copy is cached),
        with the reason in parentheses where one is known: "Excluded (crashed a scan)",
        "Excluded (by you)", "Failed (timed out, kept)", "Failed (crashed, signal 11)". "New",
        "Updated" and "Removed" tell what the most recent completed scan did. A cached plug-in
        whose ID a plug-in of another file claims too (see findPluginsWithSameId) names that
        file after any other reason: "OK (same ID as B.so)", "Failed (kept; same ID as B.so)".
    */
    juce::String status;
    juce::String file;
    /** PluginDescription::createIdentifierString() of the row's plug-in; empty for a file
        the cache holds nothing of.
    */
    juce::String identifier;
    bool isExcluded = false;

    /** What the cache holds of the row's plug-in beyond its columns; only for a cached one. */
    bool isCachedPlugin = false;
    juce::String version;
    int numInputs = 0, numOutputs = 0;
    bool isInstrument = false;

    /** The latest attempt to load the row's file, empty when none is on record, and the
        attempts of the same scan before it, oldest first.
    */
    ScanAttempt lastAttempt;
    std::vector<ScanAttempt> earlierAttempts;

    /** The status's first word ("OK", "Failed"), and the reason in its parentheses or nothing. */
    juce::String getStatusWord() const { return status.upToFirstOccurrenceOf (" (", false, false); }
    juce::String getStatusReason() const
    {
        return status.contains (" (") ? status.fromFirstOccurrenceOf (" (", false, false).dropLastCharacters (1)
                                      : juce::String();
    }
};

/** What the data folder says about every plug-in file: read from the cache, the exclude list
    and the per-file records, without changing any of them. A file that is missing or damaged
    reads as empty.
*/
class PluginLibraryState final
{
public:
    /** Reads the state files of the data folder; an empty File gives no rows. The last
        scan's summary, read on the way, goes to lastScan when one is given.
    */
    static std::vector<PluginLibraryRow> read (const juce::File& dataFolder, LastScanSummary* lastScan = nullptr);

    /** The rows of state files read already: the cached plug-ins first, in cache order, then
        the excluded files, the incompatible and failed ones, and the plug-ins the last scan
        removed.
    */
    static std::vector<PluginLibraryRow> describe (const juce::KnownPluginList& cache, const ExcludeList& excludeList,
                                                   const ScanRecords& records, const LastScanSummary& lastScan);

    /** Puts the files on the exclude list as the user's own choice (no scanner reason, so
        the exclusion never lapses, even for a file the scanner had excluded) and removes their
        plug-ins from the cache, keeping what the cache said of them in the files' records (see
        ScanRecord::excludedPlugins); records that claim a line no longer on the list for the
        scanner are cleared too (see releaseLapsedExclusionClaims). The caller holds the data
        folder's lock. Logs one line per file and returns false when a file could not be
        written.
    */
    static bool excludeFiles (const juce::File& dataFolder, const juce::StringArray& files, const LogFunction& log);

    /** As excludeFiles(), keeping in `undo` what undoLibraryChange() needs to put it all back. */
    static bool excludeFilesRecordingUndo (const juce::File& dataFolder, const juce::StringArray& files,
                                           const LogFunction& log, LibraryUndo& undo);

    /** Takes the files off the exclude list and forgets their stamps, as the command line's
        --forget does, so that the next scan loads them; their records, and any other that
        claims a line no longer on the list, stop saying the scanner excluded them, so that a
        line the user writes again is the user's. The caller holds the data folder's lock.
        Returns false when a file could not be written.
    */
    static bool forgetFiles (const juce::File& dataFolder, const juce::StringArray& files, const LogFunction& log);

    /** What the most recent completed scan changed; empty when no scan has completed. */
    static LastScanSummary readLastScan (const juce::File& dataFolder);

    /** The stamps (modification time to the nanosecond, size) of the cache, the exclude list,
        the records and the last scan's summary, zero for a missing one: when they change, so
        may the rows.
    */
    static std::vector<FileStamp> readStamps (const juce::File& dataFolder);

    /** Adds "folder not searched" to the status of every row whose file lies in none of the
        folders (nor is one of them), as the last reason: a scan of those folders leaves such
        rows as they are. Folders are compared as they are written.
    */
    static void markFilesOutsideFolders (std::vector<PluginLibraryRow>& rows, const juce::StringArray& folders);
};

/** The rows as a table shows them: kept when the filter text is found (ignoring case) in any
    of a row's cells, and sorted by one column. Knows nothing of components.

    Built for libraries of tens of thousands of rows: the rows shown are pointers into the
    rows, each row's text is folded to lower case once, and a column's sort keys are made the
    first time it is sorted by.
*/
class PluginLibraryRows final
{
public:
    enum Column
    {
        name = 1,
        format,
        vendor,
        category,
        status,
        file
    };

    /** Replaces every row, keeping the filter and the sort. */
    void setRows (std::vector<PluginLibraryRow> newRows);

    /** Keeps the rows that hold the text (trimmed; empty keeps all). */
    void setFilter (const juce::String& text);

    /** Sorts by a Column, in natural order ("Plug 2" before "Plug 10", ignoring case)
        forwards or reversed; equal cells keep the rows in order of name, then file.
    */
    void setSort (int column, bool forwards);

    /** The rows shown, filtered and sorted: pointers into getAll(), valid until setRows(). */
    const std::vector<const PluginLibraryRow*>& getShown() const noexcept { return shown; }

    /** Every row, as given. */
    const std::vector<PluginLibraryRow>& getAll() const noexcept { return rows; }

    /** The text of a row's cell in a Column. */
    static juce::String cellText (const PluginLibraryRow& row, int column);

    /** Compares two texts folded to lower case in natural order: runs of digits by their
        value, everything else byte by byte. Negative, zero or positive.
    */
    static int compareNaturally (const std::string& a, const std::string& b);

private:
    void update();
    const std::vector<std::string>& sortKeysOf (int column);

    std::vector<PluginLibraryRow> rows;
    std::vector<const PluginLibraryRow*> shown;

    /** Per row: its cells in lower case, one line each, for the filter. */
    std::vector<std::string> filterTexts;

    /** Per column sorted by so far: each row's cell in lower case. */
    std::map<int, std::vector<std::string>> sortKeys;

    juce::String filter;
    int sortColumn = name;
    bool sortForwards = true;
};
