/*
 * Loads the plug-in cache from its XML file into a list, which is touched only after the document
 * has parsed and its root has been checked, and saves a list back through PluginCacheWriter.
 */
#include "state/PluginCache.h"

#include "state/KnownPluginListLoader.h"
#include "state/PluginCacheWriter.h"
#include "state/XmlReader.h"

StateFileRead loadPluginCache (juce::KnownPluginList& list, const juce::File& cacheFile, const LogFunction& log)
{
    juce::String text;

    if (const auto read = readStateFileText (cacheFile, text); read != StateFileRead::read)
        return read;

    const auto xml = readXml ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });

    if (xml == nullptr || ! xml->hasTagName ("KNOWNPLUGINS"))
        return StateFileRead::damaged;

    recreateKnownPluginListFromXml (list, *xml);
    logTo (log, "Loaded plugin cache: " + juce::String (list.getNumTypes()) + " plugins");
    return StateFileRead::read;
}

bool savePluginCache (juce::KnownPluginList& list, const juce::File& cacheFile)
{
    // A new writer for each call holds no kept texts, so every entry is serialized afresh.
    return PluginCacheWriter().save (list, cacheFile);
}
