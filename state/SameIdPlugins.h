#pragma once

#include "state/PluginFileOf.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** A plug-in whose identifier a plug-in of another file claims too. */
struct PluginWithSameId
{
    /** Its place in the list given. */
    int index = 0;

    /** The other files whose plug-ins claim its identifier, each once, in list order. */
    juce::StringArray otherFiles;
};

/** The plug-ins of the list that share their format and PluginDescription::uniqueId (the VST
    unique ID; for VST3, JUCE's hash of the class ID) with a plug-in of another file: two builds
    of one plug-in installed twice, or two plug-ins whose makers chose one ID. A host that
    creates plug-ins by that identifier gets either of them. Entries of one file (a shell's) are
    never each other's twins; files (as fileOf names them) are compared as isSamePluginPath does.

    In list order, in time that grows with the list and the twins found.
*/
std::vector<PluginWithSameId> findPluginsWithSameId (const juce::Array<juce::PluginDescription>& plugins,
                                                     const PluginFileOf& fileOf = {});
