#include "scanning/Vst3Module.h"

juce::File getVst3ModuleToOpen (const juce::File& plugin)
{
    return plugin;
}
