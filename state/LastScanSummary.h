#pragma once

#include "state/DamagedStateFile.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** What the most recent completed scan changed: the plug-ins it found new or updated, those
    it took out of the cache, and the files that failed. A view shows "New", "Updated" and
    "Removed" from it after a restart too.

    A scan of given files (the window's "Scan again") changes only what the lists say of those
    files, so the rest of the library keeps the colours of the last scan of the folders; the
    summary then also keeps that scan's own counts and the later scan's, for a view to tell
    both apart.

    It is kept whole in one small JSON file, replaced when a scan completes. It only colours a
    view: a missing or damaged file reads as an empty summary, and the next completed scan
    writes it anew.
*/
struct LastScanSummary
{
    /** A plug-in by its file and PluginDescription::createIdentifierString(). */
    struct Plugin
    {
        juce::String file, identifier;
    };

    /** A plug-in with what a view needs to show it: one the scan took out of the cache. */
    struct RemovedPlugin
    {
        juce::String file, identifier, name, format, vendor, category;
    };

    /** What one scan found by itself: when it completed (milliseconds since 1970), the files
        it was given (none for a scan of the folders) and how many plug-ins it found new,
        updated and removed, and how many files failed.
    */
    struct Counts
    {
        juce::int64 finishedAt = 0;
        int files = 0, newPlugins = 0, updatedPlugins = 0, removedPlugins = 0, failedFiles = 0;
    };

    /** When the most recent scan completed, in milliseconds since 1970; zero when no scan has. */
    juce::int64 finishedAt = 0;

    std::vector<Plugin> newPlugins, updatedPlugins;
    std::vector<RemovedPlugin> removedPlugins;
    juce::StringArray failedFiles;

    /** The last scan of the folders, as it was, once a later scan of given files has changed
        the lists above; absent while they are still that scan's own.
    */
    std::optional<Counts> fullScan;

    /** The most recent scan of given files since the last scan of the folders. */
    std::optional<Counts> scanOfFiles;

    /** The last scan of the folders: fullScan, or else what this summary itself holds (a file
        written before the counts were kept holds only that). Its time is zero when only scans
        of given files have completed.
    */
    Counts getFullScan() const;

    /** The summary in the file; empty when there is none or it cannot be read as one. */
    static LastScanSummary load (const juce::File& file);

    /** The same, telling a missing file from one that is there but cannot be read as a summary
        (damaged: a scan moves it aside, as it does the other state files).
    */
    static StateFileRead read (const juce::File& file, LastScanSummary& summary);

    /** Replaces the file with this summary at once (see replaceFileContent). */
    bool save (const juce::File& file) const;

    /** For a scan of given files: drops what this summary says of those files and takes on
        what the newer one says, so that the rest of the library keeps its last scan's colours.
    */
    void replaceFiles (const juce::StringArray& files, const LastScanSummary& newer);

    /** What to keep once a scan of the given files has completed, from the summary kept
        before it and that scan's own (as a scan of the folders would write it): the lists
        with what the scan found of its files in place of what the stored ones said, and its
        time; the last scan of the folders as it was (see getFullScan); and the scan's own
        counts, with the number of files it was given (each path once).
    */
    static LastScanSummary afterScanOfFiles (const LastScanSummary& stored, const juce::StringArray& files,
                                             const LastScanSummary& scanOfGivenFiles);
};
