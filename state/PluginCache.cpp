/*
 * Moves a KnownPluginList between memory and the cache file, changing the list only after the text
 * has passed every check.
 */
#include "state/PluginCache.h"

#include "state/KnownPluginListLoader.h"
#include "state/NestingDepth.h"
#include "state/PluginCacheWriter.h"

StateFileRead loadPluginCache (juce::KnownPluginList& list, const juce::File& cacheFile, const LogFunction& log)
{
    juce::String text;

    // Missing and damaged both go back as they are, before the list is touched.
    if (const auto read = readStateFileText (cacheFile, text); read != StateFileRead::read)
        return read;

    // Looked at before JUCE's parser, which would recurse once per level.
    if (isXmlNestedDeeperThan (text.toRawUTF8(), text.getNumBytesAsUTF8(), maxStateFileNesting))
        return StateFileRead::damaged;

    const auto xml = juce::parseXML (text);

    if (xml == nullptr || ! xml->hasTagName ("KNOWNPLUGINS"))
        return StateFileRead::damaged;

    recreateKnownPluginListFromXml (list, *xml);
    logTo (log, "Loaded plugin cache: " + juce::String (list.getNumTypes()) + " plugins");
    return StateFileRead::read;
}

bool savePluginCache (juce::KnownPluginList& list, const juce::File& cacheFile)
{
    // A new writer holds no kept texts, so each call serializes every description afresh.
    return PluginCacheWriter().save (list, cacheFile);
}
