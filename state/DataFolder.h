#pragma once

#include <juce_core/juce_core.h>

/** The names of the files the scanner keeps in its data folder. */
namespace DataFileNames
{
    constexpr const char* pluginCache = "scannedplugins.xml";
    constexpr const char* excludeList = "Plugin-Exclude-List.txt";
    constexpr const char* loadingMarker = "PluginScanner-Loading.txt";
    constexpr const char* fileTracker = "scan-file-tracker.json";
    constexpr const char* scanRecords = "scan-file-records.jsonl";
    constexpr const char* lastScan = "last-scan.json";
    constexpr const char* scanProgress = "PluginScanner-Progress.json";
}

/** The folder that holds every file the scanner keeps between runs: "QV", then "Host", under
    the per-user application-data folder (on Linux $XDG_CONFIG_HOME when it is set to an
    absolute path, else $HOME/.config).

    Never creates anything; each call asks the system afresh. The writers of the cache, the
    exclude list and the tracker create the folder right before they write. An empty File
    when the system names no such folder: then nothing may be read or written, and
    describeMissingDataFolder() is what the user is told.
*/
juce::File getDataFolder();

/** The file of the given name in the data folder, e.g. getDataFile (DataFileNames::pluginCache);
    an empty File when there is no data folder.
*/
juce::File getDataFile (const char* name);

/** The error line for a missing data folder: "ERROR: Cannot find the data folder: " and why. */
juce::String describeMissingDataFolder();
