#pragma once

#include "state/LogFunction.h"
#include "state/ScanFileTracker.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

/** How the latest attempt to load a plug-in file went: what a user needs to tell why a file
    failed, kept across restarts.
*/
struct ScanAttempt
{
    /** When it started, in milliseconds since 1970 (UTC); zero when there was none. */
    juce::int64 startedAt = 0;

    int durationMs = 0;

    /** A few words: "found 2 plug-ins", "no plug-in found", "timed out", "crashed, signal 11",
        "crashed, exit 3", "library not opened", "output too long", "incompatible (32-bit
        x86)", "no VST entry point".
    */
    juce::String outcome;

    /** More about the outcome where there is more: the loader's message, the time limit. */
    juce::String detail;

    /** The last lines the plug-in printed while it loaded, escaped; bounded per file by the
        scanner and in total by ScanRecords (over every attempt of a record).
    */
    juce::StringArray output;

    bool isEmpty() const noexcept { return startedAt == 0 && outcome.isEmpty(); }

    bool operator== (const ScanAttempt& other) const noexcept
    {
        return startedAt == other.startedAt && durationMs == other.durationMs && outcome == other.outcome
               && detail == other.detail && output == other.output;
    }

    bool operator!= (const ScanAttempt& other) const noexcept { return ! operator== (other); }
};

/** A plug-in of a file as the cache described it, kept for a file the cache no longer holds. */
struct RecordedPlugin
{
    juce::String name, format, vendor, category;

    /** PluginDescription::createIdentifierString() of the plug-in. */
    juce::String identifier;

    bool operator== (const RecordedPlugin& other) const noexcept
    {
        return name == other.name && format == other.format && vendor == other.vendor && category == other.category
               && identifier == other.identifier;
    }

    bool operator!= (const RecordedPlugin& other) const noexcept { return ! operator== (other); }
};

/** What the scanner knows about one plug-in file beyond its cached descriptions and its stamp:
    the facts that let a later scan undo or soften a decision taken on one attempt.
*/
struct ScanRecord
{
    /** Why the scanner itself put the file on the exclude list; empty when it did not. */
    juce::String exclusionReason;

    /** The file's stamp when the scanner excluded it: a file that no longer has it is taken
        off the list again. Meaningful only with an exclusionReason.
    */
    FileStamp excludedStamp;

    /** An attempt on the unchanged file failed and its cached descriptions were kept: the next
        scan loads it again although it is unchanged.
    */
    bool attemptDue = false;

    /** The file timed out even with the longer limit at this stamp; until it changes it gets
        only the first limit. Zero when it never did.
    */
    FileStamp alwaysHangsStamp;

    /** The crash marker named this file alone once; a second time in a row excludes it. */
    bool crashSuspect = false;

    /** The last attempt on the file failed and left it without cached descriptions. */
    bool failed = false;

    /** What the file was built for, when its header shows that it cannot load here ("32-bit
        x86", "Windows DLL"); empty when it can.
    */
    juce::String incompatibleReason;

    /** The file's stamp when it was found incompatible: until it changes, scans pass it over
        without a word. Meaningful only with an incompatibleReason.
    */
    FileStamp incompatibleStamp;

    /** The last attempt found that the file holds nothing to describe (an LV2 bundle of data
        alone): while its stamp stays as tracked, scans pass it over as unchanged.
    */
    bool holdsNoPlugin = false;

    /** The latest attempt to load the file. */
    ScanAttempt lastAttempt;

    /** The attempts of the same scan before lastAttempt, oldest first: a time-out that the
        attempt with the longer limit followed. Empty when the scan made one attempt.
    */
    std::vector<ScanAttempt> earlierAttempts;

    /** The file's plug-ins as the cache held them when the user excluded the file, which took
        them out of the cache: the table still shows what they were. Empty for any other file.
    */
    std::vector<RecordedPlugin> excludedPlugins;

    /** The fileOrIdentifier of each cached plug-in of the file that names its plug-in rather
        than the file (an LV2 bundle's plug-ins, named by their URIs): how the scanner knows
        which file such an entry came from. Empty for a file whose entries hold its path.
    */
    juce::StringArray pluginIdentifiers;

    /** The file's plug-ins that another file declares too (one LV2 URI in two bundles), whose
        entry the cache holds of that file, sameUriAs, the first in search order: the table
        still shows them. Empty for any other file.
    */
    std::vector<RecordedPlugin> sameUriPlugins;
    juce::String sameUriAs;

    bool isExcludedByScanner() const noexcept { return exclusionReason.isNotEmpty(); }
    bool alwaysHangs() const noexcept { return alwaysHangsStamp != FileStamp(); }
    bool isIncompatible() const noexcept { return incompatibleReason.isNotEmpty(); }
    bool isEmpty() const noexcept
    {
        return ! isExcludedByScanner() && ! attemptDue && ! alwaysHangs() && ! crashSuspect && ! failed
               && ! holdsNoPlugin && ! isIncompatible() && lastAttempt.isEmpty() && earlierAttempts.empty()
               && excludedPlugins.empty() && pluginIdentifiers.isEmpty() && sameUriPlugins.empty();
    }

