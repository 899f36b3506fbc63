#include "scanning/Vst3Module.h"

#include <sys/utsname.h>

juce::File getVst3ModuleToOpen (const juce::File& plugin)
{
    return plugin;
}

juce::File getVst3LibraryFile (const juce::File& plugin)
{
    // The folder JUCE's VST3 host looks in, built the same way.
    utsname system {};
    const juce::String machine = ::uname (&system) == 0 ? system.machine : "";

    return plugin.getChildFile ("Contents")
        .getChildFile (machine + "-linux")
        .getChildFile (plugin.getFileNameWithoutExtension() + ".so");
}
