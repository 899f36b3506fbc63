#pragma once

#include <juce_core/juce_core.h>

/** The file to open for the VST3 plug-in at the given path.

    A VST3 plug-in is a bundle folder (Name.vst3/Contents/<machine>/...) or, on Windows, may
    also be a single file. JUCE opens bundles itself on Linux, so there this is the path
    given. JUCE 7 on Windows opens only files, so there a bundle gives the module inside it
    for this machine (Name.vst3\Contents\x86_64-win\Name.vst3) when it holds one.
*/
juce::File getVst3ModuleToOpen (const juce::File& plugin);