    bool operator== (const ScanRecord& other) const noexcept
    {
        return exclusionReason == other.exclusionReason && excludedStamp == other.excludedStamp &&
               attemptDue == other.attemptDue && alwaysHangsStamp == other.alwaysHangsStamp &&
               crashSuspect == other.crashSuspect && failed == other.failed && holdsNoPlugin == other.holdsNoPlugin &&
               incompatibleReason == other.incompatibleReason && incompatibleStamp == other.incompatibleStamp &&
               lastAttempt == other.lastAttempt && earlierAttempts == other.earlierAttempts
               && excludedPlugins == other.excludedPlugins && pluginIdentifiers == other.pluginIdentifiers
               && sameUriPlugins == other.sameUriPlugins && sameUriAs == other.sameUriAs;
    }

    bool operator!= (const ScanRecord& other) const noexcept { return ! operator== (other); }
};

/** One record per plug-in file, kept in a file that grows by appending.

    Each line of the file is one JSON object: the whole record of one file as it is now, with
    its "path". A later line for the same path replaces the earlier one, and a line with only
    the path forgets the file. So a change costs one short line, whatever the number of files;
    compact() rewrites the file whole once it holds mostly replaced lines.

    A last line without its line end was cut short by a process that died writing it, and is
    dropped. Any other line that is not such an object (a disk error, an edit) is damaged: it
    is dropped alone and counted, every other line still counts, and the next compact()
    writes the file without it.
*/
class ScanRecords final
{
public:
    using Records = std::map<juce::String, ScanRecord>;

    ScanRecords() = default;

    /** What load() found. */
    enum class LoadResult
    {
        loaded, ///< the file was read, without its damaged lines (a missing or empty file reads as no records)
        damaged ///< the file cannot be used at all: not a regular file, too large, unreadable, or damaged lines
                ///< and no record; the records are empty
    };

    /** Replaces the records with those of the file, and remembers the file for update(). */
    LoadResult load (const juce::File& file);

    /** The damaged lines the last load() dropped, until a rewrite of the file leaves them out. */
    int getNumDamagedLines() const noexcept { return numDamagedLines; }

    /** The file's record, empty when there is none. */
    ScanRecord get (const juce::String& path) const;

    /** The plug-in file a cached entry came from: its fileOrIdentifier when that is a path,
        otherwise the file whose record lists it among its pluginIdentifiers, or the identifier
        itself when no record does.
    */
    juce::String getPluginFile (const juce::String& fileOrIdentifier) const;

    /** Replaces the file's record and appends it to the file, creating its folder. An empty
        record forgets the file. Does nothing when the record is unchanged. Returns false when
        the line could not be written; the record still changes in memory.

        The plug-ins' output lines of all records together stay within maxTotalOutputBytes:
        a record whose lines would pass it is kept without them (those of every attempt).
    */
    bool update (const juce::String& path, const ScanRecord& record);

    /** What update() does for each record in turn, with one write and one wait for the disk
        for them all: the changed lines are appended together, or, when they would leave the
        file holding mostly replaced lines, the file is rewritten whole as compact() does.
        Returns false when they could not be written; the records still change in memory.

        A scanner killed while the lines are appended keeps those written whole before it;
        one killed during a rewrite keeps the file as it was.
    */
    bool updateAll (const std::vector<std::pair<juce::String, ScanRecord>>& changes);

    /** Rewrites the file whole with one line per record, when it holds more than twice as many
        lines as records or holds damaged lines. Returns false when that rewrite failed.
    */
    bool compact();

    const Records& getRecords() const noexcept { return records; }

    static constexpr size_t maxTotalOutputBytes = 2 * 1024 * 1024;

    /** The record as one line of the file, without its line end. */
    static juce::String toLine (const juce::String& path, const ScanRecord& record);

private:
    /** Changes the record in memory; the line to append, or nothing when it is unchanged. */
    std::optional<juce::String> change (const juce::String& path, const ScanRecord& record);

    bool append (const void* lines, size_t numBytes, int numNewLines);
    bool needsCompaction (int numNewLines) const noexcept;
    bool rewrite();

    void indexIdentifiers (const juce::String& path, const ScanRecord& record);
    void unindexIdentifiers (const juce::String& path, const ScanRecord& record);

    juce::File file;
    Records records;

    /** The file each of the records' pluginIdentifiers names, for getPluginFile(). */
    std::map<juce::String, juce::String> filesOfIdentifiers;
    int numLines = 0;
    int numDamagedLines = 0;
    size_t totalOutputBytes = 0;

    /** The bytes of the file up to the end of its last whole line. */
    juce::int64 validLength = 0;

    JUCE_LEAK_DETECTOR (ScanRecords)
};
