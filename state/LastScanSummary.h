#pragma once

#include "state/DamagedStateFile.h"

#include <juce_core/juce_core.h>

#include <vector>

/** What the most recent completed scan changed: the plug-ins it found new or updated, those
    it took out of the cache, and the files that failed. A view shows "New", "Updated" and
    "Removed" from it after a restart too.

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

    /** When the scan completed, in milliseconds since 1970; zero when no scan has. */
    juce::int64 finishedAt = 0;

    std::vector<Plugin> newPlugins, updatedPlugins;
    std::vector<RemovedPlugin> removedPlugins;
    juce::StringArray failedFiles;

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
};
