#include "state/DefaultSearchPaths.h"

#include "scanning/PluginFormats.h"

#include <juce_audio_processors/juce_audio_processors.h>

juce::StringArray getDefaultSearchPaths()
{
    juce::AudioPluginFormatManager formats;
    addScannerFormats (formats);

    juce::StringArray paths;

    for (auto* format : formats.getFormats())
    {
        const auto locations = format->getDefaultLocationsToSearch();

        for (int i = 0; i < locations.getNumPaths(); ++i)
        {
            // The VST format's first folder is the registry's VSTPluginsPath, which most
            // machines do not have: it then names no folder at all.
            const auto path = locations[i].getFullPathName();

            if (path.isNotEmpty())
                paths.addIfNotAlreadyThere (path);
        }
    }

    // Only the name patterns apply here: the formats name no folder inside the home folder
    // but the per-user VST3 one, which has a pattern of its own.
    return filterDefaultSearchPaths (paths, {});
}
