/*
 * Builds one-line status texts from the files being loaded and a scan's progress counts, given
 * directly or read from the data folder. Lists must arrive with the longest-loading file first,
 * because only the first is named and the rest are just counted.
 */
#include "ui/ScanStatusText.h"

#include "state/CrashMarker.h"
#include "state/DataFolder.h"

namespace
{
    // A load shorter than this is the usual pace, and a ticking time would only flicker.
    constexpr juce::int64 showTimeAfterMs = 2000;

    juce::String describeOthers (int others)
    {
        // Callers pass the list's size minus the one file they name, so a single file gives 0 and
        // adds nothing.
        if (others <= 0)
            return {};

        return " and " + juce::String (others) + (others == 1 ? " other" : " others");
    }
}

juce::String describeFilesLoading (const std::vector<PluginScanner::LoadingFile>& loadingLongestFirst)
{
    if (loadingLongestFirst.empty())
        return "Scanning...";

    const auto& longest = loadingLongestFirst.front();
    auto text = "Loading " + getMarkerDisplayName (longest.path);

    // Whole seconds, rounded down: 2000 ms shows no time, 2001 ms shows 2 s and 12900 ms shows 12
    // s.
    if (longest.loadingForMs > showTimeAfterMs)
        text << " (" << juce::String (longest.loadingForMs / 1000) << " s)";

    return text + describeOthers ((int) loadingLongestFirst.size() - 1);
}

juce::String describeAnotherScan (const juce::StringArray& filesLoading, std::optional<ScanProgress> progress)
{
    juce::StringArray parts;

    if (! filesLoading.isEmpty())
        parts.add ("loading " + getMarkerDisplayName (filesLoading[0]) + describeOthers (filesLoading.size() - 1));

    // A total of zero is left out, so the line cannot read "0 of 0 files done".
    if (progress.has_value() && progress->filesOfScan > 0)
        parts.add (juce::String (progress->filesDone) + " of " + juce::String (progress->filesOfScan) + " files done");

    return "Another scan is running" + (parts.isEmpty() ? juce::String() : ": " + parts.joinIntoString (", "));
}

juce::String describeAnotherScanIn (const juce::File& dataFolder)
{
    return describeAnotherScan (readLoadingMarkerLines (dataFolder.getChildFile (DataFileNames::loadingMarker)),
                                readScanProgress (dataFolder.getChildFile (DataFileNames::scanProgress)));
}
