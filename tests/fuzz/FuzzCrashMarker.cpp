// The crash marker, as a scan reads it when it starts: whatever a run that died left in it,
// JUCE's PluginDirectoryScanner's UTF-16 included. The first byte of the input also decides
// whether a lone named file is excluded at once, so both ways through checkForCrashedPlugin
// are taken.

#include "FuzzInput.h"

#include "state/CrashMarker.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto marker = fuzzinput::writeFile ("PluginScanner-Loading.txt", data, size);
    const auto lines = readLoadingMarkerLines (marker);

    for (const auto& line : lines)
        fuzzinput::check (line.isNotEmpty() && line == line.trim(), "a marker line is blank or untrimmed");

    fuzzinput::check (readLoadingMarker (marker) == (lines.isEmpty() ? juce::String() : lines[lines.size() - 1]),
                      "the marker's last line is not its last file");

    const auto excludeListFile = fuzzinput::getFolder().getChildFile ("Plugin-Exclude-List.txt");
    excludeListFile.deleteFile();

    const bool excludeAtOnce = size > 0 && (data[0] & 1) != 0;
    ExcludeList excludeList;
    const auto toScanFirst = checkForCrashedPlugin (marker, excludeList, excludeListFile, fuzzinput::ignoreLog,
                                                    [excludeAtOnce] (const juce::String&) { return excludeAtOnce; });

    if (lines.isEmpty())
    {
        fuzzinput::check (toScanFirst.isEmpty(), "an empty marker named files to scan first");
        return 0;
    }

    fuzzinput::check (! marker.exists(), "the marker outlived the check");

    // A file named twice is one file loading: it was alone if no other is named.
    auto files = lines;
    files.removeDuplicates (false);

    if (files.size() == 1 && excludeAtOnce)
        fuzzinput::check (toScanFirst.isEmpty(), "a file excluded at once is also to be scanned first");
    else
        fuzzinput::check (toScanFirst == files, "the files to scan first are not the marker's");

    return 0;
}
