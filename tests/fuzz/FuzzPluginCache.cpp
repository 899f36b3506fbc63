// The plug-in cache, as loadPluginCache reads it at every start: a file that any host, tool
// or full disk may have left in any state. What it loads must also survive being saved and
// loaded again, or the next scan would lose the user's cache.

#include "FuzzInput.h"

#include "state/PluginCache.h"

namespace
{
    // Sorted: the order of the cache means nothing to a host, and the writer keeps its own.
    juce::StringArray describeTypes (const juce::KnownPluginList& list)
    {
        juce::StringArray descriptions;

        for (const auto& type : list.getTypes())
            descriptions.add (type.createXml()->toString());

        descriptions.sort (false);
        return descriptions;
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = fuzzinput::writeFile ("scannedplugins.xml", data, size);

    juce::KnownPluginList list;
    const auto read = loadPluginCache (list, file, fuzzinput::ignoreLog);

    if (read != StateFileRead::read)
    {
        fuzzinput::check (list.getNumTypes() == 0 && list.getBlacklistedFiles().isEmpty(),
                          "a cache that was not read changed the list");
        return 0;
    }

    const auto types = describeTypes (list);
    const auto saved = fuzzinput::getFolder().getChildFile ("scannedplugins-saved.xml");
    fuzzinput::check (savePluginCache (list, saved), "the loaded cache could not be saved");

    juce::KnownPluginList reloaded;
    fuzzinput::check (loadPluginCache (reloaded, saved, fuzzinput::ignoreLog) == StateFileRead::read,
                      "a saved cache does not read back");
    fuzzinput::check (describeTypes (reloaded) == types, "a saved cache reads back with other plug-ins");
    return 0;
}
