#include "state/PluginCache.h"

#include "state/FileReplacement.h"
#include "state/KnownPluginListLoader.h"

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
    // A blacklisting lasts until the next save, so a file that failed once is tried again next scan.
    list.clearBlacklistedFiles();

    const auto xml = list.createXml();

    if (xml == nullptr)
        return false;

    cacheFile.getParentDirectory().createDirectory();

    juce::MemoryOutputStream document;
    xml->writeTo (document, juce::XmlElement::TextFormat());
    return replaceFileContent (cacheFile, document.getData(), document.getDataSize());
}
