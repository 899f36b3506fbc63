#pragma once

#include "scanning/PluginScanner.h"
#include "state/ScanProgressFile.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** The status line while this window scans: the file loading longest by its name, with its
    time once that passes 2 s, and how many others load beside it, e.g.
    "Loading Slow.so (12 s) and 3 others"; "Scanning..." while nothing loads.
*/
juce::String describeFilesLoading (const std::vector<PluginScanner::LoadingFile>& loadingLongestFirst);

/** The status line while another process holds the data folder: "Another scan is running",
    then what its crash marker names as loading (the first file the longest) and what its
    progress file counts, e.g. "Another scan is running: loading Slow.so and 2 others, 12 of
    196 files done". Either part is left out when the file that tells it is missing.
*/
juce::String describeAnotherScan (const juce::StringArray& filesLoading, std::optional<ScanProgress> progress);

/** The same, read from the data folder's crash marker and progress file. */
juce::String describeAnotherScanIn (const juce::File& dataFolder);
