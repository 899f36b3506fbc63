// Saves the four state files over and over, one version after another, until it is killed.
// Usage: qv_state_save_loop <first version>. After each complete version it prints the
// version number and a line feed to its standard output.

#include "SaveLoopContent.h"

#include "state/DataFolder.h"
#include "state/ExcludeList.h"
#include "state/PluginCache.h"

#include <cstdio>

int main (int argc, char* argv[])
{
    if (argc != 2)
        return 1;

    juce::ScopedJuceInitialiser_GUI juce;
    const int firstVersion = juce::String (argv[1]).getIntValue();
    ExcludeList excludeList;

    for (int version = firstVersion;; ++version)
    {
        juce::KnownPluginList list;
        saveloop::fillPluginList (list, version);
        savePluginCache (list, getDataFile (DataFileNames::pluginCache));

        excludeList.add (saveloop::getExcludedPath (version), getDataFile (DataFileNames::excludeList), {});
        saveloop::writeMarkerLikeJuce (getDataFile (DataFileNames::loadingMarker), saveloop::getMarkerText (version));
        saveloop::makeTracker (version).save (getDataFile (DataFileNames::fileTracker));

        // Once the test is gone its end of the pipe is closed: stop rather than write forever.
        if (std::printf ("%d\n", version) < 0 || std::fflush (stdout) != 0)
            return 0;
    }
}
