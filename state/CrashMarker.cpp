/*
 * Keeps the list of plug-ins being loaded in a file, so that the next run can tell what was
 * loading if this one died. writeLoadingMarker() replaces the list and clearLoadingMarker()
 * removes it. A marker still there at the next start is what checkForCrashedPlugin() reads, acts
 * on and deletes.
 */
#include "state/CrashMarker.h"

juce::StringArray readLoadingMarkerLines (const juce::File& marker)
{
    if (! marker.existsAsFile())
        return {};

    auto lines = juce::StringArray::fromLines (marker.loadFileAsString());
    lines.removeEmptyStrings (true);
    lines.trim();
    return lines;
}

juce::String readLoadingMarker (const juce::File& marker)
{
    // With one file loading at a time, the last line is the one that was loading when the
    // process died.
    const auto lines = readLoadingMarkerLines (marker);
    return lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
}

bool writeLoadingMarker (const juce::File& marker, const juce::StringArray& filesBeingLoaded, DiskSync sync)
{
    const auto text = filesBeingLoaded.joinIntoString ("\r\n").toStdString();
    return replaceFileContent (marker, text.data(), text.size(), sync);
}

void clearLoadingMarker (const juce::File& marker)
{
    marker.deleteFile();
}

juce::StringArray checkForCrashedPlugin (const juce::File& marker, ExcludeList& excludeList,
                                         const juce::File& excludeListFile, const LogFunction& log,
                                         const std::function<bool (const juce::String&)>& excludeAtOnce)
{
    if (! marker.existsAsFile())
        return {};

    auto plugins = readLoadingMarkerLines (marker);
    // Compares case-sensitively; one plug-in named twice counts as one and takes the branch for a
    // single suspect.
    plugins.removeDuplicates (false);

    if (plugins.size() == 1)
    {
        logTo (log, "Detected crashed plugin from previous session: " + plugins[0]);

        if (excludeAtOnce (plugins[0]))
        {
            excludeList.add (plugins[0], excludeListFile, log);
            // Emptied so that the scan is not told to load this plug-in first and alone.
            plugins.clear();
        }
    }
    else
    {
        for (auto& plugin : plugins)
            logTo (log, "Scanning alone first (loading when the previous session ended): " + plugin);
    }

    // Only now: a run that dies before this point finds the same marker again.
    marker.deleteFile();
    return plugins;
}

juce::String getMarkerDisplayName (const juce::String& markerText)
{
    if (markerText.isEmpty())
        return "...";

    // A missing separator gives -1, so the later of the two wins, and with neither the substring
    // starts at 0: C:\VST\Foo.dll gives Foo.dll.
    const auto lastSeparator = juce::jmax (markerText.lastIndexOfChar ('/'), markerText.lastIndexOfChar ('\\'));
    return markerText.substring (lastSeparator + 1);
}
