#pragma once

#include "scanning/ScannerFormat.h"
#include "scanning/SearchFolderWalk.h"

#include <juce_audio_processors/juce_audio_processors.h>

// For code that keeps JUCE formats of its own in a juce::AudioPluginFormatManager, as a
// juce::KnownPluginList scan does: the questions the scanner asks of a format, asked through the
// scanner's format of the same name (see ScannerFormat). A JUCE format that addScannerFormats()
// did not make has none, and its files are unknown.

/** The scanner format's inspectPluginFile() for the format's scanner format. */
PluginBinaryVerdict inspectPluginFile (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier);

/** Fills a format manager with a JUCE format of each of the scanner's formats, in their order
    (see createScannerFormats): VST at index 0, then VST3.
*/
void addScannerFormats (juce::AudioPluginFormatManager& manager);
