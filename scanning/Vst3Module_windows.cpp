#include "scanning/Vst3Module.h"

juce::File getVst3ModuleToOpen (const juce::File& plugin)
{
    if (! plugin.isDirectory())
        return plugin;

    // The folder names Steinberg's bundle layout gives each Windows machine type.
    const char* machineFolder = sizeof (void*) == 8 ? "x86_64-win" : "x86-win";
    const auto module = plugin.getChildFile ("Contents").getChildFile (machineFolder).getChildFile (plugin.getFileName());

    return module.existsAsFile() ? module : plugin;
}

juce::File getVst3LibraryFile (const juce::File& plugin)
{
    return getVst3ModuleToOpen (plugin);
}
