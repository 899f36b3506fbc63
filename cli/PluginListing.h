#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The plug-ins of the cache, printed for people (an aligned table) or for scripts (JSON).

    Both show, per plug-in: format, name, manufacturer, category, inputs and outputs, and the
    file. Plug-ins are ordered by format, then name (ignoring case), then file.
*/
class PluginListing final
{
public:
    explicit PluginListing (juce::Array<juce::PluginDescription> plugins);

    /** A header row, then one row per plug-in; columns are two spaces apart and start at the
        same character in every row, and no row ends in blanks. Control characters in a
        plug-in's texts are shown escaped ("\n"), so that each plug-in keeps to its row and
        nothing reaches the terminal as a command. Every row ends
        in "\n".
    */
    juce::String toTable() const;

    /** A JSON array with one object per plug-in: "format", "name", "manufacturer", "category"
        (texts), "numInputs", "numOutputs" (numbers) and "file" (text), ended by "\n".
    */
    juce::String toJson() const;

    const juce::Array<juce::PluginDescription>& getPlugins() const noexcept { return plugins; }

private:
    juce::Array<juce::PluginDescription> plugins;
};
