#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Fills a format manager with the formats the scanner handles: VST at index 0, then VST3.

    Every place that makes plug-in formats (the child scan, the engine, the default search
    folders) goes through here, so they all agree on the set and the order.
*/
void addScannerFormats (juce::AudioPluginFormatManager& manager);
