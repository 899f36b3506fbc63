#include "scanning/PluginFormats.h"

void addScannerFormats (juce::AudioPluginFormatManager& manager)
{
    manager.addFormat (new juce::VSTPluginFormat());
    manager.addFormat (new juce::VST3PluginFormat());
}
