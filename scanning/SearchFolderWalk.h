#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** What the walk found in one of the search folders it was given. */
struct SearchFolderWalk
{
    int numCandidates = 0;      ///< plug-in files found in it (through links too)
    bool reachedBefore = false; ///< the folder itself was already walked, under another path

    /** Files and folders that might be or hold plug-ins but were left out because their names
        are not UTF-8, as escaped paths (see FolderListing).
    */
    juce::StringArray namesNotUtf8;
};

/** Walks search folders for a format's plug-in files the way JUCE's VST and VST3 formats do
    (same order, every link followed), except that it walks every real folder only once,
    under the first path that leads to it, and never enters a plug-in bundle of any format.
    A link to a parent folder would otherwise make the walk endless; two paths to one folder
    (two search folders, or a link inside one) would list its plug-ins twice; and the VST
    walk would try the library inside every VST3 bundle as a VST plug-in.

    A folder named *.vst that the VST format does not take as a plug-in (anywhere but macOS)
    is an ordinary folder to the VST walk, which enters it; the other walks do not.

    When perFolder is given, it receives one entry per search folder, in their order.
*/
juce::StringArray findPluginFilesWithoutCycles (juce::AudioPluginFormat& format,
                                                const juce::FileSearchPath& folders,
                                                bool recursive,
                                                std::vector<SearchFolderWalk>* perFolder = nullptr);
