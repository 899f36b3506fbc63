#pragma once

#include "state/PluginFileOf.h"
#include "state/PluginLibraryState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The plug-ins of the cache, printed for people (an aligned table) or for scripts (JSON).

    Both show, per plug-in: format, name, manufacturer, category, inputs and outputs, and the
    file it came from (an LV2 plug-in's bundle). Plug-ins are ordered by format, then name (ignoring case), then file. The JSON also
    tells each plug-in's status and last attempt, and names the plug-in files that the cache
    holds nothing of, and why.
*/
class PluginListing final
{
public:
    /** @param plugins  the cache's plug-ins
        @param rows     the library's rows (see PluginLibraryState::describe), for the JSON: they
                        give each plug-in its status and last attempt, and name the files the
                        cache holds nothing of
        @param fileOf   the file of each plug-in the cache names by an identifier (an LV2 URI)
    */
    explicit PluginListing (juce::Array<juce::PluginDescription> plugins, std::vector<PluginLibraryRow> rows = {},
                            PluginFileOf fileOf = {});

    /** A header row, then one row per plug-in; columns are two spaces apart and start at the
        same character in every row, and no row ends in blanks. Control characters in a
        plug-in's texts are shown escaped ("\n"), so that each plug-in keeps to its row and
        nothing reaches the terminal as a command. Every row ends
        in "\n".
    */
    juce::String toTable() const;

    /** A JSON array with one object per plug-in: "format", "name", "manufacturer", "category"
        (texts), "numInputs", "numOutputs" (numbers) and "file" (text), with "uri" for a plug-in the cache names by
        its URI rather than its file (LV2), then "status" (the
        status's first word in lower case: "ok", "new", "updated", "failed", "excluded",
        "unavailable"), "reason" when the status has one, and "lastAttempt" when one is on
        record; then one object per file the cache holds nothing of, by path: "status"
        ("excluded", "failed", "incompatible", "removed"), "file", "reason" and "lastAttempt"
        as far as known, and for a removed plug-in its "name" and "format". "lastAttempt" holds
        "startedAt" (ISO 8601), "durationMs", "outcome", "detail" when there is one, and
        "output" (the plug-in's last lines) when it printed any. Ended by "\n".
    */
    juce::String toJson() const;

    const juce::Array<juce::PluginDescription>& getPlugins() const noexcept { return plugins; }

private:
    juce::String fileOf (const juce::PluginDescription& plugin) const { return getPluginFileOf (fileOfIdentifier, plugin.fileOrIdentifier); }

    juce::Array<juce::PluginDescription> plugins;
    std::vector<PluginLibraryRow> rows;
    PluginFileOf fileOfIdentifier;
};
