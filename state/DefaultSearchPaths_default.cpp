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
            paths.addIfNotAlreadyThere (locations[i].getFullPathName());
    }

    // "~" in the formats' defaults expands to this same folder, so it names the per-user entries.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    return filterDefaultSearchPaths (paths, home);
}
