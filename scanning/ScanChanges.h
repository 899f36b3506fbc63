#pragma once

#include "state/LastScanSummary.h"
#include "state/PluginFileOf.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <unordered_set>

/** What a scan changed in the library, for its summary: the plug-ins the cache held when it
    started, those of files that changed since they were recorded, those taken out, and the
    files that failed. New and removed go by what the cache held at the start and holds at
    the end, so that a plug-in that went and came back within the scan is neither.
*/
class ScanChanges final
{
public:
    /** Forgets the last scan's changes and takes the cache as it is as the start. */
    void begin (const juce::KnownPluginList& cache);

    /** The number of entries the cache held at the start. */
    int getInitialCount() const noexcept { return initialCount; }

    /** The file's descriptions were replaced: what it held and what it holds now. The same
        plug-in from a file that changed since it was recorded is updated.
    */
    void noteReplaced (const juce::String& path, const juce::Array<juce::PluginDescription>& previous,
                       const juce::Array<juce::PluginDescription>& found, bool fileChanged);

    /** The plug-in was there at the start under another identifier (one that holds its old
        path): it is no new plug-in under the new one.
    */
    void noteMoved (const juce::PluginDescription& before, const juce::PluginDescription& after);

    void noteFailedFile (const juce::String& path) { failedFiles.add (path); }

    /** The entries in the cache now that it did not hold at the start. */
    int countNewPlugins (const juce::KnownPluginList& cache) const;

    /** The summary of this scan, finished now; fileOf names each entry's file. */
    LastScanSummary createSummary (const juce::KnownPluginList& cache, const PluginFileOf& fileOf = {}) const;

private:
    int initialCount = 0;
    std::unordered_set<juce::String> initialIdentifiers;
    std::map<juce::String, LastScanSummary::Plugin> updatedPlugins;
    std::map<juce::String, LastScanSummary::RemovedPlugin> removedPlugins;
    juce::StringArray failedFiles;
};
