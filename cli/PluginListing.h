#pragma once

#include "state/ScanRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The plug-ins of the cache, printed for people (an aligned table) or for scripts (JSON).

    Both show, per plug-in: format, name, manufacturer, category, inputs and outputs, and the
    file. Plug-ins are ordered by format, then name (ignoring case), then file. The JSON also
    names the plug-in files that the cache holds nothing of, and why.
*/
class PluginListing final
{
public:
    /** A plug-in file that the cache describes nothing of. */
    struct UncachedFile
    {
        juce::String status; ///< "excluded", "failed" or "incompatible"
        juce::String file;
        juce::String reason; ///< why the scanner excluded it, or what it was built for; may be empty
    };

    explicit PluginListing (juce::Array<juce::PluginDescription> plugins, std::vector<UncachedFile> uncached = {});

    /** The files of the exclude list and the records that the plug-ins do not name, each once
        and ordered by path: every excluded one ("excluded", with the scanner's reason when it
        excluded the file), then those that cannot load here ("incompatible", with what they
        were built for) and those whose last attempt failed ("failed").
    */
    static std::vector<UncachedFile> findUncachedFiles (const juce::Array<juce::PluginDescription>& plugins,
                                                        const juce::StringArray& excluded,
                                                        const ScanRecords::Records& records);

    /** A header row, then one row per plug-in; columns are two spaces apart and start at the
        same character in every row, and no row ends in blanks. Control characters in a
        plug-in's texts are shown escaped ("\n"), so that each plug-in keeps to its row and
        nothing reaches the terminal as a command. Every row ends
        in "\n".
    */
    juce::String toTable() const;

    /** A JSON array with one object per plug-in: "format", "name", "manufacturer", "category"
        (texts), "numInputs", "numOutputs" (numbers) and "file" (text); then one object per
        uncached file: "status", "file" and, when known, "reason" (texts). Ended by "\n".
    */
    juce::String toJson() const;

    const juce::Array<juce::PluginDescription>& getPlugins() const noexcept { return plugins; }

    const std::vector<UncachedFile>& getUncachedFiles() const noexcept { return uncached; }

private:
    juce::Array<juce::PluginDescription> plugins;
    std::vector<UncachedFile> uncached;
};
