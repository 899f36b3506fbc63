#pragma once

#include <juce_core/juce_core.h>

/** The file to open for the VST3 plug-in at the given path.

    A VST3 plug-in is a bundle folder (Name.vst3/Contents/<machine>/...) or, on Windows, may
    also be a single file. JUCE opens bundles itself on Linux, so there this is the path
    given. JUCE 7 on Windows opens only files, so there a bundle gives the module inside it
    for this machine (Name.vst3\Contents\x86_64-win\Name.vst3) when it holds one.
*/
juce::File getVst3ModuleToOpen (const juce::File& plugin);

/** The shared library that the system loader opens when JUCE opens the VST3 plug-in at the
    given path, whether or not it exists: on Linux the module of this machine in the bundle
    (Name.vst3/Contents/<machine>-linux/Name.so, with <machine> as uname() names it), on
    Windows the file that getVst3ModuleToOpen() gives.
*/
juce::File getVst3LibraryFile (const juce::File& plugin);
