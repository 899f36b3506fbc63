#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Which plug-in file a cached entry came from, given the entry's fileOrIdentifier: for most
    formats that is the file's path, for an LV2 plug-in its URI, whose bundle the file's record
    knows (ScanRecords::getPluginFile). An empty function takes the fileOrIdentifier as the file.
*/
using PluginFileOf = std::function<juce::String (const juce::String& fileOrIdentifier)>;

inline juce::String getPluginFileOf (const PluginFileOf& fileOf, const juce::String& fileOrIdentifier)
{
    return fileOf != nullptr ? fileOf (fileOrIdentifier) : fileOrIdentifier;
}
