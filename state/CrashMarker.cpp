#include "state/CrashMarker.h"

juce::String readLoadingMarker (const juce::File& marker)
{
    if (! marker.existsAsFile())
        return {};

    // The directory scanner appends the plug-in it is about to load, so the last line is the
    // one that was loading when the process died.
    auto lines = juce::StringArray::fromLines (marker.loadFileAsString());
    lines.removeEmptyStrings (true);

    if (lines.isEmpty())
        return {};

    return lines[lines.size() - 1].trim();
}

void clearLoadingMarker (const juce::File& marker)
{
    marker.deleteFile();
}

void checkForCrashedPlugin (const juce::File& marker, ExcludeList& excludeList, const juce::File& excludeListFile,
                            const LogFunction& log)
{
    if (! marker.existsAsFile())
        return;

    if (const auto plugin = readLoadingMarker (marker); plugin.isNotEmpty())
    {
        logTo (log, "Detected crashed plugin from previous session: " + plugin);
        excludeList.add (plugin, excludeListFile, log);
    }

    marker.deleteFile();
}

juce::String getMarkerDisplayName (const juce::String& markerText)
{
    if (markerText.isEmpty())
        return "...";

    const auto lastSeparator = juce::jmax (markerText.lastIndexOfChar ('/'), markerText.lastIndexOfChar ('\\'));
    return markerText.substring (lastSeparator + 1);
}
