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
}

/** The folder that holds every file the scanner keeps between runs: "QV", then "Host", under
    the per-user application-data folder (on Linux $XDG_CONFIG_HOME when it is set to an
    absolute path, else ~/.config).

    Never creates anything and never fails; each call asks the system afresh. The writers of
    the cache, the exclude list and the tracker create the folder right before they write.
*/
juce::File getDataFolder();

/** The file of the given name in the data folder, e.g. getDataFile (DataFileNames::pluginCache). */
juce::File getDataFile (const char* name);
