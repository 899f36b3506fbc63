#include "scanning/DefaultSearchPaths.h"

#include "scanning/ScannerFormat.h"

juce::StringArray getDefaultSearchPaths()
{
    return getDefaultSearchPaths (juce::StringArray());
}

juce::StringArray getDefaultSearchPaths (const juce::StringArray& formatNames)
{
    juce::StringArray paths;

    for (const auto& format : createScannerFormats())
    {
        if (! isFormatChosen (*format, formatNames))
            continue;

        const auto locations = format->getJuceFormat().getDefaultLocationsToSearch();

        for (int i = 0; i < locations.getNumPaths(); ++i)
        {
            // On Windows the VST format's first folder is the registry's VSTPluginsPath, which
            // most machines do not have: it then names no folder at all.
            const auto path = locations[i].getFullPathName();

            if (path.isNotEmpty())
                paths.addIfNotAlreadyThere (path);
        }
    }

    // "~" in the formats' defaults expands to this same folder, so it names the per-user entries.
    // (Windows paths never match it, and need not: their one per-user folder, VST3's, has a
    // name pattern of its own.)
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    return filterDefaultSearchPaths (paths, home);
}

juce::StringArray getDefaultSearchPathsNotUtf8()
{
    return {};
}

juce::StringArray getDefaultSearchPathsNotUtf8 (const juce::StringArray&)
{
    // The registry and the system give these folders' names as UTF-16, and the others are
    // fixed: every one of them is text.
    return {};
}
