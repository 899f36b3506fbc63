#include "state/PluginCache.h"

#include "state/KnownPluginListLoader.h"
#include "state/PluginCacheWriter.h"

void loadPluginCache (juce::KnownPluginList& list, const juce::File& cacheFile, const LogFunction& log)
{
    if (! cacheFile.existsAsFile())
        return;

    const auto xml = juce::parseXML (cacheFile);

    if (xml == nullptr)
        return;

    recreateKnownPluginListFromXml (list, *xml);
    logTo (log, "Loaded plugin cache: " + juce::String (list.getNumTypes()) + " plugins");
}

bool savePluginCache (juce::KnownPluginList& list, const juce::File& cacheFile)
{
    return PluginCacheWriter().save (list, cacheFile);
}
